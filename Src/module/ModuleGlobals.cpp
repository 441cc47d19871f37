/*
 * Holds the plug-in's lock, module object and alert flags in one place and hands them out by
 * reference, so callers share the same instances.
 */
#include "module/ModuleGlobals.h"

namespace {
// Namespace-scope objects, so they are built while the library loads.
orvcore::threads::RecursiveMutex g_frameRequestLock;
ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue> g_moduleObject;
AlertFlags g_alertFlags;
} // namespace

const std::string kCancelButtonName = "cancelButton";
const std::string kOkButtonName = "okButton";
const orvcore::utility::UTF16String kCineonSettingsName = u"CineonSettings";

orvcore::threads::RecursiveMutex& FrameRequestLock() { return g_frameRequestLock; }

ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>& PluginModuleObject() { return g_moduleObject; }

ZRT::ModuleHandle PluginModuleHandle() {
    // This function's own address lies inside the module, so the lookup needs no file name.
    return ZRT::ModuleHandleFromAddress(reinterpret_cast<const void*>(&PluginModuleHandle));
}

AlertFlags& PluginAlertFlags() { return g_alertFlags; }
