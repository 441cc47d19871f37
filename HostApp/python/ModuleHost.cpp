#include "ModuleHost.h"

#include "hostlib/Records.h"
#include "protocol/Selectors.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace pyhost {
namespace {

// The folder of the shared object this code is in.
std::string ModuleFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return ".";
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

struct Loaded {
    std::shared_ptr<hostlib::Plugin> plugin;
    std::string error;
};

const Loaded& Load() {
    // Never destroyed: unloading the importer at interpreter exit would pull
    // its code from under executor threads still winding down.
    static const Loaded* loaded = [] {
        auto* l = new Loaded;
        const std::string path = hostlib::PluginPathIn(ModuleFolder());
        l->plugin = hostlib::Plugin::Load(path, l->error);
        if (!l->plugin) {
            l->error = "cannot load the importer " + path + ": " + l->error;
            return l;
        }
        hostlib::StartupRecord startup;
        l->plugin->Call(SEL_STARTUP, startup.data(), nullptr);
        return l;
    }();
    return *loaded;
}

} // namespace

std::shared_ptr<hostlib::Plugin> Importer() {
    const Loaded& l = Load();
    if (!l.plugin) throw HostError(std::nullopt, l.error);
    return l.plugin;
}

hostlib::importer::DialogAnswers& Answers() {
    static auto* answers = new hostlib::importer::DialogAnswers(Importer());
    return *answers;
}

void CheckReadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileError(errno, path);
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) throw FileError(EISDIR, path);
}

} // namespace pyhost
