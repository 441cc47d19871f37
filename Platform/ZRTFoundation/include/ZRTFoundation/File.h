#pragma once
#include "orvbase/UTF16String.h"

#include <cstdint>
#include <functional>

namespace ZRT {

// A file opened for reading. Every operation answers 0 or a negative value
// on failure.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the file at path. access/share 1 or 3, disposition 8 (open an
    // existing file), attributes 4; this platform only ever reads.
    int32_t Create(const orvcore::utility::UTF16String& path, uint32_t access, uint32_t share,
                   uint32_t disposition, uint32_t attributes, bool async);
    // Reads up to size bytes; fewer at the end of the file, 0 past it.
    int32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead);
    // Reads up to size bytes from position without moving the file pointer,
    // so threads may read one file at once; fewer at the end of the file.
    int32_t ReadAt(int64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) const;
    // The file's size in bytes, or -1.
    int64_t Size() const;
    // origin 0: from the start of the file.
    int32_t SetFilePointer(int64_t offset, int32_t origin);
    int32_t Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Host-side setting for tests: sees every read (file position, size) before it
// happens; answering false makes that read fail. Empty: no hook.
using FileReadHook = std::function<bool(int64_t position, uint32_t size)>;
void SetFileReadHook(FileReadHook hook);

} // namespace ZRT
