/*
 * Turns an importer's numeric result into a short phrase for people, by looking it up in a fixed
 * table.
 */
#include "hostlib/ResultText.h"

#include "protocol/ResultCodes.h"

#include <algorithm>
#include <iterator>

namespace hostlib {
namespace {

// Pairs a result with a string literal, so the table needs no allocation and the text outlives any
// lookup.
struct Words {
    int32_t result;
    const char* text;
};

constexpr Words kWords[] = {
    {RES_OK, "ok"},
    {RES_UNSUPPORTED, "not supported"},
    {RES_BUFFER_FAILED, "the host could not make the frame"},
    {RES_NO_INSTANCE, "no importer instance"},
    {RES_UNSUPPORTED_DESCRIPTOR, "the image element is not RGB"},
    {RES_READ_FAILED, "reading the file failed (damaged or truncated)"},
    {RES_UNRECOGNISED_FILE, "not a DPX or Cineon file"},
    {RES_OPEN_FAILED, "the file cannot be opened"},
    {RES_UNSUPPORTED_IMAGE, "unsupported bit depth or image layout"},
    {RES_BAD_SETTINGS, "the stored settings are invalid"},
    {RES_OTHER_ERROR, "the importer failed"},
    {RES_CANCELLED, "cancelled"},
    {RES_NO_MORE_ENTRIES, "no more entries"},
};

} // namespace

// Searches from the top, so the first row would win if two shared a result. A number without a row
// gives "unknown answer" rather than an error.
std::string ResultText(int32_t result) {
    const auto it = std::find_if(std::begin(kWords), std::end(kWords), [&](const Words& w) { return w.result == result; });
    return it == std::end(kWords) ? "unknown answer" : it->text;
}

} // namespace hostlib
