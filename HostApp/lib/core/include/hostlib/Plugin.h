#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace hostlib {

// An importer library loaded with dlopen. Instances keep a reference, so
// the library stays loaded while any of them lives.
class Plugin {
public:
    using EntryFn = int32_t (*)(int32_t selector, void* stdParams, intptr_t param1, intptr_t param2);

    // Null and a reason when the library cannot be loaded or lacks the entry.
    static std::shared_ptr<Plugin> Load(const std::string& path, std::string& error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Calls the entry point with the host's standard parameter record.
    int32_t Call(int32_t selector, intptr_t param1, intptr_t param2) const;
    int32_t Call(int32_t selector, const void* param1, const void* param2) const {
        return Call(selector, reinterpret_cast<intptr_t>(param1), reinterpret_cast<intptr_t>(param2));
    }

    const std::string& Path() const { return path_; }

private:
    Plugin(void* handle, EntryFn entry, std::string path) : handle_(handle), entry_(entry), path_(std::move(path)) {}
    void* handle_;
    EntryFn entry_;
    std::string path_;
};

// The importer in a folder, by the name the build gives it.
std::string PluginPathIn(const std::string& folder);
// The importer built beside the running program.
std::string DefaultPluginPath();

} // namespace hostlib
