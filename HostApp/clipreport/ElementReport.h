#pragma once
#include "Json.h"
#include "hostlib/importer/HeaderPeek.h"

#include <string>

// What `info` tells of a clip's image elements, read from its header: the
// picture's descriptor, packing and alpha, and every element.
void PrintElementLines(const hostlib::importer::HeaderFacts& h);
// The keys descriptor, packing, alpha and elements.
void PutElementFields(Json& json, const hostlib::importer::HeaderFacts& h);
// The matrix and range a YCbCr element is converted with ("Rec. 709, video
// range"); empty for an element of another kind, or one not read as YCbCr.
std::string YCbCrConversion(const hostlib::importer::ImageElement& element);
// The header field of the picture that lies outside what the importer reads
// ("element 1 encoding 1 (run-length)"); empty when none stands out.
std::string UnreadField(const hostlib::importer::HeaderFacts& h);
