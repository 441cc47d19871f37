// The creation alert site: a standard exception while an instance is built.
#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "host/InstanceCreation.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Throwing {
    Throwing() { throw std::length_error("too long"); }
    void SetHostParams(void*) {}
};

TEST(InstanceCreation, StandardExceptionGoesToTheCreationAlert) {
    std::vector<std::string> texts;
    bool rethrow = true;
    ZRT::SetUnhandledExceptionAlertHandler([&](std::atomic<bool>& flag, const std::string& text) {
        texts.push_back(text);
        if (!rethrow) flag = true;
        return rethrow;
    });
    EXPECT_THROW(CreateImporterInstance<Throwing>(nullptr), std::length_error);
    rethrow = false;
    EXPECT_EQ(CreateImporterInstance<Throwing>(nullptr), nullptr);
    EXPECT_EQ(CreateImporterInstance<Throwing>(nullptr), nullptr);  // flag set now: silent
    ZRT::SetUnhandledExceptionAlertHandler({});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], std::string("<plugin.CvImportModule> An exception occured creating ImportModule ") +
                            typeid(Throwing).name() + " what() returned too long\n");
}

} // namespace
