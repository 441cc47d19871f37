#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Host records are packed and may be unaligned, and the host owns every byte
// around the fields a selector touches: each field is read or written on its
// own through memcpy at its byte offset, never through a cast of the record.
namespace hostrec {

// One field of a host record: its type and byte offset.
template <class T, std::size_t Offset>
struct Field {
    using Type = T;
    static constexpr std::size_t offset = Offset;
    static constexpr std::size_t end = Offset + sizeof(T);
};

template <class T, std::size_t Offset>
inline T Get(const void* record, Field<T, Offset>) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_array_v<T>);
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + Offset, sizeof(T));
    return value;
}

template <class T, std::size_t Offset>
inline void Put(void* record, Field<T, Offset>, std::type_identity_t<T> value) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_array_v<T>);
    std::memcpy(static_cast<char*>(record) + Offset, &value, sizeof(T));
}

// The first byte of a text or byte-array field.
template <class T, std::size_t Offset>
inline char* Bytes(void* record, Field<T, Offset>) {
    static_assert(std::is_array_v<T>);
    return static_cast<char*>(record) + Offset;
}

} // namespace hostrec

// The field `member` of the layout struct L in scope, as a hostrec::Field.
#define HOSTREC_FIELD(member) \
    ::hostrec::Field<std::remove_cvref_t<decltype(std::declval<L&>().member)>, offsetof(L, member)> {}
