#pragma once
#include <utility>

namespace orvcore::detail {

// Storage for a process-wide object that is built on first use and never
// destroyed, so blocks handed back by other objects' destructors during exit
// still find it.
template <class T>
union Immortal {
    template <class... Args>
    explicit Immortal(Args&&... args) : value(std::forward<Args>(args)...) {}
    ~Immortal() {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T value;
};

} // namespace orvcore::detail
