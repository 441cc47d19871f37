#include "ZRTFoundation/DiskUtils.h"
#include "ZRTFoundation/File.h"
#include "formats/HeaderRecognition.h"
#include "host/ImporterDPX.h"
#include "orvendian/ByteOrder.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/ResultCodes.h"

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFallbackReadUnit = 4096;
// A read unit beyond this is taken as a bad answer: the header read would
// otherwise allocate up to 2 GiB.
constexpr uint32_t kLargestReadUnit = 1u << 20;
// Longest path accepted from the host, in UTF-16 code units.
constexpr std::size_t kMaxPathUnits = 32768;
// ZRT::File::Create's access and share flags for a host that only reads and
// for any other, its disposition that opens an existing file, and the
// attributes the importer always passes.
constexpr uint32_t kFileReadOnlyHost = 3;
constexpr uint32_t kFileOtherHost = 1;
constexpr uint32_t kFileOpenExisting = 8;
constexpr uint32_t kFileAttributes = 4;

bool PathFromRequest(const void* request, orvcore::utility::UTF16String& path) {
    const char16_t* text = hostrec::Get(request, hostrec::fileopen::path);
    if (!text) return false;
    for (std::size_t i = 0; i < kMaxPathUnits; ++i) {
        // The host's text need not be aligned.
        const auto c = static_cast<char16_t>(orvendian::LoadNative16(text + i));
        if (c == 0) return true;
        path.push_back(c);
    }
    return false;
}

uint32_t ReadUnitFor(const orvcore::utility::UTF16String& path) {
    uint32_t unit = 0;
    if (ZRT::DiskUtils::GetEfficientDiskBufferSizeFromPath(path, unit) < 0 || !std::has_single_bit(unit) ||
        unit > kLargestReadUnit)
        return kFallbackReadUnit;
    return unit;
}

} // namespace

int32_t ImporterDPX::OpenFile(void** fileSlot, void* request) {
    if (auto acquire = hostsvc::AcquireSuite(hostParams)) {
        acquire("Corvane Nimbra Creator 2 Suite", 3, &nimbraCreatorSuite);
        acquire("Corvane Nimbra Suite", 1, &nimbraSuite);
    }

    orvcore::utility::UTF16String path;
    if (!PathFromRequest(request, path)) return RES_OPEN_FAILED;
    auto file = std::make_unique<ZRT::File>();
    diskBufferSize = ReadUnitFor(path);

    const uint32_t share = hostrec::Get(request, hostrec::fileopen::accessMode) == hostrec::fileopen::kAccessReadOnly
                               ? kFileReadOnlyHost
                               : kFileOtherHost;
    if (file->Create(path, share, share, kFileOpenExisting, kFileAttributes, false) < 0) return RES_OPEN_FAILED;

    // Bytes past the end of a short file read as zero, never as what the
    // header held before; and the geometry learnt of a file this instance
    // held before does not apply to this one until it is described.
    clip.formatResult = RES_UNSUPPORTED_IMAGE;
    const uint32_t readSize = (2047 + diskBufferSize) & ~(diskBufferSize - 1);
    uint8_t* header = clip.header;
    std::memset(header, 0, kHeaderSize);
    uint32_t bytesRead = 0;
    int32_t readResult;
    if (readSize == kHeaderSize) {
        readResult = file->Read(header, readSize, bytesRead);
    } else {
        std::vector<uint8_t> buffer(readSize);
        readResult = file->Read(buffer.data(), readSize, bytesRead);
        std::memcpy(header, buffer.data(), kHeaderSize);
    }

    clip.fileSize = file->Size();
    // The host owns the file object from here; it closes it with selector 8 or 9.
    *fileSlot = file.release();
    if (readResult < 0) return RES_READ_FAILED;
    return RecognizeHeader(header, clip.swapBytes);
}

int32_t ImporterDPX::CloseFile(void** fileSlot) {
    if (!fileSlot) return RES_OK;
    void* ref = *fileSlot;
    if (ref && ref != reinterpret_cast<void*>(~uintptr_t{0})) {
        std::unique_ptr<ZRT::File> file(static_cast<ZRT::File*>(ref));
        file->Close();
        *fileSlot = reinterpret_cast<void*>(~uintptr_t{0});
    }
    return RES_OK;
}
