#pragma once
#include <mutex>
#include <string>

// A file only the user can read, in a folder of its own, that forwards a
// browser to the page's tokened address: the opener is given the file, as
// any local user can read a program's arguments.
namespace hostlib::dialog::web {

class ForwardFile {
public:
    ForwardFile() = default;
    ~ForwardFile() { Remove(); }
    ForwardFile(const ForwardFile&) = delete;
    ForwardFile& operator=(const ForwardFile&) = delete;

    // false and the reason when it cannot be made.
    bool Create(const std::string& address, std::string& error);
    std::string Path() const;
    // The file and its folder; from any thread, as often as called.
    void Remove();

private:
    mutable std::mutex mutex_;
    std::string folder_, path_;
};

} // namespace hostlib::dialog::web
