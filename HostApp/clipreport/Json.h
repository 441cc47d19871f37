#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// importhost's --json documents: objects keep their keys in the order they
// are put in, and print on one line.
using Json = nlohmann::ordered_json;

// Text for a JSON string: valid UTF-8 as it is; otherwise each byte that
// starts no valid UTF-8 sequence becomes U+FFFD, so the document stays JSON.
std::string JsonText(std::string_view text);

// A file or shot name under key, as text; a name that is not valid UTF-8
// (Latin-1 names from old scanners) also gets key + "Bytes", the name
// percent-encoded, so a script can open the very file.
void PutName(Json& object, const std::string& key, const std::string& name);

// The document on one line.
std::string JsonLine(const Json& document);
