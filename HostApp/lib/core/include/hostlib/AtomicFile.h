#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostlib {

// Writes a file so that its final name only ever names a whole file: the
// bytes go to a temporary file in the same folder, which is flushed to disk
// and renamed over the final name. Every step is checked (write, fsync,
// close, rename); false and a reason on failure, with nothing new under the
// final name and no temporary left behind. The reason names the final file,
// never the temporary.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Whether a write may replace a file already under the final name; Keep
// fails the write ("File exists") even when the file appears meanwhile.
enum class ExistingFile { Replace, Keep };

// The same for writers that need a path (image libraries): write(tempPath)
// fills the temporary file and answers false with a reason to abandon it.
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& tempPath, std::string& error)>& write,
                         std::string& error, ExistingFile existing = ExistingFile::Replace);

// The same for writers that write to a file descriptor, which they leave
// open: the temporary gets its name only once the bytes are on disk, so a
// writer killed before that leaves nothing behind.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd, std::string& error)>& write,
                         std::string& error, ExistingFile existing = ExistingFile::Replace);

// Temporary names carry this mark, so an interrupted run's leftovers can be
// recognised (and are never taken for finished files): ".NAME.partial-PID-N",
// where a long NAME is shortened to its start and a hash of the whole, so
// every legal name has room for its temporaries. A write removes the
// leftovers of its own target whose writer is gone; a writer holds an flock
// on its temporary until it is renamed or removed.
inline constexpr const char* kTempMark = ".partial-";

// ".NAME.partial-" for a target's file name (no folder): what each of its
// temporaries' names starts with.
std::string TempPrefix(const std::string& target);

} // namespace hostlib
