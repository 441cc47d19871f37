/*
 * Supplies what a fuzz target or test needs around the importer: the loaded plug-in, clip files in
 * memory, a scratch folder and a list of alerts. Plug-in, folder and alert handler are set up on
 * first use and then shared by the whole process. Alerts gather behind a mutex until TakeAlerts
 * fetches them.
 */
#include "FuzzHost.h"

#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "orvcore/threads/HostSettings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <utility>
#include <unistd.h>

namespace fuzzhost {

std::shared_ptr<hostlib::Plugin> Importer(const char* fallbackPath) {
    // Initialized once, so the path of the first successful call holds and later arguments are
    // ignored. If loading throws, the next call tries again. An empty IMPORTER_PLUGIN counts as
    // unset.
    static std::shared_ptr<hostlib::Plugin> plugin = [fallbackPath] {
        std::string path;
        if (const char* env = std::getenv("IMPORTER_PLUGIN"); env && *env) path = env;
        else if (fallbackPath) path = fallbackPath;
        else path = hostlib::DefaultPluginPath();
        std::string error;
        auto p = hostlib::Plugin::Load(path, error);
        if (!p) throw std::runtime_error("cannot load " + path + ": " + error);
        return p;
    }();
    return plugin;
}

MemoryFile::MemoryFile() {
    fd_ = ::memfd_create("clip", MFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    // This path works only inside this process and while the descriptor is open, so the object
    // must outlive its users.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

void MemoryFile::Assign(std::span<const uint8_t> bytes) {
    // Emptied first, or a shorter input would keep the tail of a longer one before it. pwrite may
    // take fewer bytes than asked, hence the loop.
    if (::ftruncate(fd_, 0) != 0) throw std::runtime_error("ftruncate failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) throw std::runtime_error("writing the memory file failed");
        done += static_cast<std::size_t>(n);
    }
}

namespace {

class OwnFolder {
public:
    OwnFolder()
        : path_((std::filesystem::temp_directory_path() / ("importer-fuzz-" + std::to_string(::getpid()))).string()) {
        std::filesystem::create_directories(path_);
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    ~OwnFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

const std::string& ScratchFolder() {
    static const OwnFolder folder;
    return folder.Path();
}

namespace {

std::mutex g_alertMutex;
std::vector<std::string> g_alerts;

} // namespace

void CollectAlerts() {
    static std::once_flag once;
    std::call_once(once, [] {
        ZRT::SetUnhandledExceptionAlertHandler([](std::atomic<bool>&, const std::string& text) {
            // The site's flag stays clear, so every later exception is seen too.
            std::lock_guard lock(g_alertMutex);
            g_alerts.push_back(text);
            return false;
        });
    });
}

std::vector<std::string> TakeAlerts() {
    std::lock_guard lock(g_alertMutex);
    // Empties the list under the same lock, so an alert is handed out once.
    return std::exchange(g_alerts, {});
}

void PrepareFuzzing() {
    orvcore::threads::SetExecutorConcurrencyLimit(0);
    CollectAlerts();
    Importer();
}

} // namespace fuzzhost
