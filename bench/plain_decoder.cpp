// The plain parallel decoder the importer is measured against: every band of
// a DPX frame preaded on all allowed threads and each channel looked up in a
// table, nothing else (no settings, no host, no checks past the header).
//   plain_decoder FILE bgra8|bgra32f [FRAMES]
// Prints the steady-state time per frame (first frame apart).
#include "ToolCommandLine.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBandBytes = 2u << 20;

struct Header {
    bool big = true;
    uint32_t offset = 0, width = 0, height = 0, depth = 0, packing = 0;
};

uint32_t Get32(const uint8_t* p, bool big) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return big ? __builtin_bswap32(v) : v;
}
uint16_t Get16(const uint8_t* p, bool big) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return big ? __builtin_bswap16(v) : v;
}

bool ReadHeader(int fd, Header& h) {
    uint8_t b[2048];
    if (pread(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return false;
    if (std::memcmp(b, "SDPX", 4) == 0) h.big = true;
    else if (std::memcmp(b, "XPDS", 4) == 0) h.big = false;
    else return false;
    h.offset = Get32(b + 4, h.big);
    h.width = Get32(b + 772, h.big);
    h.height = Get32(b + 776, h.big);
    h.depth = b[803];
    h.packing = Get16(b + 804, h.big);
    return h.width && h.height && (h.depth == 10 || h.depth == 16);
}

size_t RowBytes(const Header& h) {
    if (h.depth == 16) return size_t{h.width} * 6;
    if (h.packing == 0) return (size_t{h.width} * 30 + 31) / 32 * 4;
    return size_t{h.width} * 4;
}

// The plain scalar loops, one per encoding and byte order, as anyone would
// write them: the encoding is settled once per row, not per pixel.
template <bool Big>
inline uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return Big ? __builtin_bswap32(v) : v;
}
template <bool Big>
inline uint32_t Sample(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return Big ? __builtin_bswap16(v) : v;
}

template <bool Big, class Out>
void Row16(uint32_t width, const uint8_t* src, const Out* table, Out* dst) {
    const Out alpha = table[65535];
    for (uint32_t x = 0; x < width; ++x, src += 6, dst += 4)
        dst[0] = table[Sample<Big>(src + 4)], dst[1] = table[Sample<Big>(src + 2)], dst[2] = table[Sample<Big>(src)],
        dst[3] = alpha;
}

template <bool Big, class Out>
void RowFilled10(uint32_t width, const uint8_t* src, const Out* table, Out* dst) {
    const Out alpha = table[1023];
    for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        const uint32_t w = Word<Big>(src);
        dst[0] = table[w >> 2 & 0x3FF], dst[1] = table[w >> 12 & 0x3FF], dst[2] = table[w >> 22 & 0x3FF], dst[3] = alpha;
    }
}

// Whole 16-pixel groups of 15 words; the last pixel's field lies in word 14.
template <bool Big, class Out>
void RowPacked10(uint32_t width, const uint8_t* src, const Out* table, Out* dst) {
    const Out alpha = table[1023];
    for (uint32_t g = 0; g < width / 16; ++g, src += 60) {
        uint32_t w[16];
        for (int i = 0; i < 15; ++i) w[i] = Word<Big>(src + 4 * i);
        w[15] = 0;
        for (uint32_t k = 0; k < 16; ++k, dst += 4) {
            const uint32_t bit = 30 * k;
            const uint64_t v = (uint64_t{w[bit / 32]} | uint64_t{w[bit / 32 + 1]} << 32) >> (bit % 32);
            dst[0] = table[v >> 20 & 0x3FF], dst[1] = table[v >> 10 & 0x3FF], dst[2] = table[v & 0x3FF], dst[3] = alpha;
        }
    }
}

template <class Out>
using RowFn = void (*)(uint32_t, const uint8_t*, const Out*, Out*);

template <class Out>
RowFn<Out> ChooseRow(const Header& h) {
    if (h.depth == 16) return h.big ? Row16<true, Out> : Row16<false, Out>;
    if (h.packing == 0) return h.big ? RowPacked10<true, Out> : RowPacked10<false, Out>;
    return h.big ? RowFilled10<true, Out> : RowFilled10<false, Out>;
}

int AllowedCpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

template <class Out>
int Run(int fd, const Header& h, int frames, float scale) {
    const size_t rowBytes = RowBytes(h);
    const uint32_t bandRows = static_cast<uint32_t>(std::max<size_t>(1, kBandBytes / rowBytes));
    const uint32_t bands = (h.height + bandRows - 1) / bandRows;
    const uint32_t codes = h.depth == 16 ? 65536 : 1024;
    std::vector<Out> table(codes);
    for (uint32_t c = 0; c < codes; ++c)
        table[c] = static_cast<Out>(static_cast<float>(c) / static_cast<float>(codes - 1) * scale + (scale > 1 ? 0.5f : 0));
    std::vector<Out> frame(size_t{h.width} * h.height * 4);
    const int threads = AllowedCpus();
    const RowFn<Out> decodeRow = ChooseRow<Out>(h);
    std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(threads), std::vector<uint8_t>(rowBytes * bandRows));
    std::vector<double> ms;
    for (int f = 0; f < frames; ++f) {
        std::atomic<uint32_t> next{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                uint8_t* buffer = buffers[static_cast<size_t>(t)].data();
                for (uint32_t b; (b = next.fetch_add(1)) < bands;) {
                    const uint32_t first = b * bandRows, rows = std::min(bandRows, h.height - first);
                    if (pread(fd, buffer, rowBytes * rows, static_cast<off_t>(h.offset + rowBytes * first)) < 0) return;
                    for (uint32_t y = 0; y < rows; ++y)
                        decodeRow(h.width, buffer + rowBytes * y, table.data(),
                                  frame.data() + size_t{h.width} * 4 * (h.height - 1 - (first + y)));
                }
            });
        for (auto& th : pool) th.join();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double steady = 0;
    for (size_t i = 1; i < ms.size(); ++i) steady += ms[i];
    steady /= static_cast<double>(std::max<size_t>(1, ms.size() - 1));
    std::printf("%u x %u, %u-bit%s, %d threads: first frame %.2f ms, steady state %.2f ms per frame\n", h.width,
                h.height, h.depth, h.depth == 10 && h.packing == 0 ? " packed" : "", threads, ms[0], steady);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The plain parallel decoder to beat: decodes a DPX frame again and again and prints its time",
                 "plain_decoder"};
    std::string file, layout;
    int frames = 50;
    app.add_option("FILE", file, "a DPX frame")->required();
    app.add_option("LAYOUT", layout, "the frame's layout")->required()->check(CLI::IsMember({"bgra8", "bgra32f"}));
    app.add_option("FRAMES", frames, "frames to decode (at least 2; default 50)")->check(CLI::Range(2, 1000000));
    if (const auto status = ParseToolCommandLine(app, argc, argv)) return *status;

    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    Header h;
    if (fd < 0 || !ReadHeader(fd, h)) {
        std::fprintf(stderr, "plain_decoder: %s: not a DPX frame it reads\n", file.c_str());
        return 1;
    }
    const int r = layout == "bgra32f" ? Run<float>(fd, h, frames, 1.0f) : Run<uint8_t>(fd, h, frames, 255.0f);
    close(fd);
    return r;
}
