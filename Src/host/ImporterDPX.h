#pragma once
#include "decode/FrameWorkers.h"
#include "formats/ClipFacts.h"
#include "host/CvImportModule.h"

#include <cstdint>

namespace ZRT { class File; }

// One open DPX or Cineon file. The host keeps the instance in its request
// records and hands it back with every request. The selector bodies live
// with their folders and take what they use; the members forward to them.
class ImporterDPX : public CvImportModule<ImporterDPX> {
public:
    static constexpr int kHeaderSize = ClipFacts::kHeaderSize;

    ImporterDPX() = default;
    ImporterDPX(const ImporterDPX&) = delete;
    ImporterDPX& operator=(const ImporterDPX&) = delete;

    // Selector 39 on this instance: opens the file at the request's path and
    // stores the file reference in *fileSlot (Src/host/OpenFile.cpp).
    int32_t OpenFile(void** fileSlot, void* request);
    // Selectors 8 and 9: closes the file in the slot, marks it all bits set.
    static int32_t CloseFile(void** fileSlot);

    // Selector 37 (formats/ClipDescription.h).
    int32_t OnGetClipInfo(void* clipInfoRecord);
    // Selector 27 (decode/PixelFormatChoice.h).
    int32_t OnChoosePixelFormat(int32_t index, void* request);
    // Selector 47 (decode/SourceFrame.h).
    int32_t OnGetSourceVideo(ZRT::File* file, void* request);
    // Selector 52 (formats/Timecode.h).
    int32_t OnGetTimecode(void* record);

    // What clip description learnt; selector 45 answers its size.
    const ClipFacts& Clip() const { return clip; }

private:
    // The header, its byte order and what clip description learnt.
    ClipFacts clip;
    int32_t sourceRowBytes = 0;
    const void* nimbraCreatorSuite = nullptr;
    const void* nimbraSuite = nullptr;
    uint32_t diskBufferSize = 0;
    FrameWorkers workers;
};
