/*
 * Presents a loaded shared object as a counted Module with the resources embedded in its file.
 * Create locates the file through dladdr, parses its resource section once and gives the caller
 * the first reference. Later lookups answer pointers into that parsed copy, which stay valid only
 * while the Module lives.
 */
#include "ZRTFoundation/Module.h"

#include "ZRTFoundation/ResourceContainer.h"
#include "ZRTFoundation/StringUtils.h"

#include <dlfcn.h>
#include <new>

namespace ZRT {

Module::Module(ModuleHandle handle, std::string path, std::unique_ptr<ResourceContainer> resources)
    : handle_(handle), path_(std::move(path)), resources_(std::move(resources)) {}

Module::~Module() = default;

// handle may be any address inside the module, because dladdr resolves it to the load base, and
// that base is what GetHandle answers. out is written only on success.
int32_t Module::Create(ModuleHandle handle, ObjectPtr<Module, AtomicValue>& out) {
    Dl_info info{};
    if (!handle || ::dladdr(handle, &info) == 0 || !info.dli_fname) return -1;
    // The resources are read from the module's file once, by its section
    // header; a module without them simply answers none.
    std::unique_ptr<ResourceContainer> resources;
    if (auto parsed = ResourceContainer::FromFile(info.dli_fname))
        resources = std::make_unique<ResourceContainer>(std::move(*parsed));
    // The unique_ptr keeps ownership until the count exists, so a throwing Allocate destroys the
    // module instead of leaking it.
    std::unique_ptr<Module> module(new Module(info.dli_fbase, info.dli_fname, std::move(resources)));
    // The count comes from Allocator because ObjectPtr::Release gives it back to
    // Allocator::Dispose with this same size.
    void* count = Allocator::Allocate(sizeof(int32_t));
    out.count = new (count) int32_t(1);
    out.object = module.release();
    return 0;
}

ModuleHandle Module::GetHandle() const { return handle_; }

std::string Module::GetPath() const { return path_; }

// size is left unchanged when nothing is found.
const void* Module::LoadResource(int32_t id, const orvcore::utility::UTF16String& type, int32_t& size) {
    if (!resources_) return nullptr;
    const auto* e = resources_->Find(MakeStdString(type), static_cast<uint32_t>(id));
    if (!e) return nullptr;
    size = static_cast<int32_t>(e->data.size());
    return e->data.data();
}

const void* Module::LoadNamedResource(const orvcore::utility::UTF16String& name,
                                      const orvcore::utility::UTF16String& type, int32_t& size) {
    if (!resources_) return nullptr;
    const auto* e = resources_->Find(MakeStdString(type), MakeStdString(name));
    if (!e) return nullptr;
    size = static_cast<int32_t>(e->data.size());
    return e->data.data();
}

int32_t Module::CountResources() const {
    return resources_ ? static_cast<int32_t>(resources_->Entries().size()) : 0;
}

// The data stay owned by the module object; nothing to release per call.
void Module::ReleaseResource(const void*) {}

} // namespace ZRT
