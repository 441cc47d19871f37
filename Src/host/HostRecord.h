#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Host records are packed and may be unaligned: every field goes through
// memcpy at its byte offset.
namespace hostrec {

template <class T>
inline T Get(const void* record, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof(T));
    return value;
}

template <class T>
inline void Put(void* record, std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof(T));
}

} // namespace hostrec
