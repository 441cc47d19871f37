// The library's attach and detach: the module object lives from load to
// unload. The attach succeeds whatever the module lookup answers.
#include "module/ModuleGlobals.h"

namespace {

__attribute__((constructor)) void OnProcessAttach() {
    ZRT::Module::Create(PluginModuleHandle(), PluginModuleObject());
}

__attribute__((destructor)) void OnProcessDetach() { PluginModuleObject().Release(); }

} // namespace
