#pragma once
#include "ShotInput.h"

// Whether the images (and raw frames) of a clip or shot carry alpha: a
// clip's when its header gives alpha; a shot's when any of its frames on disk
// does, whatever --frames selects, so every part of one shot (a farm's
// chunks) converts to one kind of image.
bool OutputHasAlpha(const ShotInput& input, int threads);
