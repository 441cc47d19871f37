#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace hostlib {

// Where an encoder's bytes go. A sink keeps its first failure: encoders
// swallow some (OpenEXR's file destructor writes the offset table and ignores
// what fails), so it is asked once they are done.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Write(const void* data, std::size_t size) = 0;
    // Everything written so far is out of the sink's hands.
    virtual bool Flush() = 0;
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

protected:
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }

private:
    std::string error_;
};

// Buffered writes to the temporary's descriptor.
class FileSink final : public Sink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

    bool Write(const void* data, std::size_t size) override {
        if (Failed()) return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        position_ += size;
        if (buffer_.size() + size <= kBufferBytes) {
            buffer_.insert(buffer_.end(), bytes, bytes + size);
            return true;
        }
        return Flush() && WriteOut(bytes, size);
    }
    bool Flush() override {
        if (Failed()) return false;
        const bool ok = WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    bool Seek(uint64_t position) {
        if (!Flush()) return false;
        if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return Fail(std::strerror(errno));
        position_ = position;
        return true;
    }
    uint64_t Position() const { return position_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    bool WriteOut(const uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(std::strerror(errno));
            if (n == 0) return Fail("nothing written");
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd_;
    std::vector<uint8_t> buffer_;
    uint64_t position_ = 0;
};

// The bytes kept in memory, for an image that is served rather than stored.
class MemorySink final : public Sink {
public:
    bool Write(const void* data, std::size_t size) override {
        bytes_.append(static_cast<const char*>(data), size);
        return true;
    }
    bool Flush() override { return true; }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

} // namespace hostlib
