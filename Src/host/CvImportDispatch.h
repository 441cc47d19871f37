#pragma once
#include "ZRTFoundation/Module.h"
#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "dialog/SettingsDialogSelector.h"
#include "host/ExceptionAlert.h"
#include "host/FormatDescription.h"
#include "host/InstanceCreation.h"
#include "module/ModuleGlobals.h"
#include "protocol/HostRecords.h"
#include "protocol/ResultCodes.h"
#include "protocol/Selectors.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace ZRT { class File; }

// The selector dispatcher over an importer class. It routes each selector to
// one handler, gives the fixed answers, and turns an exception that escapes
// a handler into the host's alert and RES_UNSUPPORTED (or rethrows it when
// the alert asks).
template <class Importer>
class CvImportDispatch {
public:
    using ModuleObject = ZRT::ObjectPtr<ZRT::Module, ZRT::AtomicValue>;

    static int32_t Dispatch(int32_t selector, void* stdParams, intptr_t p1, intptr_t p2, ModuleObject& module) {
        int32_t result = RES_UNSUPPORTED;
        uintptr_t context = 0;
        try {
            result = Route(selector, stdParams, p1, p2, module, context);
        } catch (const std::exception& e) {
            auto& flag = PluginAlertFlags().dispatchStdException;
            if (flag.load(std::memory_order_acquire)) return result;
            if (ZRT::ThrowAfterUnhandledExceptionAlert(flag, DispatchExceptionText(context, selector, e.what())))
                throw;
        } catch (...) {
            auto& flag = PluginAlertFlags().dispatchOtherException;
            if (flag.load(std::memory_order_acquire)) return result;
            if (ZRT::ThrowAfterUnhandledExceptionAlert(flag, DispatchUnknownExceptionText(context, selector)))
                throw;
        }
        return result;
    }

private:
    // The instance a record's instance field holds.
    template <std::size_t Offset>
    static Importer* InstanceAt(intptr_t record, hostrec::Field<void*, Offset> field) {
        return static_cast<Importer*>(hostrec::Get(reinterpret_cast<void*>(record), field));
    }

    // Selectors that only check for an instance in a record.
    static int32_t UnsupportedWithInstance(intptr_t record) {
        return InstanceAt(record, hostrec::instanceonly::instance) ? RES_UNSUPPORTED : RES_NO_INSTANCE;
    }

    static int32_t Route(int32_t selector, void* stdParams, intptr_t p1, intptr_t p2, ModuleObject& module,
                         uintptr_t& context) {
        auto* rec1 = reinterpret_cast<void*>(p1);
        auto* rec2 = reinterpret_cast<void*>(p2);
        switch (selector) {
        case SEL_STARTUP:
            hostrec::Put(rec1, hostrec::startup::answer36, 1);
            hostrec::Put(rec1, hostrec::startup::answer52, 1);
            return RES_STARTUP_ANSWER;
        case SEL_SHUTDOWN:
            return RES_OK;
        case SEL_CLOSE_FILE:
            context = static_cast<uintptr_t>(p2);
            return Importer::CloseFile(static_cast<void**>(rec1));
        case SEL_DISPOSE_INSTANCE: {
            context = static_cast<uintptr_t>(p2);
            auto* instance = static_cast<Importer*>(rec2);
            if (!instance) return RES_UNSUPPORTED;
            Importer::CloseFile(static_cast<void**>(rec1));
            delete instance;  // the host owned it through the protocol
            return RES_OK;
        }
        case SEL_DESCRIBE_FORMAT:
            return DescribeFormat(module, static_cast<int32_t>(p1), rec2);
        case SEL_CHOOSE_PIXEL_FORMAT: {
            Importer* instance = InstanceAt(p2, hostrec::pixelformat::instance);
            context = reinterpret_cast<uintptr_t>(instance);
            if (!instance) return RES_NO_INSTANCE;
            const int32_t r = instance->OnChoosePixelFormat(static_cast<int32_t>(p1), rec2);
            return r == RES_UNSUPPORTED ? RES_OTHER_ERROR : r;
        }
        case SEL_FIXED_28:
            return RES_SEL28_ANSWER;
        case SEL_FIXED_36:
            return RES_SEL36_ANSWER;
        case SEL_GET_CLIP_INFO: {
            if (Importer* instance = InstanceAt(p2, hostrec::clipinfo::instance)) return instance->OnGetClipInfo(rec2);
            // An instance made here dies with an exception from the handler:
            // the record keeps the null it held and nothing leaks.
            std::unique_ptr<Importer> created(CreateImporterInstance<Importer>(stdParams));
            const int32_t r = created ? created->OnGetClipInfo(rec2) : RES_OTHER_ERROR;
            hostrec::Put(rec2, hostrec::clipinfo::instance, created.release());
            return r;
        }
        case SEL_SETTINGS_DIALOG:
            return OnSettingsDialog(stdParams, rec2);
        case SEL_OPEN_FILE: {
            if (Importer* instance = InstanceAt(p2, hostrec::fileopen::instance))
                return instance->OpenFile(static_cast<void**>(rec1), rec2);
            Importer* created = nullptr;
            const int32_t r = OpenWithNewInstance<Importer>(stdParams, static_cast<void**>(rec1), rec2, created);
            hostrec::Put(rec2, hostrec::fileopen::instance, created);
            return r;
        }
        case SEL_GET_FRAME_SIZE: {
            Importer* instance = InstanceAt(p1, hostrec::framesize::instance);
            if (!instance) return RES_NO_INSTANCE;
            if (hostrec::Get(rec1, hostrec::framesize::variant) != 0) return RES_UNSUPPORTED;
            hostrec::Put(rec1, hostrec::framesize::width, instance->Clip().format.width);
            hostrec::Put(rec1, hostrec::framesize::height, instance->Clip().format.height);
            return RES_OK;
        }
        case SEL_GET_SOURCE_FRAME: {
            Importer* instance = InstanceAt(p2, hostrec::sourceframe::instance);
            context = reinterpret_cast<uintptr_t>(instance);
            if (!instance) return RES_NO_INSTANCE;
            return instance->OnGetSourceVideo(reinterpret_cast<ZRT::File*>(p1), rec2);
        }
        case SEL_GET_TIMECODE: {
            Importer* instance = InstanceAt(p2, hostrec::timecode::instance);
            context = reinterpret_cast<uintptr_t>(instance);
            if (!instance) return RES_NO_INSTANCE;
            return instance->OnGetTimecode(rec2);
        }
        case SEL_INSTANCE_CHECK_P1_46:
        case SEL_INSTANCE_CHECK_P1_56:
        case SEL_INSTANCE_CHECK_P1_59:
        case SEL_INSTANCE_CHECK_P1_60:
            return UnsupportedWithInstance(p1);
        case SEL_INSTANCE_CHECK_P2_58:
        case SEL_INSTANCE_CHECK_P2_61:
        case SEL_INSTANCE_CHECK_P2_62:
        case SEL_INSTANCE_CHECK_P2_63:
        case SEL_INSTANCE_CHECK_P2_64:
        case SEL_INSTANCE_CHECK_P2_65:
            return UnsupportedWithInstance(p2);
        default:
            return RES_UNSUPPORTED;
        }
    }
};
