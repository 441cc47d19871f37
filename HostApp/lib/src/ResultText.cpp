#include "hostlib/ResultText.h"

namespace hostlib {

std::string ResultText(int32_t result) {
    switch (result) {
    case 0: return "ok";
    case 3: return "not supported";
    case 4: return "the host could not make the frame";
    case 5: return "no importer instance";
    case 9: return "the image element is not RGB";
    case 22: return "reading the file failed (damaged or truncated)";
    case 29: return "not a DPX or Cineon file";
    case 30: return "packed 10-bit data whose width is not a multiple of 16";
    case 31: return "the file cannot be opened";
    case 35: return "unsupported bit depth or image layout";
    case 37: return "the stored settings are invalid";
    case 99: return "the importer failed";
    case 300: return "cancelled";
    case 301: return "no more entries";
    default: return "unknown answer";
    }
}

} // namespace hostlib
