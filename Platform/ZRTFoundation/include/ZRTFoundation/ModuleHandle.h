#pragma once

namespace ZRT {

// Identifies a loaded module: any address inside its image (on this
// platform the base address the dynamic loader reports for it).
using ModuleHandle = const void*;

// The handle of the module that contains the given address, found without
// taking a reference on it; null when the address belongs to no module.
ModuleHandle ModuleHandleFromAddress(const void* address);

} // namespace ZRT
