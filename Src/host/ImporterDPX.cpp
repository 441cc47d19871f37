#include "host/ImporterDPX.h"

#include "decode/PixelFormatChoice.h"
#include "decode/SourceFrame.h"
#include "formats/ClipDescription.h"
#include "formats/Timecode.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/ResultCodes.h"

#include <boost/make_shared.hpp>

ImporterDPX::ImporterDPX()
    : executor(orvcore::threads::CreateCPUBoundExecutor()), unpackData(boost::make_shared<UnpackData>()) {}

// The queue goes first and the executor last: releasing the executor waits
// for its queued tasks, so no task runs plug-in code once this returns.
ImporterDPX::~ImporterDPX() {
    unpackData.reset();
    executor.reset();
}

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
        FrameSource{clip, nimbraCreatorSuite, nimbraSuite, diskBufferSize, *executor, unpackData, sourceRowBytes},
        file, request);
}

int32_t ImporterDPX::OnGetTimecode(void* record) { return DescribeTimecode(clip.header, record); }
