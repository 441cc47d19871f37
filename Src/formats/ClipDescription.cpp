#include "formats/ClipFormat.h"
#include "formats/ClipSettings.h"
#include "host/HostRecord.h"
#include "host/ImporterDPX.h"
#include "host/ResultCodes.h"

namespace {

// Fields of the host's clip-information record.
void FillClipInfo(void* record, int32_t width, int32_t height) {
    hostrec::Put<uint8_t>(record, 0, 1);
    hostrec::Put<int32_t>(record, 2, width);
    hostrec::Put<int32_t>(record, 6, height);
    hostrec::Put<uint16_t>(record, 12, 24);
    hostrec::Put<uint8_t>(record, 22, 5);
    hostrec::Put<uint8_t>(record, 26, 0);
    hostrec::Put<uint8_t>(record, 31, 1);
    hostrec::Put<int32_t>(record, 54, 1);
}

} // namespace

int32_t ImporterDPX::OnGetClipInfo(void* clipInfoRecord) {
    const ClipFormat format = ExamineClipFormat(header);
    width = format.width;
    height = format.height;
    bitDepth = format.bitDepth;
    // Cineon data are never packed nor method B; a reopened instance must
    // not keep the flags of a DPX file it held before.
    packed = format.packed;
    methodB = format.methodB;
    if (format.aspectHorizontal) {
        hostrec::Put<uint32_t>(clipInfoRecord, 34, *format.aspectHorizontal);
        hostrec::Put<uint32_t>(clipInfoRecord, 38, format.aspectVertical);
    }

    // Frame requests judge the clip on its format alone: a refused settings
    // record is the host's to replace, not a reason to refuse the data.
    lastClipResult = format.result;

    const int32_t settings = PrepareClipSettings(clipInfoRecord, HostParams(), format.isDPX, bitDepth);
    if (settings != RES_OK) return settings;

    FillClipInfo(clipInfoRecord, width, height);
    return format.result;
}
