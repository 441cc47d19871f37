#pragma once
#include "hostlib/Plugin.h"
#include "hostlib/importer/DialogAnswers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace pyhost {

// A failure as importhost words it: the importer's answer code when there is
// one (none for what the dialog refuses), and the text.
struct HostError : std::runtime_error {
    HostError(std::optional<int32_t> c, const std::string& text) : std::runtime_error(text), code(c) {}
    std::optional<int32_t> code;
};

// A caller's mistake (a layout the clip does not offer, a field the dialog
// has not): Python's ValueError.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A file the system will not open for reading (missing, a folder, no
// permission): Python's OSError of that errno.
struct FileError : std::runtime_error {
    FileError(int e, std::string p) : std::runtime_error(p), error(e), path(std::move(p)) {}
    int error;
    std::string path;
};

// The importer beside this module, loaded and started once for the process
// and kept to its end (its executors' threads may outlive any one clip).
// Throws HostError when it cannot be loaded.
std::shared_ptr<hostlib::Plugin> Importer();
// The dialog's answers about records, for the process.
hostlib::importer::DialogAnswers& Answers();

// Throws FileError when path cannot be opened for reading or is a folder.
void CheckReadable(const std::string& path);

} // namespace pyhost
