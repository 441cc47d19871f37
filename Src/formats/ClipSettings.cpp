#include "formats/ClipSettings.h"

#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/ResultCodes.h"
#include "orvendian/ByteOrder.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cmath>
#include <cstring>

namespace {

char* NewZeroedBlock(const void* stdParams) {
    const hostrec::NewPtrFn newPtr = hostsvc::NewPtr(stdParams);
    if (!newPtr) return nullptr;
    char* block = newPtr(kPrefsRecordSize);
    // The range completion reads zero bytes as "not set"; do not rely on the
    // host having cleared the block.
    if (block) std::memset(block, 0, kPrefsRecordSize);
    return block;
}

// Range completion of a record whose clip range is not set yet.
void Complete(ImporterDPXPrefsRec& rec, uint32_t maxCode) {
    if (rec.maxCodeValue != 0) return;
    rec.maxCodeValue = maxCode;
    rec.inputWhitePoint = static_cast<uint16_t>(maxCode & 0xFFFFu);
}

int32_t CreateRecord(void* clipInfoRecord, const void* stdParams, bool isDPX, uint32_t maxCode) {
    char* block = NewZeroedBlock(stdParams);
    if (!block) return RES_OTHER_ERROR;
    ImporterDPXPrefsRec rec = kDefaultPrefs;
    rec.fileFormat = isDPX ? kFileFormatDPX : kFileFormatCineon;
    Complete(rec, maxCode);
    std::memcpy(block, &rec, sizeof rec);
    hostrec::Put(clipInfoRecord, hostrec::clipinfo::prefs, block);
    return RES_OK;
}

} // namespace

int32_t PrepareClipSettings(void* clipInfoRecord, const void* stdParams, bool isDPX,
                            int32_t bitDepth) {
    const uint32_t maxCode = MaxCodeValueForDepth(bitDepth);
    char* block = hostrec::Get(clipInfoRecord, hostrec::clipinfo::prefs);
    if (!block) return CreateRecord(clipInfoRecord, stdParams, isDPX, maxCode);

    // The block's size first: no field is read from a block too small for it.
    const hostrec::GetPtrSizeFn getPtrSize = hostsvc::GetPtrSize(stdParams);
    if (!getPtrSize) return RES_OTHER_ERROR;
    const int32_t size = getPtrSize(block);
    if (size < static_cast<int32_t>(sizeof(int32_t))) return RES_BAD_SETTINGS;

    const auto version = static_cast<int32_t>(orvendian::LoadNative32(block));
    const auto full = static_cast<int32_t>(kPrefsRecordSize);
    if (version == kPrefsVersion) {
        if (size != full) return RES_BAD_SETTINGS;
    } else if (version == 1 || version == 2) {
        // A full-size block of an old version is one this importer moved
        // earlier; it keeps its version, so it must stay readable.
        if (size > full) return RES_BAD_SETTINGS;
        if (size < full) {
            char* moved = NewZeroedBlock(stdParams);
            if (!moved) return RES_OTHER_ERROR;
            std::memcpy(moved, block, static_cast<std::size_t>(size));
            hostrec::Put(clipInfoRecord, hostrec::clipinfo::prefs, moved);
            block = moved;
        }
    } else {
        return RES_BAD_SETTINGS;
    }

    ImporterDPXPrefsRec rec;
    std::memcpy(&rec, block, sizeof rec);
    const auto m = static_cast<int32_t>(maxCode);
    if (int32_t{rec.inputBlackPoint} > m || int32_t{rec.inputWhitePoint} > m) return RES_BAD_SETTINGS;
    // The curve raises to 1 / gamma: anything but a positive number gives no picture.
    if (!(rec.gamma > 0.0f) || !std::isfinite(rec.gamma)) return RES_BAD_SETTINGS;
    if (rec.maxCodeValue == 0) {
        Complete(rec, maxCode);
        std::memcpy(block, &rec, sizeof rec);
    }
    return RES_OK;
}
