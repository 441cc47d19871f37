#pragma once
#include "prefs/ImporterDPXPrefsRec.h"
#include "ZRTFoundation/ZRTUnknown.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>

// {2E84DF12-E143-45AB-9618-EB7E3C307B38}
inline constexpr ZRT::ZRTIID IID_ImporterDPXPrefsDialogDataExchange = {
    0x2E84DF12, 0xE143, 0x45AB, {0x96, 0x18, 0xEB, 0x7E, 0x3C, 0x30, 0x7B, 0x38}};

// What the settings dialog sees of the exchange: the record to edit, and the
// way to hand back an edited record or a cancel.
class IImporterDPXPrefsDialogDataExchange : public ZRT::ZRTUnknown {
public:
    virtual void SetPrefs(const ImporterDPXPrefsRec& prefs) = 0;
    virtual void GetPrefs(ImporterDPXPrefsRec& prefs) = 0;
    virtual void SetCancelled() = 0;
};

// Carries one clip's record and the cancelled flag between the settings
// selector and the dialog. The selector and the dialog never use it at the
// same time, so only the reference count is atomic.
class ImporterDPXPrefsDialogDataExchange final : public IImporterDPXPrefsDialogDataExchange {
public:
    using Ptr = boost::intrusive_ptr<ImporterDPXPrefsDialogDataExchange>;

    // A new object holding one reference, the caller's. Its record and flag
    // are set by the first SetPrefs.
    static Ptr CreatePrefsDataExchange();

    void AddRef() override;
    void Release() override;
    ~ImporterDPXPrefsDialogDataExchange() override = default;
    int32_t QueryInterface(const ZRT::ZRTIID& id, void** out) override;
    int32_t QueryInterfaceNoAddRef(const ZRT::ZRTIID& id, void** out) override;
    void SetPrefs(const ImporterDPXPrefsRec& prefs) override;
    void GetPrefs(ImporterDPXPrefsRec& prefs) override;
    void SetCancelled() override;
    // Stores this object in out with one new reference; answers out.
    virtual Ptr& GetSelf(Ptr& out);

    bool IsCancelled() const { return cancelled_ != 0; }
    // The current number of owners, for diagnostics.
    int32_t UseCount() const { return refCount_.load(std::memory_order_relaxed); }

private:
    ImporterDPXPrefsDialogDataExchange() = default;

    std::atomic<int32_t> refCount_{0};
    ImporterDPXPrefsRec prefs_ = kDefaultPrefs;
    uint8_t cancelled_ = 0;
};
