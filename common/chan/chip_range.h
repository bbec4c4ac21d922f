// Period ranges of the target chips, and the chip option of the tools that need one target chip.
#pragma once

#include "channel_tool.h"

#include <cstdint>
#include <string>

// Lowest and highest period a chip can play, in tone-word period units (a larger period is a lower note).
struct chip_range {
    const char *option;  // the command-line word that selects the chip
    int32_t lowest;
    int32_t highest;
};

// SN76489 1-1023 (10-bit period), AY-3-8910 1-4095 (12-bit period), SID 29-4095
// (below 29 the SID's 16-bit frequency register overflows).
extern const chip_range chip_ranges[3];

// The range selected by an option word; nullptr when the word names no chip.
const chip_range *chip_range_find(const std::string &option);

// Gives a single-channel tool the options "-SN", "-AY" and "-SID", one of them required.
// A different chip after another prints "Specify only one chip type\n"; none prints
// "Must specify -SN, -AY or -SID for target range.\n"; both stop the tool with code 1.
// The chosen range is stored in *chosen as the options are read.
void chip_range_options(channel_tool &tool, const chip_range **chosen);
