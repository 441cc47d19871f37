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

    // One host call as the handlers see it. context names the instance (or
    // the record) in an exception's alert.
    struct Call {
        void* stdParams;
        intptr_t p1, p2;
        ModuleObject& module;
        uintptr_t& context;
        void* Rec1() const { return reinterpret_cast<void*>(p1); }
        void* Rec2() const { return reinterpret_cast<void*>(p2); }
    };
    using Handler = int32_t (*)(Call&);

    static int32_t Startup(Call& c) {
        hostrec::Put(c.Rec1(), hostrec::startup::answer36, 1);
        hostrec::Put(c.Rec1(), hostrec::startup::answer52, 1);
        return RES_STARTUP_ANSWER;
    }

    static int32_t CloseFile(Call& c) {
        c.context = static_cast<uintptr_t>(c.p2);
        return Importer::CloseFile(static_cast<void**>(c.Rec1()));
    }

    static int32_t DisposeInstance(Call& c) {
        c.context = static_cast<uintptr_t>(c.p2);
        auto* instance = static_cast<Importer*>(c.Rec2());
        if (!instance) return RES_UNSUPPORTED;
        Importer::CloseFile(static_cast<void**>(c.Rec1()));
        delete instance;  // the host owned it through the protocol
        return RES_OK;
    }

    static int32_t Describe(Call& c) { return DescribeFormat(c.module, static_cast<int32_t>(c.p1), c.Rec2()); }

    static int32_t ChoosePixelFormat(Call& c) {
        Importer* instance = InstanceAt(c.p2, hostrec::pixelformat::instance);
        c.context = reinterpret_cast<uintptr_t>(instance);
        if (!instance) return RES_NO_INSTANCE;
        const int32_t r = instance->OnChoosePixelFormat(static_cast<int32_t>(c.p1), c.Rec2());
        return r == RES_UNSUPPORTED ? RES_OTHER_ERROR : r;
    }

    static int32_t GetClipInfo(Call& c) {
        if (Importer* instance = InstanceAt(c.p2, hostrec::clipinfo::instance)) return instance->OnGetClipInfo(c.Rec2());
        // An instance made here dies with an exception from the handler:
        // the record keeps the null it held and nothing leaks.
        std::unique_ptr<Importer> created(CreateImporterInstance<Importer>(c.stdParams));
        const int32_t r = created ? created->OnGetClipInfo(c.Rec2()) : RES_OTHER_ERROR;
        hostrec::Put(c.Rec2(), hostrec::clipinfo::instance, created.release());
        return r;
    }

    static int32_t SettingsDialog(Call& c) { return OnSettingsDialog(c.stdParams, c.Rec2()); }

    static int32_t OpenFile(Call& c) {
        auto** fileSlot = static_cast<void**>(c.Rec1());
        if (Importer* instance = InstanceAt(c.p2, hostrec::fileopen::instance))
            return instance->OpenFile(fileSlot, c.Rec2());
        Importer* created = nullptr;
        const int32_t r = OpenWithNewInstance<Importer>(c.stdParams, fileSlot, c.Rec2(), created);
        hostrec::Put(c.Rec2(), hostrec::fileopen::instance, created);
        return r;
    }

    static int32_t GetFrameSize(Call& c) {
        Importer* instance = InstanceAt(c.p1, hostrec::framesize::instance);
        if (!instance) return RES_NO_INSTANCE;
        if (hostrec::Get(c.Rec1(), hostrec::framesize::variant) != 0) return RES_UNSUPPORTED;
        hostrec::Put(c.Rec1(), hostrec::framesize::width, instance->Clip().format.width);
        hostrec::Put(c.Rec1(), hostrec::framesize::height, instance->Clip().format.height);
        return RES_OK;
    }

    static int32_t GetSourceFrame(Call& c) {
        Importer* instance = InstanceAt(c.p2, hostrec::sourceframe::instance);
        c.context = reinterpret_cast<uintptr_t>(instance);
        if (!instance) return RES_NO_INSTANCE;
        return instance->OnGetSourceVideo(reinterpret_cast<ZRT::File*>(c.p1), c.Rec2());
    }

    static int32_t GetTimecode(Call& c) {
        Importer* instance = InstanceAt(c.p2, hostrec::timecode::instance);
        c.context = reinterpret_cast<uintptr_t>(instance);
        if (!instance) return RES_NO_INSTANCE;
        return instance->OnGetTimecode(c.Rec2());
    }

    // Selectors that only check for an instance in a record.
    static int32_t UnsupportedWithInstance(intptr_t record) {
        return InstanceAt(record, hostrec::instanceonly::instance) ? RES_UNSUPPORTED : RES_NO_INSTANCE;
    }
    static int32_t CheckInP1(Call& c) { return UnsupportedWithInstance(c.p1); }
    static int32_t CheckInP2(Call& c) { return UnsupportedWithInstance(c.p2); }

    template <int32_t Answer>
    static int32_t Fixed(Call&) { return Answer; }

    struct SelectorRoute {
        int32_t selector;
        Handler handler;
    };
    static constexpr SelectorRoute kRoutes[] = {
        {SEL_STARTUP, Startup},
        {SEL_SHUTDOWN, Fixed<RES_OK>},
        {SEL_CLOSE_FILE, CloseFile},
        {SEL_DISPOSE_INSTANCE, DisposeInstance},
        {SEL_DESCRIBE_FORMAT, Describe},
        {SEL_CHOOSE_PIXEL_FORMAT, ChoosePixelFormat},
        {SEL_FIXED_28, Fixed<RES_SEL28_ANSWER>},
        {SEL_FIXED_36, Fixed<RES_SEL36_ANSWER>},
        {SEL_GET_CLIP_INFO, GetClipInfo},
        {SEL_SETTINGS_DIALOG, SettingsDialog},
        {SEL_OPEN_FILE, OpenFile},
        {SEL_GET_FRAME_SIZE, GetFrameSize},
        {SEL_GET_SOURCE_FRAME, GetSourceFrame},
        {SEL_GET_TIMECODE, GetTimecode},
        {SEL_INSTANCE_CHECK_P1_46, CheckInP1},
        {SEL_INSTANCE_CHECK_P1_56, CheckInP1},
        {SEL_INSTANCE_CHECK_P1_59, CheckInP1},
        {SEL_INSTANCE_CHECK_P1_60, CheckInP1},
        {SEL_INSTANCE_CHECK_P2_58, CheckInP2},
        {SEL_INSTANCE_CHECK_P2_61, CheckInP2},
        {SEL_INSTANCE_CHECK_P2_62, CheckInP2},
        {SEL_INSTANCE_CHECK_P2_63, CheckInP2},
        {SEL_INSTANCE_CHECK_P2_64, CheckInP2},
        {SEL_INSTANCE_CHECK_P2_65, CheckInP2},
    };

    static int32_t Route(int32_t selector, void* stdParams, intptr_t p1, intptr_t p2, ModuleObject& module,
                         uintptr_t& context) {
        for (const SelectorRoute& r : kRoutes) {
            if (r.selector != selector) continue;
            Call call{stdParams, p1, p2, module, context};
            return r.handler(call);
        }
        return RES_UNSUPPORTED;
    }
};
