#pragma once
#include <cstdint>

// Views of the host's standard parameter record and the tables it leads to.
// Every accessor tolerates null links and answers null then.
namespace hostsvc {

using NewPtrFn = char* (*)(uint32_t size);
using DisposePtrFn = void (*)(char* block);
using GetPtrSizeFn = int32_t (*)(char* block);
using GetBasicSuiteFn = const void* (*)();
using AcquireSuiteFn = int32_t (*)(const char* name, int32_t version, const void** suite);
using ReleaseSuiteFn = int32_t (*)(const char* name, int32_t version);

NewPtrFn NewPtr(const void* stdParams);
GetPtrSizeFn GetPtrSize(const void* stdParams);
// The basic suite's AcquireSuite, or null when the host has no basic suite.
AcquireSuiteFn AcquireSuite(const void* stdParams);

// Entry n of a suite (a table of 8-byte function pointers).
template <class Fn>
Fn SuiteEntry(const void* suite, int n);

} // namespace hostsvc

#include <cstring>
template <class Fn>
Fn hostsvc::SuiteEntry(const void* suite, int n) {
    Fn fn = nullptr;
    if (suite) std::memcpy(&fn, static_cast<const char*>(suite) + 8 * n, sizeof(fn));
    return fn;
}
