#pragma once
#include "ZRTFoundation/ModuleHandle.h"
#include "ZRTFoundation/ObjectPtr.h"
#include "orvbase/UTF16String.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZRT {

class ResourceContainer;

// A loaded module and the resources of its file.
class Module {
public:
    // Fills out with a new module object holding one reference. Answers 0, or
    // a negative value when the handle names no module (out is left empty).
    static int32_t Create(ModuleHandle handle, ObjectPtr<Module, AtomicValue>& out);

    virtual ~Module();                                                      // slot 0
    virtual ModuleHandle GetHandle() const;                                 // slot 1
    virtual std::string GetPath() const;                                    // slot 2
    // slot 3: a numbered resource of a type; null when there is none.
    virtual const void* LoadResource(int32_t id, const orvcore::utility::UTF16String& type, int32_t& size);
    // slot 4: a named resource of a type.
    virtual const void* LoadNamedResource(const orvcore::utility::UTF16String& name,
                                          const orvcore::utility::UTF16String& type, int32_t& size);
    virtual int32_t CountResources() const;                                 // slot 5
    virtual void ReleaseResource(const void* data);                         // slot 6

private:
    Module(ModuleHandle handle, std::string path, std::unique_ptr<ResourceContainer> resources);
    ModuleHandle handle_;
    std::string path_;
    std::unique_ptr<ResourceContainer> resources_;
};

} // namespace ZRT
