#pragma once
#include "ZRTFoundation/Module.h"
#include "ZRTFoundation/ModuleHandle.h"
#include "orvcore/threads/RecursiveMutex.h"
#include "orvcore/utility/UTF16String.h"

#include <atomic>
#include <string>

// Process-wide state of the plug-in: built at load, gone at unload.

// Serialises every file read of every frame request in the process.
orvcore::threads::RecursiveMutex& FrameRequestLock();

// The module object that gives access to the plug-in's own resources; empty
// until the load has made it.
ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>& PluginModuleObject();

// The handle of the module this code lives in, looked up by address.
ZRT::ModuleHandle PluginModuleHandle();

// The three alert sites' flags.
struct AlertFlags {
    std::atomic<bool> dispatchStdException{false};
    std::atomic<bool> dispatchOtherException{false};
    std::atomic<bool> instanceCreation{false};
};
AlertFlags& PluginAlertFlags();

// Names the settings dialog looks its buttons and itself up by.
extern const std::string kCancelButtonName;
extern const std::string kOkButtonName;
extern const orvcore::utility::UTF16String kCineonSettingsName;
