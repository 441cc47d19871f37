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
    const ClipFormat format = ExamineClipFormat(clip.header, clip.fileSize);
    clip.width = format.width;
    clip.height = format.height;
    clip.bitDepth = format.bitDepth;
    // Cineon data are never packed nor method B; a reopened instance must
    // not keep the flags of a DPX file it held before.
    clip.packed = format.packed;
    clip.methodB = format.methodB;
    clip.picture = format.picture;
    clip.element = format.element;
    clip.generic = format.generic;
    clip.alphaElement = format.alphaElement;
    clip.rows = format.rows;
    clip.alphaRows = format.alphaRows;
    if (format.aspectHorizontal) {
        hostrec::Put(clipInfoRecord, hostrec::clipinfo::aspectHorizontal, *format.aspectHorizontal);
        hostrec::Put(clipInfoRecord, hostrec::clipinfo::aspectVertical, format.aspectVertical);
    }

    // Frame requests judge the clip on its format alone: a refused settings
    // record is the host's to replace, not a reason to refuse the data.
    clip.formatResult = format.result;

    const int32_t settings = PrepareClipSettings(clipInfoRecord, stdParams, format.isDPX, clip.bitDepth);
    if (settings != RES_OK) return settings;

    FillClipInfo(clipInfoRecord, clip.width, clip.height);
    return format.result;
}
