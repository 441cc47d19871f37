#pragma once
#include <string>

// An image already there counts as done only when it holds something: a
// zero-byte file is a run's leftover, to be written again.
bool HasImage(const std::string& path);
