// Exceptions that escape a handler: the alert's text, its flag, rethrow.
#include "PluginTestSupport.h"

#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "hostlib/HostServices.h"
#include "hostlib/Records.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Selector 37 on a record without a settings block asks the host for one;
// a host memory function that throws makes the handler throw.
class ThrowingHost : public ::testing::Test {
protected:
    void TearDown() override {
        hostlib::HostServices::Get().SetNewPtrFilter({});
        ZRT::SetUnhandledExceptionAlertHandler({});
    }
    int32_t DescribeNewClip() {
        hostlib::ClipInfoRecord r;
        const int32_t result = ThePlugin()->Call(37, nullptr, r.data());
        if (void* instance = r.Get(hostrec::clipinfo::instance)) {
            void* slot = nullptr;
            ThePlugin()->Call(9, &slot, instance);
        }
        return result;
    }
};

struct Alerts {
    std::vector<std::string> texts;
    bool rethrow = false;
    bool setFlag = false;
    void Install() {
        ZRT::SetUnhandledExceptionAlertHandler([this](std::atomic<bool>& flag, const std::string& text) {
            texts.push_back(text);
            if (setFlag) flag = true;
            return rethrow;
        });
    }
};

// The flags live as long as the plug-in is loaded, so each kind of exception
// walks through its whole life in one test: rethrow, shown, suppressed.
TEST_F(ThrowingHost, StandardExceptionAlertLife) {
    hostlib::HostServices::Get().SetNewPtrFilter([](uint32_t) -> bool { throw std::runtime_error("no memory today"); });
    Alerts alerts;
    alerts.Install();

    alerts.rethrow = true;
    EXPECT_THROW(DescribeNewClip(), std::runtime_error);

    alerts.rethrow = false;
    EXPECT_EQ(DescribeNewClip(), 3);
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1],
              "plugin.CvImportModule  importmod:0x0 Threw an EXCEPTION during  selector:37. what() returned no memory "
              "today\n");

    alerts.setFlag = true;
    EXPECT_EQ(DescribeNewClip(), 3);
    EXPECT_EQ(alerts.texts.size(), 3u);
    EXPECT_EQ(DescribeNewClip(), 3);
    EXPECT_EQ(alerts.texts.size(), 3u) << "a set flag suppresses the alert";
}

TEST_F(ThrowingHost, UnknownExceptionAlertLife) {
    hostlib::HostServices::Get().SetNewPtrFilter([](uint32_t) -> bool { throw 42; });
    Alerts alerts;
    alerts.Install();

    alerts.rethrow = true;
    EXPECT_THROW(DescribeNewClip(), int);

    alerts.rethrow = false;
    EXPECT_EQ(DescribeNewClip(), 3);
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1], "plugin.CvImportModule  importmod:0x0 Threw an unknown EXCEPTION during  selector:37\n");

    alerts.setFlag = true;
    DescribeNewClip();
    DescribeNewClip();
    EXPECT_EQ(alerts.texts.size(), 3u);
}

} // namespace
