#pragma once

#include <string>

#include "platform/video.h"

// The characters of one row of `video` (rows from 1), trailing blanks kept.
std::string RowText(const VideoMemory& video, int row);
