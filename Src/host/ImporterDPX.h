#pragma once
#include "decode/UnpackData.h"
#include "host/CvImportModule.h"
#include "orvcore/threads/AsyncExecutor.h"

#include <cstdint>

namespace ZRT { class File; }

// One open DPX or Cineon file. The host keeps the instance in its request
// records and hands it back with every request.
class ImporterDPX : public CvImportModule<ImporterDPX> {
public:
    static constexpr int kHeaderSize = 2048;

    ImporterDPX();
    ~ImporterDPX() override;
    ImporterDPX(const ImporterDPX&) = delete;
    ImporterDPX& operator=(const ImporterDPX&) = delete;

    // Selector 39 on this instance: opens the file at the request's path and
    // stores the file reference in *fileSlot (Src/host/OpenFile.cpp).
    int32_t OpenFile(void** fileSlot, void* request);
    // Selectors 8 and 9: closes the file in the slot, marks it all bits set.
    static int32_t CloseFile(void** fileSlot);

    // Selector 37 (Src/formats/ClipDescription.cpp).
    int32_t OnGetClipInfo(void* clipInfoRecord);
    // Selector 27 (Src/decode/PixelFormatChoice.cpp).
    int32_t OnChoosePixelFormat(int32_t index, void* request);
    // Selector 47 (Src/decode/SourceFrame.cpp).
    int32_t OnGetSourceVideo(ZRT::File* file, void* request);
    // Selector 52 (Src/formats/Timecode.cpp).
    int32_t OnGetTimecode(void* record);

    const void* HostParams() const { return hostParams; }

    // Fields, in the order the host protocol describes them.
    int32_t height = 0;
    int32_t width = 0;
    int32_t sourceRowBytes = 0;
    alignas(8) uint8_t header[kHeaderSize] = {};
    bool swapBytes = false;
    int32_t bitDepth = 0;
    bool packed = false;
    bool methodB = false;  // filled 10-bit words, codes in bits 0-29 (DPX packing 2)
    const void* nimbraCreatorSuite = nullptr;
    const void* nimbraSuite = nullptr;
    uint32_t diskBufferSize = 0;
    orvcore::threads::AsyncExecutorPtr executor;
    UnpackDataPtr unpackData;

    // The format answer (0, 9, 30 or 35) of the last clip description: 35
    // before any, so no frame is made of a clip that was never described.
    int32_t lastClipResult = 35;
};
