#pragma once
#include "protocol/HostRecords.h"

#include <cstdint>

// Views of the host's standard parameter record and the tables it leads to.
// Every accessor tolerates null links and answers null then.
namespace hostsvc {

inline const void* ServicesRecord(const void* stdParams) {
    return stdParams ? hostrec::Get(stdParams, hostrec::stdparams::services) : nullptr;
}

inline hostrec::NewPtrFn NewPtr(const void* stdParams) {
    const void* services = ServicesRecord(stdParams);
    const void* table = services ? hostrec::Get(services, hostrec::services::memoryTable) : nullptr;
    return table ? hostrec::Get(table, hostrec::memory::newPtr) : nullptr;
}

inline hostrec::GetPtrSizeFn GetPtrSize(const void* stdParams) {
    const void* services = ServicesRecord(stdParams);
    const void* table = services ? hostrec::Get(services, hostrec::services::memoryTable) : nullptr;
    return table ? hostrec::Get(table, hostrec::memory::getPtrSize) : nullptr;
}

// Whether a block from the host's memory functions holds `bytes`, asked of
// the host (GetPtrSize). A host without that function is taken at its word
// that it hands whole records.
inline bool BlockHolds(const void* stdParams, const void* block, uint32_t bytes) {
    const hostrec::GetPtrSizeFn getPtrSize = GetPtrSize(stdParams);
    if (!getPtrSize) return true;
    const int32_t size = getPtrSize(static_cast<char*>(const_cast<void*>(block)));
    return size >= 0 && static_cast<uint32_t>(size) >= bytes;
}

// The basic suite's AcquireSuite, or null when the host has no basic suite.
inline hostrec::AcquireSuiteFn AcquireSuite(const void* stdParams) {
    const void* services = ServicesRecord(stdParams);
    const void* table = services ? hostrec::Get(services, hostrec::services::utilityTable) : nullptr;
    const hostrec::GetBasicSuiteFn getBasicSuite =
        table ? hostrec::Get(table, hostrec::utility::getBasicSuite) : nullptr;
    const void* basic = getBasicSuite ? getBasicSuite() : nullptr;
    return basic ? hostrec::Get(basic, hostrec::basicsuite::acquireSuite) : nullptr;
}

// An entry of a suite the host handed out, or null for a null suite.
template <class T, std::size_t Offset>
inline T SuiteEntry(const void* suite, hostrec::Field<T, Offset> entry) {
    return suite ? hostrec::Get(suite, entry) : nullptr;
}

} // namespace hostsvc
