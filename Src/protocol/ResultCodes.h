#pragma once
#include <cstdint>

// Answers of xImportEntry.
enum : int32_t {
    RES_OK = 0,
    RES_UNSUPPORTED = 3,
    RES_BUFFER_FAILED = 4,
    RES_NO_INSTANCE = 5,
    RES_UNSUPPORTED_DESCRIPTOR = 9,
    RES_READ_FAILED = 22,
    RES_UNRECOGNISED_FILE = 29,
    RES_UNSUPPORTED_WIDTH = 30,  // no longer answered: packed rows of any width decode
    RES_OPEN_FAILED = 31,
    RES_UNSUPPORTED_IMAGE = 35,
    RES_BAD_SETTINGS = 37,
    RES_OTHER_ERROR = 99,
    RES_SEL28_ANSWER = 100,
    RES_SEL36_ANSWER = 101,
    RES_CANCELLED = 300,
    RES_NO_MORE_ENTRIES = 301,
    RES_STARTUP_ANSWER = 400,
};
