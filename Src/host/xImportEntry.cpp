/*
 * Exports the plug-in's C entry point, which forwards the selector and its three parameters
 * unchanged to the dispatcher, together with the shared module object.
 */
#include "host/CvImportDispatch.h"
#include "host/ImporterDPX.h"
#include "module/ModuleGlobals.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, void* stdParams,
                                                                       intptr_t param1, intptr_t param2) {
    return CvImportDispatch<ImporterDPX>::Dispatch(selector, stdParams, param1, param2, PluginModuleObject());
}
