/*
 * Loads one named resource through a module object made from the handle, and copies it into the
 * caller's vector before releasing it.
 */
#include "orvcore/utility/ModuleResources.h"

#include "ZRTFoundation/Module.h"

#include <cstring>

namespace orvcore::utility {

bool GetBinaryFromModule(ZRT::ModuleHandle module, const UTF16String& name, const UTF16String& type,
                         std::vector<uint8_t>& out) {
    ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue> m;
    if (ZRT::Module::Create(module, m) < 0 || !m) return false;
    int32_t size = 0;
    const void* data = m->LoadNamedResource(name, type, size);
    // The pointer decides, so an empty resource counts as found; otherwise out is left unchanged.
    bool found = data != nullptr;
    if (found) {
        out.resize(static_cast<std::size_t>(size));
        if (size > 0) std::memcpy(out.data(), data, static_cast<std::size_t>(size));
        m->ReleaseResource(data);
    }
    m.Release();
    return found;
}

} // namespace orvcore::utility
