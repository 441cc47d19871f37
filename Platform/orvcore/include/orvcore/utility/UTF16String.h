#pragma once
// The host string is orvbase's, below ZRTFoundation, which needs it too; this
// path serves code written against orvcore.
#include "orvbase/UTF16String.h"
