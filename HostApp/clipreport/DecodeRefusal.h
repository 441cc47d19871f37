#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/importer/HeaderPeek.h"

#include <cstdint>
#include <optional>
#include <string>

// Why the importer does not decode a clip it opened, in the words every
// command gives: its answer's meaning and code, then, for a format it does
// not read, the header field that says so ("unsupported bit depth or image
// layout (code 35): element 1 encoding 1 (run-length)").
std::string DecodeRefusal(int32_t result, const std::optional<hostlib::importer::HeaderFacts>& header);
// The same for a session, its header read from the clip's file.
std::string DecodeRefusal(const hostlib::ClipSession& session);

// The header field alone, for an answer that refuses the format; empty when
// none stands out or the answer is another.
std::string RefusedField(int32_t result, const std::optional<hostlib::importer::HeaderFacts>& header);
