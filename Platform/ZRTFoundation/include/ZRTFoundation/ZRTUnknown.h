#pragma once
#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <cstring>

namespace ZRT {

// A 128-bit interface identifier in GUID memory form: 32-bit, 16-bit and
// 16-bit fields little-endian, then eight bytes.
struct ZRTIID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(ZRTIID) == 16);

// Identifiers compare as the two 64-bit halves of their memory form.
inline bool operator==(const ZRTIID& a, const ZRTIID& b) {
    uint64_t ha[2];
    uint64_t hb[2];
    std::memcpy(ha, &a, sizeof ha);
    std::memcpy(hb, &b, sizeof hb);
    return ha[0] == hb[0] && ha[1] == hb[1];
}

// {4F9CB3F7-C5DF-4F33-B5A5-784CDF9C3FB9}
inline constexpr ZRTIID IID_ZRTUnknown = {0x4F9CB3F7, 0xC5DF, 0x4F33, {0xB5, 0xA5, 0x78, 0x4C, 0xDF, 0x9C, 0x3F, 0xB9}};

// Answer of a query for an interface the object does not offer. Callers test
// the sign only.
inline constexpr int32_t kZRTNoInterface = static_cast<int32_t>(0xA00A0001u);

// The base of objects passed across module boundaries: reference counted,
// asked for interfaces by identifier.
class ZRTUnknown {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual ~ZRTUnknown() = default;
    // Stores the interface in *out with one new reference; 0 or negative.
    virtual int32_t QueryInterface(const ZRTIID& id, void** out) = 0;
    // As QueryInterface, without adding a reference.
    virtual int32_t QueryInterfaceNoAddRef(const ZRTIID& id, void** out) = 0;

protected:
    ZRTUnknown() = default;
    ZRTUnknown(const ZRTUnknown&) = default;
    ZRTUnknown& operator=(const ZRTUnknown&) = default;
};

inline void intrusive_ptr_add_ref(ZRTUnknown* p) { p->AddRef(); }
inline void intrusive_ptr_release(ZRTUnknown* p) { p->Release(); }

// An owning pointer to any ZRTUnknown-derived object; boost::intrusive_ptr<T>
// works the same for derived interfaces.
using ZRTUnknownPtr = boost::intrusive_ptr<ZRTUnknown>;

} // namespace ZRT
