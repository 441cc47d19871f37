#pragma once
#include "protocol/HostRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace hostlib {

// A packed host request record of N bytes, zero at construction. Fields are
// read and written through memcpy, by their named layout (protocol/HostRecords.h)
// or at a byte offset.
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
    template <class T, std::size_t Offset>
    T Get(hostrec::Field<T, Offset> field) const {
        static_assert(Offset + sizeof(T) <= N, "the field lies past this record");
        return hostrec::Get(bytes.data(), field);
    }
    template <class T, std::size_t Offset>
    void Put(hostrec::Field<T, Offset> field, std::type_identity_t<T> v) {
        static_assert(Offset + sizeof(T) <= N, "the field lies past this record");
        hostrec::Put(bytes.data(), field, v);
    }
    void* data() { return bytes.data(); }
    const void* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

// Record sizes a host allocates.
using StartupRecord = Record<sizeof(hostrec::StartupLayout)>;
using FormatDescriptionRecord = Record<sizeof(hostrec::FormatDescriptionLayout)>;
using PixelFormatRecord = Record<sizeof(hostrec::PixelFormatLayout)>;
using ClipInfoRecord = Record<sizeof(hostrec::ClipInfoLayout)>;
using SettingsDialogRecord = Record<sizeof(hostrec::SettingsDialogLayout)>;
using FileOpenRecord = Record<sizeof(hostrec::FileOpenLayout)>;
using FrameSizeRecord = Record<sizeof(hostrec::FrameSizeLayout)>;
using SourceFrameRecord = Record<sizeof(hostrec::SourceFrameLayout)>;
using TimecodeRecord = Record<sizeof(hostrec::TimecodeLayout)>;

// The first block's time-code text, up to its terminating zero.
inline std::string TimecodeText(const TimecodeRecord& record) {
    const char* text = reinterpret_cast<const char*>(record.bytes.data() + hostrec::timecode::text0.offset);
    return std::string(text, strnlen(text, sizeof(hostrec::TimecodeBlockLayout::text)));
}

} // namespace hostlib
