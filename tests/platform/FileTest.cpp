// Positional reads and the size of a file opened through the platform.
#include "ZRTFoundation/File.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own 10000-byte file, already open for reading. The process id in the name
// keeps test processes that run side by side from sharing a file.
struct FileTest : ::testing::Test {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("file-test-" + std::to_string(::getpid()));
    std::vector<uint8_t> bytes = std::vector<uint8_t>(10000);
    ZRT::File file;
    void SetUp() override {
        // The counter wraps after 255, so byte i holds i % 256.
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Create opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        const std::string p = path.string();
        ASSERT_EQ(file.Create(orvcore::utility::AsciiToUTF16(p.data(), p.size()), 1, 1, 8, 4, false), 0);
    }
    void TearDown() override {
        // The hook is not tied to one file object, and a test's hook may refer to its locals, so
        // it must not outlive the test.
        ZRT::SetFileReadHook({});
        std::filesystem::remove(path);
    }
};

TEST_F(FileTest, ReadAtLeavesTheFilePointerAndStopsAtTheEnd) {
    EXPECT_EQ(file.Size(), 10000);
    ASSERT_EQ(file.SetFilePointer(100, 0), 0);
    std::vector<uint8_t> got(64);
    uint32_t n = 0;
    ASSERT_EQ(file.ReadAt(5000, got.data(), 64, n), 0);
    EXPECT_EQ(n, 64u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 5000));
    // Reads from position 100, set above. Had ReadAt left the pointer at 5064, this byte would be
    // 200 and not 100.
    ASSERT_EQ(file.Read(got.data(), 1, n), 0);
    EXPECT_EQ(got[0], bytes[100]) << "the file pointer moved";
    // Reaching the end is no error: 10 bytes remain at 9990 and none at 20000. A negative position
    // or a closed file is one.
    ASSERT_EQ(file.ReadAt(9990, got.data(), 64, n), 0);
    EXPECT_EQ(n, 10u);
    ASSERT_EQ(file.ReadAt(20000, got.data(), 64, n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_LT(file.ReadAt(-1, got.data(), 64, n), 0);
    file.Close();
    EXPECT_LT(file.ReadAt(0, got.data(), 64, n), 0);
    EXPECT_EQ(file.Size(), -1);
}

TEST_F(FileTest, HookSeesEachPositionalReadAndCanFailIt) {
    std::atomic<int> seen{0};
    ZRT::SetFileReadHook([&](int64_t position, uint32_t size) {
        ++seen;
        // Returning false makes the read fail. Only one of the 16 reads matches: thread 2 with i =
        // 0, as 512 * 8 = 4096.
        return !(position == 4096 && size == 512);
    });
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            std::vector<uint8_t> got(512);
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i) {
                const int64_t at = 512 * (t * 4 + i);
                if (file.ReadAt(at, got.data(), 512, n) < 0) ++failures;
                else if (!std::equal(got.begin(), got.end(), bytes.begin() + at)) ADD_FAILURE() << at;
            }
        });
    for (auto& r : readers) r.join();
    EXPECT_EQ(seen, 16);
    EXPECT_EQ(failures, 1);
}

} // namespace
