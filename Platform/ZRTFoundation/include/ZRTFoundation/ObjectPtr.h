#pragma once
#include "ZRTFoundation/Allocator.h"

#include <atomic>
#include <cstdint>

namespace ZRT {

// Tag for an ObjectPtr whose count changes atomically.
struct AtomicValue {};

// A counted owner as the host lays it out: a pointer to a 4-byte count and
// the object. The object is deleted through its virtual destructor.
template <class T, class CountPolicy = AtomicValue>
struct ObjectPtr {
    int32_t* count = nullptr;
    T* object = nullptr;

    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    void AddRef() const {
        if (count) std::atomic_ref<int32_t>(*count).fetch_add(1, std::memory_order_relaxed);
    }
    // Drops this reference; the last one destroys the object and the count.
    void Release() {
        if (!count) return;
        if (std::atomic_ref<int32_t>(*count).fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete object;
            Allocator::Dispose(count, sizeof(int32_t));
        }
        count = nullptr;
        object = nullptr;
    }
};

} // namespace ZRT
