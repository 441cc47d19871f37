/*
 * Passes one settings record and a cancelled flag through a reference-counted object. SetPrefs
 * loads a record and clears the flag, GetPrefs copies the record out, and SetCancelled raises the
 * flag but leaves the record as it was. The release of the last reference deletes the object.
 */
#include "prefs/ImporterDPXPrefsDialogDataExchange.h"

#include <cstring>

namespace {

// Records are copied as eight 32-bit words, whatever their field values.
void CopyRecord(ImporterDPXPrefsRec& to, const ImporterDPXPrefsRec& from) {
    std::memcpy(&to, &from, sizeof(ImporterDPXPrefsRec));
}

} // namespace

ImporterDPXPrefsDialogDataExchange::Ptr ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange() {
    return Ptr(new ImporterDPXPrefsDialogDataExchange);
}

void ImporterDPXPrefsDialogDataExchange::AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void ImporterDPXPrefsDialogDataExchange::Release() {
    // fetch_sub answers the count before the decrement, so 1 means the last owner has let go. The
    // acquire-release order makes the other owners' writes visible before the delete.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t ImporterDPXPrefsDialogDataExchange::QueryInterface(const ZRT::ZRTIID& id, void** out) {
    const int32_t result = QueryInterfaceNoAddRef(id, out);
    // Both identifiers answer this object.
    if (result >= 0) AddRef();
    return result;
}

int32_t ImporterDPXPrefsDialogDataExchange::QueryInterfaceNoAddRef(const ZRT::ZRTIID& id, void** out) {
    // The interface and the base share the object's start.
    if (id == IID_ImporterDPXPrefsDialogDataExchange) {
        *out = static_cast<IImporterDPXPrefsDialogDataExchange*>(this);
        return 0;
    }
    *out = nullptr;
    // An identifier that matches neither test leaves out null and gets the error code, so
    // QueryInterface adds no reference for it.
    if (id == ZRT::IID_ZRTUnknown) {
        *out = static_cast<ZRT::ZRTUnknown*>(this);
        return 0;
    }
    return ZRT::kZRTNoInterface;
}

void ImporterDPXPrefsDialogDataExchange::SetPrefs(const ImporterDPXPrefsRec& prefs) {
    CopyRecord(prefs_, prefs);
    cancelled_ = 0;
}

void ImporterDPXPrefsDialogDataExchange::GetPrefs(ImporterDPXPrefsRec& prefs) { CopyRecord(prefs, prefs_); }

void ImporterDPXPrefsDialogDataExchange::SetCancelled() { cancelled_ = 1; }

ImporterDPXPrefsDialogDataExchange::Ptr& ImporterDPXPrefsDialogDataExchange::GetSelf(Ptr& out) {
    out = Ptr(this);
    return out;
}
