/*
 * Finds the load base of the shared object containing an address, or null.
 */
#include "ZRTFoundation/ModuleHandle.h"

#include <dlfcn.h>

namespace ZRT {

ModuleHandle ModuleHandleFromAddress(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

} // namespace ZRT
