#pragma once
#include <cstdint>

// Transfer tables: one output level per code value, built once per frame from
// a clip's conversion settings.
//
// table, entries  the storage to fill, entries elements; nothing outside it is
//                 written. A frame's table has TableEntriesForDepth(bitDepth)
//                 entries so every code a sample can hold has one.
// lo, hi          input black and white code values (the record's uint16
//                 fields, widened).
// B, W            converted black and white levels: 0..255 scale for the
//                 byte table, 0..1 for the float table.
// maxCode         largest code value; shapes the curve (its end and the
//                 rolloff's end) even where it lies past the storage. Codes
//                 past maxCode that the storage holds repeat the entry at
//                 maxCode.
// gamma           gamma of the conversion.
// rolloff         highlight rolloff (the record's uint16, widened), in
//                 10-bit codes like the log curve's density step: both are
//                 scaled to maxCode, rolloff to whole codes (rounded, at
//                 least one), so every depth gives a 10-bit clip's picture.
// log             logarithmic (printing density) conversion on.
//
// Arguments outside the range clip description validates (crossed or equal
// points, gamma 0, NaN) still only write inside the table. Float entries are
// always finite: a level past the float range is kept as the largest float
// of its sign, a NaN as B; byte entries are whatever the rounding gives.

// Writes the entries [first, last) of the table (clipped to entries) exactly
// as a build of the whole table would, so a caller can share a 65536-entry
// build out over threads; [0, entries) builds all of it.
void BuildByteTransferTable(uint8_t* table, uint32_t entries, uint32_t first, uint32_t last, int32_t lo, float B,
                            int32_t hi, float W, uint32_t maxCode, float gamma, int32_t rolloff, bool log);

// The float table carries the curve on above hi (super-white levels).
void BuildFloatTransferTable(float* table, uint32_t entries, uint32_t first, uint32_t last, int32_t lo, float B,
                             int32_t hi, float W, uint32_t maxCode, float gamma, int32_t rolloff, bool log);

// Table size for a clip's bit depth: 2^bitDepth for depths 1 to 16 (1024 for
// 10-bit, 65536 for 16-bit), 0 for any other depth, which no kernel converts.
constexpr uint32_t TableEntriesForDepth(int32_t bitDepth) {
    return bitDepth >= 1 && bitDepth <= 16 ? uint32_t{1} << bitDepth : 0;
}

// The byte table's store: round by adding 0.5, convert as a saturating 32-bit
// integer conversion (NaN gives 0), keep the low 8 bits.
uint8_t StoreByteLevel(float v);
