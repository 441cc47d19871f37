#pragma once
#include "hostlib/HostServices.h"

#include <memory>

namespace hostlib {

// A block from the host's memory functions, freed with them.
struct HostBlockDeleter {
    void operator()(char* block) const { HostDisposePtr(block); }
};
using HostBlock = std::unique_ptr<char, HostBlockDeleter>;

inline HostBlock MakeHostBlock(uint32_t size) { return HostBlock(HostNewPtr(size)); }

} // namespace hostlib
