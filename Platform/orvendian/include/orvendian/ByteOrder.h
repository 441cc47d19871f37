#pragma once
#include <boost/endian/conversion.hpp>

#include <cstdint>

// Byte order of file data and host memory. Loads and stores take any
// address: file headers and image rows carry no alignment. Everything
// inlines to a plain load or store, plus one bswap where the order differs
// from the machine's.
namespace orvendian {

using ByteOrder = boost::endian::order;  // little, big, native

constexpr uint16_t Reverse16(uint16_t v) noexcept { return boost::endian::endian_reverse(v); }
constexpr uint32_t Reverse32(uint32_t v) noexcept { return boost::endian::endian_reverse(v); }

namespace detail {
template <class T, ByteOrder Order>
inline T Load(const void* p) noexcept {
    return boost::endian::endian_load<T, sizeof(T), Order>(static_cast<const unsigned char*>(p));
}
template <class T, ByteOrder Order>
inline void Store(void* p, T v) noexcept {
    boost::endian::endian_store<T, sizeof(T), Order>(static_cast<unsigned char*>(p), v);
}
} // namespace detail

inline uint16_t LoadLittle16(const void* p) noexcept { return detail::Load<uint16_t, ByteOrder::little>(p); }
inline uint32_t LoadLittle32(const void* p) noexcept { return detail::Load<uint32_t, ByteOrder::little>(p); }
inline uint16_t LoadBig16(const void* p) noexcept { return detail::Load<uint16_t, ByteOrder::big>(p); }
inline uint32_t LoadBig32(const void* p) noexcept { return detail::Load<uint32_t, ByteOrder::big>(p); }
inline uint16_t LoadNative16(const void* p) noexcept { return detail::Load<uint16_t, ByteOrder::native>(p); }
inline uint32_t LoadNative32(const void* p) noexcept { return detail::Load<uint32_t, ByteOrder::native>(p); }

inline void StoreLittle16(void* p, uint16_t v) noexcept { detail::Store<uint16_t, ByteOrder::little>(p, v); }
inline void StoreLittle32(void* p, uint32_t v) noexcept { detail::Store<uint32_t, ByteOrder::little>(p, v); }
inline void StoreBig16(void* p, uint16_t v) noexcept { detail::Store<uint16_t, ByteOrder::big>(p, v); }
inline void StoreBig32(void* p, uint32_t v) noexcept { detail::Store<uint32_t, ByteOrder::big>(p, v); }
inline void StoreNative16(void* p, uint16_t v) noexcept { detail::Store<uint16_t, ByteOrder::native>(p, v); }
inline void StoreNative32(void* p, uint32_t v) noexcept { detail::Store<uint32_t, ByteOrder::native>(p, v); }

// For data whose order is known only once its header has been read.
inline uint16_t Load16(const void* p, ByteOrder order) noexcept {
    return order == ByteOrder::big ? LoadBig16(p) : LoadLittle16(p);
}
inline uint32_t Load32(const void* p, ByteOrder order) noexcept {
    return order == ByteOrder::big ? LoadBig32(p) : LoadLittle32(p);
}
inline void Store16(void* p, uint16_t v, ByteOrder order) noexcept {
    order == ByteOrder::big ? StoreBig16(p, v) : StoreLittle16(p, v);
}
inline void Store32(void* p, uint32_t v, ByteOrder order) noexcept {
    order == ByteOrder::big ? StoreBig32(p, v) : StoreLittle32(p, v);
}

} // namespace orvendian
