#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hostlib {

// What a settings file was at one moment: there or not, which file (an
// atomic save makes a new one) and its bytes. An edit takes one when it
// reads the record and another before it saves: when they differ, another
// edit saved meanwhile (through a clip replaced under its name, whose lock
// is another file's), and saving would lose that edit.
struct SidecarSnapshot {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<uint8_t> bytes;
    std::string error;  // could not be read: never equal to another snapshot

    bool operator==(const SidecarSnapshot& other) const {
        return error.empty() && other.error.empty() && exists == other.exists && device == other.device &&
               inode == other.inode && bytes == other.bytes;
    }
};

SidecarSnapshot TakeSidecarSnapshot(const std::string& sidecarPath);

} // namespace hostlib
