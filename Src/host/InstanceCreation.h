#pragma once
#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "host/ExceptionAlert.h"
#include "module/ModuleGlobals.h"
#include "protocol/ResultCodes.h"

#include <exception>
#include <memory>
#include <typeinfo>

// A new importer instance bound to the host's parameters, or null. A
// standard exception while it is built goes to the creation alert site.
template <class Importer>
Importer* CreateImporterInstance(void* stdParams) {
    try {
        auto instance = std::make_unique<Importer>();
        instance->SetHostParams(stdParams);
        return instance.release();  // the host keeps it until selector 9
    } catch (const std::exception& e) {
        auto& flag = PluginAlertFlags().instanceCreation;
        if (flag.load(std::memory_order_acquire)) return nullptr;
        if (ZRT::ThrowAfterUnhandledExceptionAlert(flag, CreationExceptionText(typeid(Importer).name(), e.what())))
            throw;
        return nullptr;
    }
}

// Selector 39 without an instance: create one and open the file on it; on
// failure the instance is destroyed and created is null.
template <class Importer>
int32_t OpenWithNewInstance(void* stdParams, void** fileSlot, void* request, Importer*& created) {
    created = nullptr;
    std::unique_ptr<Importer> instance(CreateImporterInstance<Importer>(stdParams));
    if (!instance) return RES_OTHER_ERROR;
    const int32_t r = instance->OpenFile(fileSlot, request);
    if (r == RES_OK) created = instance.release();
    return r;
}
