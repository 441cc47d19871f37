/*
 * Loads an importer library, finds its entry point and passes requests to it together with the
 * host's parameter record. The shared Plugin owns the library handle and closes it with the last
 * reference.
 */
#include "hostlib/Plugin.h"

#include "hostlib/HostServices.h"

#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace hostlib {

std::shared_ptr<Plugin> Plugin::Load(const std::string& path, std::string& error) {
    // RTLD_NOW: a plug-in with a missing symbol fails here, not mid-request.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the pointer kept.
        const char* why = ::dlerror();
        error = why ? why : "cannot load the library";
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryFn>(::dlsym(handle, "xImportEntry"));
    if (!entry) {
        error = "the library has no xImportEntry";
        ::dlclose(handle);
        return nullptr;
    }
    return std::shared_ptr<Plugin>(new Plugin(handle, entry, path));
}

// After this entry_ may point to unmapped code, so callers must hold the shared_ptr while a Call
// runs.
Plugin::~Plugin() { ::dlclose(handle_); }

int32_t Plugin::Call(int32_t selector, intptr_t param1, intptr_t param2) const {
    return entry_(selector, HostServices::Get().StdParams(), param1, param2);
}

std::string PluginPathIn(const std::string& folder) { return (std::filesystem::path(folder) / "ImporterDPX.so").string(); }

std::string DefaultPluginPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "ImporterDPX.so";
    return PluginPathIn(self.parent_path().string());
}

} // namespace hostlib
