#include "hostlib/ResultText.h"

#include "protocol/ResultCodes.h"

namespace hostlib {

std::string ResultText(int32_t result) {
    switch (result) {
    case RES_OK: return "ok";
    case RES_UNSUPPORTED: return "not supported";
    case RES_BUFFER_FAILED: return "the host could not make the frame";
    case RES_NO_INSTANCE: return "no importer instance";
    case RES_UNSUPPORTED_DESCRIPTOR: return "the image element is not RGB";
    case RES_READ_FAILED: return "reading the file failed (damaged or truncated)";
    case RES_UNRECOGNISED_FILE: return "not a DPX or Cineon file";
    case RES_UNSUPPORTED_WIDTH: return "packed 10-bit data whose width is not a multiple of 16";
    case RES_OPEN_FAILED: return "the file cannot be opened";
    case RES_UNSUPPORTED_IMAGE: return "unsupported bit depth or image layout";
    case RES_BAD_SETTINGS: return "the stored settings are invalid";
    case RES_OTHER_ERROR: return "the importer failed";
    case RES_CANCELLED: return "cancelled";
    case RES_NO_MORE_ENTRIES: return "no more entries";
    default: return "unknown answer";
    }
}

} // namespace hostlib
