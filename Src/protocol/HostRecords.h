/*
 * Describes the host's records and function tables as packed structs and turns the members that
 * code uses into typed offset constants. Those constants go to Get, Put and Bytes, which work on
 * the raw record address, so no struct pointer to host memory is needed. Host functions are
 * reached in steps: the standard parameters lead to the services, these to the memory and utility
 * tables, and the utility table to the suite functions. The assertions stop the build when an edit
 * moves a checked field.
 */
#pragma once
#include "protocol/HostRecord.h"

#include <cstddef>
#include <cstdint>

// Every record and table of the host protocol as a packed layout, checked
// below against the byte offsets of the host ABI, and the fields code reads
// and writes, one namespace per record. Reserved bytes belong to the host.
namespace hostrec {

// Host functions reached through the records.
using NewPtrFn = char* (*)(uint32_t size);
using DisposePtrFn = void (*)(char* block);
using GetPtrSizeFn = int32_t (*)(char* block);
using GetBasicSuiteFn = const void* (*)();
using AcquireSuiteFn = int32_t (*)(const char* name, int32_t version, const void** suite);
using ReleaseSuiteFn = int32_t (*)(const char* name, int32_t version);
using CreateFrameFn = int32_t (*)(void** outFrame, int32_t access, uint32_t layout, int32_t width, int32_t height,
                                  bool useFields, int32_t fieldNumber, int32_t parNumerator, int32_t parDenominator);
using DisposeFrameFn = int32_t (*)(void* frame);
using GetPixelsFn = int32_t (*)(void* frame, int32_t access, char** outPixels);
using GetBoundsFn = int32_t (*)(void* frame, int32_t* outLeftTopRightBottom);
using GetRowBytesFn = int32_t (*)(void* frame, int32_t* outRowBytes);

#pragma pack(push, 1)

// --- the host's services ----------------------------------------------------

struct StdParamsLayout {
    int32_t interfaceVersion;
    uint8_t reserved4[8];
    // Starts at 4 + 8 = 12, which is not a multiple of 8. Without the packing the compiler would
    // move this pointer to 16.
    const void* services;
};

// The two table pointers lie at 4 and at 4 + 8 + 16 = 28. The reserved bytes between them must
// keep their size, or utilityTable is read from the wrong place.
struct ServicesLayout {
    int32_t reserved0;
    const void* memoryTable;
    uint8_t reserved12[16];
    const void* utilityTable;
};

// The order of the entries is the contract: each is an 8-byte function pointer called through its
// offset, so a new member may only follow the known ones.
struct MemoryTableLayout {
    NewPtrFn newPtr;
    DisposePtrFn disposePtr;
    GetPtrSizeFn getPtrSize;
};

struct UtilityTableLayout {
    // Placeholders for seven entries that are not called from here by name. They take 7 * 8 = 56
    // bytes and so put getBasicSuite at offset 56.
    const void* entries0to6[7];
    GetBasicSuiteFn getBasicSuite;
};

// A suite is asked for by name and version, and its address comes back through the last argument
// of acquireSuite. releaseSuite takes the name and version again, not that address, so a caller
// has to keep both.
struct BasicSuiteLayout {
    AcquireSuiteFn acquireSuite;
    ReleaseSuiteFn releaseSuite;
};

// "Corvane Nimbra Creator 2 Suite", version 3.
struct CreatorSuiteLayout {
    // CreateFrameFn hands the new frame back through its first argument, and its int32_t result is
    // separate from the frame.
    CreateFrameFn createFrame;
};

// "Corvane Nimbra Suite", version 1.
struct FrameSuiteLayout {
    // Frames are passed to these functions as opaque void pointers. Pixels, bounds and row bytes
    // come back through the last argument, and outLeftTopRightBottom needs room for more than one
    // int32_t, in the order its name gives.
    DisposeFrameFn disposeFrame;
    GetPixelsFn getPixels;
    GetBoundsFn getBounds;
    GetRowBytesFn getRowBytes;
};

// --- request records, by selector --------------------------------------------

// Selector 0.
struct StartupLayout {
    // The two answers lie at 36 and at 36 + 4 + 12 = 52. The bytes before and between them are the
    // host's, so the record must not be cleared or copied as a whole.
    uint8_t reserved0[36];
    int32_t answer36;
    uint8_t reserved40[12];
    int32_t answer52;
};

// Selector 14.
struct FormatDescriptionLayout {
    uint32_t formatCode;
    uint32_t flags;
    uint8_t reserved8[4];
    // The texts follow each other without a gap: 12 + 256 = 268, 268 + 32 = 300 and 300 + 256 =
    // 556, the record's size. A text longer than its array would run into the next field, and
    // after extensions out of the record.
    char displayName[256];
    char shortName[32];
    char extensions[256];
};

// Selector 27.
struct PixelFormatLayout {
    void* instance;
    uint32_t layout;
    // Lies at 8 + 4 = 12, directly behind the 4-byte layout, where natural alignment would put it
    // at 16.
    const void* prefs;
};

// Selector 37.
struct ClipInfoLayout {
    uint8_t attribute0;
    uint8_t reserved1;
    // Starts at offset 2, after two single bytes, so width and height are both misaligned for an
    // int32_t.
    int32_t width;
    int32_t height;
    uint8_t reserved10[2];
    uint16_t attribute12;
    uint8_t reserved14[8];
    uint8_t attribute22;
    uint8_t reserved23[3];
    uint8_t attribute26;
    uint8_t reserved27[4];
    uint8_t attribute31;
    uint8_t reserved32[2];
    uint32_t aspectHorizontal;
    uint32_t aspectVertical;
    uint8_t reserved42[12];
    int32_t attribute54;
    // This gap carries the offset from 58 to 198, where the instance pointer starts. A new field
    // carved out of it has to shorten the array by its own size.
    uint8_t reserved58[140];
    void* instance;
    // Points to writable bytes, unlike the const prefs pointers of selectors 27 and 47.
    char* prefs;
};

// Selector 38.
struct SettingsDialogLayout {
    char* prefs;
    // Signed, while kPrefsRecordSize is unsigned. In a direct comparison a negative size would
    // convert to a very large one.
    int32_t prefsSize;
    uint8_t defaultsOnly;
    uint8_t reserved13[3];
};

// Selector 39.
struct FileOpenLayout {
    uint8_t reserved0[12];
    // The record holds only the address of the UTF-16 path, 8 bytes at offset 12, not the text
    // itself.
    const char16_t* path;
    uint8_t reserved20[16];
    // Lies at 12 + 8 + 16 = 36 here, not at the start of the record as in most other selectors.
    void* instance;
    uint8_t reserved44[4];
    int32_t accessMode;
};

// Selector 45.
struct FrameSizeLayout {
    void* instance;
    // Brings variant to 8 + 12 = 20. The three int32_t fields after it then end the record at 32.
    uint8_t reserved8[12];
    int32_t variant;  // not 0: a request the plug-in does not answer
    int32_t width;
    int32_t height;
};

// Selector 47, and the frame description it points to.
struct SourceFrameLayout {
    void* instance;
    uint8_t reserved8[12];
    // Address of a second record, laid out as FrameDescriptionLayout. Reading its layout takes two
    // steps: Get this pointer, then Get framedesc::layout from the address it holds.
    const void* frameDescription;
    uint8_t reserved28[8];
    // Holds the address of a frame pointer. A frame is handed over by writing through that
    // address, while a Put on this field would only replace the address in the record.
    void** frameOut;
    const void* prefs;
};

// Only the leading 12 bytes are described, as layout at offset 8 is the one value read from here.
struct FrameDescriptionLayout {
    uint8_t reserved0[8];
    uint32_t layout;
};

// Selector 52: two blocks of the same answer.
struct TimecodeBlockLayout {
    // 18 is not a multiple of 4, so rate would move to 20 without the packing. Packed, a block
    // takes 18 + 4 + 4 = 26 bytes.
    char text[18];
    int32_t rate;
    int32_t scale;
};

// The first block starts at 16 and the second at 16 + 26 = 42, which ends the record at 68. A
// change to the block's size therefore moves the whole second answer.
struct TimecodeLayout {
    void* instance;
    uint8_t reserved8[8];
    TimecodeBlockLayout block[2];
};

// Selectors 46, 56, 58 to 65: only the instance is read.
struct InstanceOnlyLayout {
    // One layout serves all these selectors because their instance pointer is at offset 0.
    void* instance;
};

#pragma pack(pop)

// The host ABI's offsets and sizes.
static_assert(sizeof(StdParamsLayout) == 20 && offsetof(StdParamsLayout, services) == 12);
// These figures count 8 bytes for a pointer, so a build with 4-byte pointers stops here.
static_assert(sizeof(ServicesLayout) == 36 && offsetof(ServicesLayout, memoryTable) == 4 &&
              offsetof(ServicesLayout, utilityTable) == 28);
// The function tables are checked by offset alone. A call needs only the position of its entry,
// not the length of the table.
static_assert(offsetof(MemoryTableLayout, newPtr) == 0 && offsetof(MemoryTableLayout, disposePtr) == 8 &&
              offsetof(MemoryTableLayout, getPtrSize) == 16);
static_assert(offsetof(UtilityTableLayout, getBasicSuite) == 56);
static_assert(offsetof(BasicSuiteLayout, acquireSuite) == 0 && offsetof(BasicSuiteLayout, releaseSuite) == 8);
static_assert(offsetof(CreatorSuiteLayout, createFrame) == 0);
static_assert(offsetof(FrameSuiteLayout, disposeFrame) == 0 && offsetof(FrameSuiteLayout, getPixels) == 8 &&
              offsetof(FrameSuiteLayout, getBounds) == 16 && offsetof(FrameSuiteLayout, getRowBytes) == 24);
static_assert(sizeof(StartupLayout) == 56 && offsetof(StartupLayout, answer36) == 36 &&
              offsetof(StartupLayout, answer52) == 52);
static_assert(sizeof(FormatDescriptionLayout) == 556 && offsetof(FormatDescriptionLayout, flags) == 4 &&
              offsetof(FormatDescriptionLayout, displayName) == 12 &&
              offsetof(FormatDescriptionLayout, shortName) == 268 &&
              offsetof(FormatDescriptionLayout, extensions) == 300);
static_assert(sizeof(PixelFormatLayout) == 20 && offsetof(PixelFormatLayout, layout) == 8 &&
              offsetof(PixelFormatLayout, prefs) == 12);
// The largest set of checks guards the record with the most gaps. A wrong reserved length shifts
// every field behind it, and the first checked field after the gap shows where.
static_assert(sizeof(ClipInfoLayout) == 214 && offsetof(ClipInfoLayout, width) == 2 &&
              offsetof(ClipInfoLayout, height) == 6 && offsetof(ClipInfoLayout, attribute12) == 12 &&
              offsetof(ClipInfoLayout, attribute22) == 22 && offsetof(ClipInfoLayout, attribute26) == 26 &&
              offsetof(ClipInfoLayout, attribute31) == 31 && offsetof(ClipInfoLayout, aspectHorizontal) == 34 &&
              offsetof(ClipInfoLayout, aspectVertical) == 38 && offsetof(ClipInfoLayout, attribute54) == 54 &&
              offsetof(ClipInfoLayout, instance) == 198 && offsetof(ClipInfoLayout, prefs) == 206);
static_assert(sizeof(SettingsDialogLayout) == 16 && offsetof(SettingsDialogLayout, prefsSize) == 8 &&
              offsetof(SettingsDialogLayout, defaultsOnly) == 12);
static_assert(sizeof(FileOpenLayout) == 52 && offsetof(FileOpenLayout, path) == 12 &&
              offsetof(FileOpenLayout, instance) == 36 && offsetof(FileOpenLayout, accessMode) == 48);
static_assert(sizeof(FrameSizeLayout) == 32 && offsetof(FrameSizeLayout, variant) == 20 &&
              offsetof(FrameSizeLayout, width) == 24 && offsetof(FrameSizeLayout, height) == 28);
static_assert(sizeof(SourceFrameLayout) == 52 && offsetof(SourceFrameLayout, frameDescription) == 20 &&
              offsetof(SourceFrameLayout, frameOut) == 36 && offsetof(SourceFrameLayout, prefs) == 44);
static_assert(sizeof(FrameDescriptionLayout) == 12 && offsetof(FrameDescriptionLayout, layout) == 8);
// Both blocks are checked field by field, which also proves the 26-byte distance between them: 34
// and 60 for rate, 38 and 64 for scale.
static_assert(sizeof(TimecodeLayout) == 68 && offsetof(TimecodeLayout, block[0].text) == 16 &&
              offsetof(TimecodeLayout, block[0].rate) == 34 && offsetof(TimecodeLayout, block[0].scale) == 38 &&
              offsetof(TimecodeLayout, block[1].text) == 42 && offsetof(TimecodeLayout, block[1].rate) == 60 &&
              offsetof(TimecodeLayout, block[1].scale) == 64);

// --- fields -------------------------------------------------------------------

namespace stdparams {
using L = StdParamsLayout;
// HOSTREC_FIELD takes its struct from the name L in scope, so each namespace sets its own L first.
// This lets several records have a field called instance, each with its own offset.
inline constexpr auto interfaceVersion = HOSTREC_FIELD(interfaceVersion);
inline constexpr auto services = HOSTREC_FIELD(services);
} // namespace stdparams

namespace services {
using L = ServicesLayout;
// Get with either field copies out a table's address, which is then the record argument for the
// fields of memory or utility.
inline constexpr auto memoryTable = HOSTREC_FIELD(memoryTable);
inline constexpr auto utilityTable = HOSTREC_FIELD(utilityTable);
} // namespace services

namespace memory {
using L = MemoryTableLayout;
// Get on these answers a typed function pointer, ready to call without a cast.
inline constexpr auto newPtr = HOSTREC_FIELD(newPtr);
inline constexpr auto disposePtr = HOSTREC_FIELD(disposePtr);
inline constexpr auto getPtrSize = HOSTREC_FIELD(getPtrSize);
} // namespace memory

namespace utility {
using L = UtilityTableLayout;
// The function behind this field returns the address that the basicsuite fields are read from.
inline constexpr auto getBasicSuite = HOSTREC_FIELD(getBasicSuite);
} // namespace utility

namespace basicsuite {
using L = BasicSuiteLayout;
// The suite address this function delivers is the record for the creatorsuite or framesuite
// fields, depending on the name asked for.
inline constexpr auto acquireSuite = HOSTREC_FIELD(acquireSuite);
inline constexpr auto releaseSuite = HOSTREC_FIELD(releaseSuite);
} // namespace basicsuite

namespace creatorsuite {
using L = CreatorSuiteLayout;
inline constexpr auto createFrame = HOSTREC_FIELD(createFrame);
// The access code the plug-in passes to CreateFrame and GetPixels.
inline constexpr int32_t kFrameAccess = 2;
} // namespace creatorsuite

namespace framesuite {
using L = FrameSuiteLayout;
inline constexpr auto disposeFrame = HOSTREC_FIELD(disposeFrame);
inline constexpr auto getPixels = HOSTREC_FIELD(getPixels);
inline constexpr auto getBounds = HOSTREC_FIELD(getBounds);
inline constexpr auto getRowBytes = HOSTREC_FIELD(getRowBytes);
} // namespace framesuite

namespace startup {
using L = StartupLayout;
// Put converts its value to the field's type first, so exactly four bytes are written whatever
// integer type the caller passes.
inline constexpr auto answer36 = HOSTREC_FIELD(answer36);
inline constexpr auto answer52 = HOSTREC_FIELD(answer52);
} // namespace startup

namespace formatdesc {
using L = FormatDescriptionLayout;
inline constexpr auto formatCode = HOSTREC_FIELD(formatCode);
inline constexpr auto flags = HOSTREC_FIELD(flags);
// The three text fields are arrays, which Get and Put refuse at compile time. Bytes gives their
// first byte but no length, so the writer has to keep to 256, 32 and 256 bytes itself.
inline constexpr auto displayName = HOSTREC_FIELD(displayName);
inline constexpr auto shortName = HOSTREC_FIELD(shortName);
inline constexpr auto extensions = HOSTREC_FIELD(extensions);
} // namespace formatdesc

namespace pixelformat {
using L = PixelFormatLayout;
inline constexpr auto instance = HOSTREC_FIELD(instance);
inline constexpr auto layout = HOSTREC_FIELD(layout);
inline constexpr auto prefs = HOSTREC_FIELD(prefs);
} // namespace pixelformat

namespace clipinfo {
using L = ClipInfoLayout;
// A one-byte field: Put changes this byte alone and leaves the reserved byte beside it as the host
// set it.
inline constexpr auto attribute0 = HOSTREC_FIELD(attribute0);
inline constexpr auto width = HOSTREC_FIELD(width);
inline constexpr auto height = HOSTREC_FIELD(height);
inline constexpr auto attribute12 = HOSTREC_FIELD(attribute12);
inline constexpr auto attribute22 = HOSTREC_FIELD(attribute22);
inline constexpr auto attribute26 = HOSTREC_FIELD(attribute26);
inline constexpr auto attribute31 = HOSTREC_FIELD(attribute31);
inline constexpr auto aspectHorizontal = HOSTREC_FIELD(aspectHorizontal);
inline constexpr auto aspectVertical = HOSTREC_FIELD(aspectVertical);
inline constexpr auto attribute54 = HOSTREC_FIELD(attribute54);
// Offset 198, so instanceonly::instance, which reads offset 0, would pick up the attribute and
// width bytes instead.
inline constexpr auto instance = HOSTREC_FIELD(instance);
inline constexpr auto prefs = HOSTREC_FIELD(prefs);
} // namespace clipinfo

namespace settingsdialog {
using L = SettingsDialogLayout;
// Get yields the address of the settings bytes. They are a separate block, whose length is given
// by prefsSize and not by this record.
inline constexpr auto prefs = HOSTREC_FIELD(prefs);
inline constexpr auto prefsSize = HOSTREC_FIELD(prefsSize);
inline constexpr auto defaultsOnly = HOSTREC_FIELD(defaultsOnly);
} // namespace settingsdialog

namespace fileopen {
using L = FileOpenLayout;
inline constexpr auto path = HOSTREC_FIELD(path);
// Offset 36. Reading this record through instanceonly would take reserved bytes for the pointer.
inline constexpr auto instance = HOSTREC_FIELD(instance);
inline constexpr auto accessMode = HOSTREC_FIELD(accessMode);
// The access mode of a host that only reads; any other value opens the
// file with other flags.
inline constexpr int32_t kAccessReadOnly = 1;
} // namespace fileopen

namespace framesize {
using L = FrameSizeLayout;
inline constexpr auto instance = HOSTREC_FIELD(instance);
// To be read before width and height are answered, since a value other than 0 marks a request that
// gets no answer.
inline constexpr auto variant = HOSTREC_FIELD(variant);
inline constexpr auto width = HOSTREC_FIELD(width);
inline constexpr auto height = HOSTREC_FIELD(height);
} // namespace framesize

namespace sourceframe {
using L = SourceFrameLayout;
inline constexpr auto instance = HOSTREC_FIELD(instance);
inline constexpr auto frameDescription = HOSTREC_FIELD(frameDescription);
// The type is void**, so Get answers the place where the frame pointer goes, not a frame.
inline constexpr auto frameOut = HOSTREC_FIELD(frameOut);
inline constexpr auto prefs = HOSTREC_FIELD(prefs);
} // namespace sourceframe

namespace framedesc {
using L = FrameDescriptionLayout;
// Belongs to the address held in sourceframe::frameDescription. Used on the selector 47 record
// itself, it would read reserved bytes at offset 8.
inline constexpr auto layout = HOSTREC_FIELD(layout);
} // namespace framedesc

namespace timecode {
using L = TimecodeLayout;
inline constexpr auto instance = HOSTREC_FIELD(instance);
// An 18-byte array reached through Bytes. The byte after it is the first of rate0, so a text that
// is too long damages the rate.
inline constexpr auto text0 = HOSTREC_FIELD(block[0].text);
inline constexpr auto rate0 = HOSTREC_FIELD(block[0].rate);
inline constexpr auto scale0 = HOSTREC_FIELD(block[0].scale);
// The same three fields 26 bytes further on. Both blocks carry the same answer, so a change to
// what goes into one has to be made for the other.
inline constexpr auto text1 = HOSTREC_FIELD(block[1].text);
inline constexpr auto rate1 = HOSTREC_FIELD(block[1].rate);
inline constexpr auto scale1 = HOSTREC_FIELD(block[1].scale);
} // namespace timecode

namespace instanceonly {
using L = InstanceOnlyLayout;
// Offset 0 also fits the records of selectors 27, 45, 47 and 52, but not those of 37 and 39, where
// the instance lies further in.
inline constexpr auto instance = HOSTREC_FIELD(instance);
} // namespace instanceonly

} // namespace hostrec
