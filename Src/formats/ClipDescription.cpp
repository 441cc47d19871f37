#include "formats/ClipDescription.h"

#include "formats/ClipFormat.h"
#include "formats/ClipSettings.h"
#include "protocol/HostRecords.h"
#include "protocol/ResultCodes.h"

namespace {

// Fields of the host's clip-information record.
void FillClipInfo(void* record, int32_t width, int32_t height) {
    using namespace hostrec::clipinfo;
    hostrec::Put(record, attribute0, 1);
    hostrec::Put(record, hostrec::clipinfo::width, width);
    hostrec::Put(record, hostrec::clipinfo::height, height);
    hostrec::Put(record, attribute12, 24);
    hostrec::Put(record, attribute22, 5);
    hostrec::Put(record, attribute26, 0);
    hostrec::Put(record, attribute31, 1);
    hostrec::Put(record, attribute54, 1);
}

} // namespace

int32_t DescribeClip(ClipFacts& clip, void* clipInfoRecord, const void* stdParams) {
    // Every fact of a file this instance held before is replaced at once.
    clip.format = ExamineClipFormat(clip.header, clip.fileSize);
    const ClipFormat& format = clip.format;
    if (format.aspectHorizontal) {
        hostrec::Put(clipInfoRecord, hostrec::clipinfo::aspectHorizontal, *format.aspectHorizontal);
        hostrec::Put(clipInfoRecord, hostrec::clipinfo::aspectVertical, format.aspectVertical);
    }

    // Frame requests judge the clip on its format alone: a refused settings
    // record is the host's to replace, not a reason to refuse the data.
    clip.formatResult = format.result;

    const int32_t settings = PrepareClipSettings(clipInfoRecord, stdParams, format.isDPX, format.BitDepth());
    if (settings != RES_OK) return settings;

    FillClipInfo(clipInfoRecord, format.width, format.height);
    return format.result;
}
