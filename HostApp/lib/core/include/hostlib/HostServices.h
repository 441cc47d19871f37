#pragma once
#include <cstdint>
#include <functional>

namespace hostlib {

// The host's side of the protocol: the standard parameter record, the
// services record, the memory and utility tables, the basic suite and the
// frame suites. One set per process, alive until the process ends, so it
// outlives every instance. Every function is safe to call from any thread.
class HostServices {
public:
    static HostServices& Get();

    void* StdParams();

    // Settings for tests and the application.
    // A filter that may refuse NewPtr blocks (false = no block). Empty = all.
    void SetNewPtrFilter(std::function<bool(uint32_t size)> filter);
    // When false, AcquireSuite answers non-zero for every suite.
    void SetSuitesAvailable(bool available);
    // When false, GetBasicSuite answers null.
    void SetBasicSuiteAvailable(bool available);

private:
    HostServices();
};

// Blocks from the host's memory functions, for records the host makes.
char* HostNewPtr(uint32_t size);
void HostDisposePtr(char* block);
int32_t HostGetPtrSize(char* block);

} // namespace hostlib
