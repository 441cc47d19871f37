#pragma once
#include "orvbase/UTF16String.h"
#include "ZRTFoundation/ModuleHandle.h"

#include <cstdint>
#include <vector>

namespace orvcore::utility {

// Copies the named resource of a module's own file into out; answers true
// when it was found. Type and name match without regard to ASCII case.
bool GetBinaryFromModule(ZRT::ModuleHandle module, const UTF16String& name, const UTF16String& type,
                         std::vector<uint8_t>& out);

} // namespace orvcore::utility
