// Script text -> the layout-script parser and the dialog builder. A
// malformed script must raise the parse error and nothing else.
#include "orvysel/YselBuilder.h"
#include "orvysel/YselScript.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    try {
        const orvysel::YselLayout layout = orvysel::ParseYselLayout(script);
        orvysel::BuildYselDialog(layout);
    } catch (const orvysel::YselParseError&) {
    }
    return 0;
}
