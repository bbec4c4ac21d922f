// Period ranges of the target chips, and the chip option of the tools that need one target chip.
#pragma once

#include "common/cli/tool_table.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The options "-SN", "-AY" and "-SID" of a tool that needs one target chip, for its table; each
// stores its range in *chosen as it is met. A different chip after another prints "Specify only one
// chip type\n" and stops the tool with code 1; repeating a chip is accepted.
std::vector<tool_option> chip_range_options(const chip_range **chosen);

// Whether a chip was chosen; prints "Must specify -SN, -AY or -SID for target range.\n" when not.
bool chip_range_chosen(const chip_range *chosen);
