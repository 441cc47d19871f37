// Selector 39's own answers, through the entry point with a raw request.
#include "DpxFixture.h"
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "hostlib/Records.h"
#include "protocol/ResultCodes.h"
#include "protocol/Selectors.h"

#include <filesystem>
#include <functional>

namespace {

int32_t Call(int32_t selector, void* p1, void* p2) { return ThePlugin()->Call(selector, p1, p2); }

const auto kUnwritten = reinterpret_cast<void*>(uintptr_t{0x1234});

TEST(OpenFile, AnswersOfSelector39) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> make;
        int32_t result;
        bool slotWritten;  // the host then owns a file reference
        bool instance;     // left in the request
    };
    const Case cases[] = {
        {"a missing file", [&] { return dir / "missing.dpx"; }, RES_OPEN_FAILED, false, false},
        {"a directory", [&] {
             std::filesystem::create_directory(dir / "folder.dpx");
             return dir / "folder.dpx";
         },
         RES_OPEN_FAILED, false, false},
        {"a text file", [&] {
             fixture::WriteFile(dir / "notes.dpx", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
             return dir / "notes.dpx";
         },
         RES_UNRECOGNISED_FILE, true, false},
        // Recognised by its magic: the rest of the header reads as zero.
        {"a DPX shorter than its header", [&] {
             auto bytes = fixture::PictureRecipe{}.Build();
             bytes.resize(600);
             fixture::WriteFile(dir / "short.dpx", bytes);
             return dir / "short.dpx";
         },
         RES_OK, true, true},
        {"a whole DPX", [&] {
             fixture::PictureRecipe{}.WriteTo(dir / "whole.dpx");
             return dir / "whole.dpx";
         },
         RES_OK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path8 = c.make().string();
        const std::u16string path(path8.begin(), path8.end());
        hostlib::FileOpenRecord request;
        request.Put(hostrec::fileopen::path, path.c_str());
        request.Put(hostrec::fileopen::accessMode, hostrec::fileopen::kAccessReadOnly);
        void* slot = kUnwritten;
        EXPECT_EQ(Call(SEL_OPEN_FILE, &slot, request.data()), c.result);
        EXPECT_EQ(slot != kUnwritten, c.slotWritten);
        void* instance = request.Get(hostrec::fileopen::instance);
        EXPECT_EQ(instance != nullptr, c.instance);
        if (instance) {
            EXPECT_EQ(Call(SEL_DISPOSE_INSTANCE, &slot, instance), RES_OK);
        } else if (slot != kUnwritten) {
            EXPECT_EQ(Call(SEL_CLOSE_FILE, &slot, nullptr), RES_OK);
        }
    }
}

} // namespace
