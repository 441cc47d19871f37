#include "RecordHash.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace farm {

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
    }
    void Update(const void* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
    // Lower-case hex; empty when the digest failed.
    std::string Hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
        unsigned int size = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &size) != 1) return {};
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < size; ++i) {
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 15];
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx_;
    bool ok_ = false;
};

} // namespace

std::string HashBytes(const std::vector<uint8_t>& bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Hex();
}

RecordState HashRecord(const std::string& path, std::string& hex, std::string& error) {
    hex.clear();
    // Non-blocking, so a FIFO under the record's name cannot stall the submit.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return RecordState::Missing;
        error = std::strerror(errno);
        return RecordState::Unreadable;
    }
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return RecordState::Unreadable;
    }
    Sha256 digest;
    std::array<unsigned char, 65536> buf;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return RecordState::Unreadable;
        }
        digest.Update(buf.data(), static_cast<std::size_t>(n));
    }
    hex = digest.Hex();
    if (hex.empty()) {
        error = "cannot compute SHA-256";
        return RecordState::Unreadable;
    }
    return RecordState::Hashed;
}

} // namespace farm
