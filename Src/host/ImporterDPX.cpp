/*
 * Connects the importer's selector methods to the functions that do the work, handing them the
 * instance's state. OpenFile fills the header in clip and DescribeClip works on the same clip,
 * which the later requests then read.
 */
#include "host/ImporterDPX.h"

#include "decode/PixelFormatChoice.h"
#include "decode/SourceFrame.h"
#include "formats/ClipDescription.h"
#include "formats/Timecode.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/ResultCodes.h"

int32_t ImporterDPX::OnGetClipInfo(void* clipInfoRecord) { return DescribeClip(clip, clipInfoRecord, hostParams); }

int32_t ImporterDPX::OnChoosePixelFormat(int32_t index, void* request) {
    return ChoosePixelFormat(clip, index, request, hostParams);
}

int32_t ImporterDPX::OnGetSourceVideo(ZRT::File* file, void* request) {
    // A block too small for a record is a damaged one: no frame from it.
    if (const void* prefs = hostrec::Get(request, hostrec::sourceframe::prefs);
        prefs && !hostsvc::BlockHolds(hostParams, prefs, kPrefsRecordSize))
        return RES_BAD_SETTINGS;
    return GetSourceFrame(
        FrameSource{clip, nimbraCreatorSuite, nimbraSuite, diskBufferSize, *workers.executor, workers.unpackData, sourceRowBytes},
        file, request);
}

// Needs only the header read by OpenFile, not a described clip.
int32_t ImporterDPX::OnGetTimecode(void* record) { return DescribeTimecode(clip.header, record); }
