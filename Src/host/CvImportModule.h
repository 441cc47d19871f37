#pragma once
#include <cstdint>

// Base of an importer class: it keeps the host's standard parameter record.
// The dispatcher over an importer class is in CvImportDispatch.h.
template <class Importer>
class CvImportModule {
public:
    virtual ~CvImportModule() = default;
    virtual void SetHostParams(void* stdParams) { hostParams = stdParams; }

protected:
    void* hostParams = nullptr;
};
