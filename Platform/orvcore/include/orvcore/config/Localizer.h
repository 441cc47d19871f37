#pragma once
#include "orvbase/UTF16String.h"

#include <map>
#include <string>

namespace orvcore::config {

// Turns localisation keys ("$$$/path=Default text") into display text: the
// host's translation of the path, or the default text after "=". A text that
// is not a key is answered as it stands.
class Localizer {
public:
    static Localizer& Get();
    virtual ~Localizer();
    virtual utility::UTF16String Lookup(const char* key) const;
};

// Host-side setting: translations by key path (the key up to "="), as UTF-8.
// Replaces any table installed before; an empty table restores the defaults.
void SetTranslationTable(std::map<std::string, std::string> table);

} // namespace orvcore::config
