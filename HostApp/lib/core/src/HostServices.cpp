/*
 * Gives a plug-in the C callbacks it needs for memory blocks, frames and suites. StdParams leads
 * to a services record, which points to the memory and utility tables; the utility table yields
 * the basic suite, whose acquire call returns the creator or frame suite by name. Frames are made
 * and disposed of by FrameStore, while memory blocks carry their own size in a header. The
 * HostServices setters change shared settings that the callbacks read when they are called.
 */
#include "hostlib/HostServices.h"

#include "hostlib/FrameStore.h"
#include "orvendian/ByteOrder.h"
#include "protocol/HostRecords.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace hostlib {
namespace {

// The size takes only four of these bytes; a full 16 keeps the caller's pointer as aligned as
// calloc's on common 64-bit platforms.
constexpr std::size_t kBlockHeader = 16;

struct Settings {
    std::mutex mutex;
    std::function<bool(uint32_t)> newPtrFilter;
    std::atomic<bool> suites{true};
    std::atomic<bool> basicSuite{true};
};

Settings& Config() {
    static Settings s;
    return s;
}

extern "C" {

// A request for 100 bytes allocates 116, stores 100 at the base and returns base + 16. The block
// is zeroed; null means the filter refused or memory ran out.
char* CNewPtr(uint32_t size) {
    std::function<bool(uint32_t)> filter;
    {
        // The filter is copied under the lock and run after its release, so a filter that itself
        // calls SetNewPtrFilter does not deadlock.
        std::lock_guard lock(Config().mutex);
        filter = Config().newPtrFilter;
    }
    if (filter && !filter(size)) return nullptr;
    auto* base = static_cast<char*>(std::calloc(1, kBlockHeader + size));
    if (!base) return nullptr;
    orvendian::StoreNative32(base, size);
    return base + kBlockHeader;
}

// Steps back over the header to the address calloc gave, so the block must come from CNewPtr.
void CDisposePtr(char* block) {
    if (block) std::free(block - kBlockHeader);
}

int32_t CGetPtrSize(char* block) {
    if (!block) return 0;
    return static_cast<int32_t>(orvendian::LoadNative32(block - kBlockHeader));
}

int32_t CCreateFrame(void** outFrame, int32_t access, uint32_t layout, int32_t width, int32_t height, bool useFields,
                     int32_t fieldNumber, int32_t parNumerator, int32_t parDenominator) {
    if (!outFrame) return -1;
    Frame* frame = nullptr;
    const int32_t r = FrameStore::Get().Create(
        FrameArgs{access, layout, width, height, useFields, fieldNumber, parNumerator, parDenominator}, frame);
    // On failure the caller's pointer keeps its old value.
    if (r == 0) *outFrame = frame;
    return r;
}

int32_t CDisposeFrame(void* frame) { return FrameStore::Get().Dispose(static_cast<Frame*>(frame)); }

int32_t CGetPixels(void* frame, int32_t, char** outPixels) {
    if (!frame || !outPixels) return -1;
    *outPixels = static_cast<Frame*>(frame)->pixels;
    return 0;
}

int32_t CGetBounds(void* frame, int32_t* ltrb) {
    if (!frame || !ltrb) return -1;
    const auto& a = static_cast<Frame*>(frame)->args;
    ltrb[0] = 0;
    ltrb[1] = 0;
    ltrb[2] = a.width;
    ltrb[3] = a.height;
    return 0;
}

int32_t CGetRowBytes(void* frame, int32_t* outRowBytes) {
    if (!frame || !outRowBytes) return -1;
    *outRowBytes = static_cast<Frame*>(frame)->rowBytes;
    return 0;
}

const hostrec::CreatorSuiteLayout kCreatorSuite{&CCreateFrame};
const hostrec::FrameSuiteLayout kFrameSuite{&CDisposeFrame, &CGetPixels, &CGetBounds, &CGetRowBytes};

// Name and version must both match, and *suite is written only on success. The suites are static
// tables, so CReleaseSuite has nothing to count or free.
int32_t CAcquireSuite(const char* name, int32_t version, const void** suite) {
    if (!name || !suite || !Config().suites.load()) return -1;
    const std::string_view n(name);
    if (n == "Corvane Nimbra Creator 2 Suite" && version == 3) {
        *suite = &kCreatorSuite;
        return 0;
    }
    if (n == "Corvane Nimbra Suite" && version == 1) {
        *suite = &kFrameSuite;
        return 0;
    }
    return -1;
}

int32_t CReleaseSuite(const char*, int32_t) { return 0; }

const hostrec::BasicSuiteLayout kBasicSuite{&CAcquireSuite, &CReleaseSuite};

const void* CGetBasicSuite() { return Config().basicSuite.load() ? &kBasicSuite : nullptr; }

} // extern "C"

// The packed records, laid out once.
struct Tables {
    hostrec::StdParamsLayout stdParams{};
    hostrec::ServicesLayout services{};
    hostrec::MemoryTableLayout memory{&CNewPtr, &CDisposePtr, &CGetPtrSize};
    hostrec::UtilityTableLayout utility{};

    // The records point at their neighbours in the same object, so a copy would still refer to the
    // original; TheTables keeps the one instance in place.
    Tables() {
        utility.getBasicSuite = &CGetBasicSuite;
        stdParams.interfaceVersion = 1;
        stdParams.services = &services;
        services.memoryTable = &memory;
        services.utilityTable = &utility;
    }
};

Tables& TheTables() {
    static Tables t;
    return t;
}

} // namespace

HostServices::HostServices() = default;

HostServices& HostServices::Get() {
    static HostServices h;
    return h;
}

void* HostServices::StdParams() { return &TheTables().stdParams; }

void HostServices::SetNewPtrFilter(std::function<bool(uint32_t)> filter) {
    std::lock_guard lock(Config().mutex);
    Config().newPtrFilter = std::move(filter);
}

// Only CAcquireSuite looks at this flag, so suites acquired earlier keep working.
void HostServices::SetSuitesAvailable(bool available) { Config().suites.store(available); }

void HostServices::SetBasicSuiteAvailable(bool available) { Config().basicSuite.store(available); }

char* HostNewPtr(uint32_t size) { return CNewPtr(size); }
void HostDisposePtr(char* block) { CDisposePtr(block); }
int32_t HostGetPtrSize(char* block) { return CGetPtrSize(block); }

} // namespace hostlib
