/*
 * Finds host functions by following pointers at fixed byte offsets from the standard parameter
 * record.
 */
#include "host/HostServices.h"

#include "host/HostRecord.h"

namespace hostsvc {
namespace {

const void* ServicesRecord(const void* stdParams) {
    return stdParams ? hostrec::Get<const void*>(stdParams, 12) : nullptr;
}

template <class Fn>
Fn TableEntry(const void* stdParams, std::size_t tableOffset, std::size_t entryOffset) {
    // For GetPtrSize the path is the services pointer at 12, the table pointer at 4, then the
    // function at 16. A null link ends the walk.
    const void* services = ServicesRecord(stdParams);
    if (!services) return nullptr;
    const void* table = hostrec::Get<const void*>(services, tableOffset);
    if (!table) return nullptr;
    return hostrec::Get<Fn>(table, entryOffset);
}

} // namespace

NewPtrFn NewPtr(const void* stdParams) { return TableEntry<NewPtrFn>(stdParams, 4, 0); }

GetPtrSizeFn GetPtrSize(const void* stdParams) { return TableEntry<GetPtrSizeFn>(stdParams, 4, 16); }

AcquireSuiteFn AcquireSuite(const void* stdParams) {
    auto getBasicSuite = TableEntry<GetBasicSuiteFn>(stdParams, 28, 56);
    if (!getBasicSuite) return nullptr;
    const void* basic = getBasicSuite();
    // SuiteEntry answers null for a null suite, so basic needs no check here.
    return SuiteEntry<AcquireSuiteFn>(basic, 0);
}

} // namespace hostsvc
