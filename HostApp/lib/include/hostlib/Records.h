#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hostlib {

// A packed host request record of N bytes, zero at construction. Fields are
// read and written at byte offsets through memcpy.
template <std::size_t N>
struct Record {
    alignas(8) std::array<uint8_t, N> bytes{};

    template <class T>
    T Get(std::size_t offset) const {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }
    template <class T>
    void Put(std::size_t offset, T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes.data() + offset, &v, sizeof(T));
    }
    void* data() { return bytes.data(); }
    const void* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

// Record sizes a host allocates.
using StartupRecord = Record<56>;
using FormatDescriptionRecord = Record<556>;
using PixelFormatRecord = Record<20>;
using ClipInfoRecord = Record<214>;
using SettingsDialogRecord = Record<16>;
using FileOpenRecord = Record<52>;
using FrameSizeRecord = Record<32>;
using SourceFrameRecord = Record<52>;
using TimecodeRecord = Record<68>;

} // namespace hostlib
