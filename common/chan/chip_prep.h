// The frame of the chip preparation tools, which fold three or four channel files into one PSG
// file: banner and usage, the slot arguments ("-" for a blank slot), the lockstep read, the tool's
// mapping, and writing the PSG file. The input channel files are only read.
#pragma once

#include "channel_file.h"
#include "common/cli/tool_table.h"

#include <functional>
#include <vector>

// Prints a tool's line for slot `slot` once it is opened; `name` is "-" for a blank slot.
using chip_prep_announce = std::function<void(int slot, const char *name)>;

// A chip preparation tool, declared once and run by chip_prep_run.
struct chip_prep_tool {
    // Banner, usage (printed when an argument is missing) and the row cap of the lockstep read; the
    // tools take no options.
    const tool_table &table;
    int channels;  // channel arguments before the output name: 3 or 4
    chip_prep_announce announce;
    // Maps the slots (all of `rows` rows) to chip values in place and prints the counts. Afterwards
    // `slots` holds the four (tone, volume) column pairs of the PSG file, in column order.
    std::function<void(std::vector<channel_rows> &slots, int rows)> process;
};

// Runs the frame: banner; "--help" and "--version"; usage and code 1 with too few arguments; each
// slot opened and announced in order ("Failed to open file '%s' for channel %d, code %d\n" and code 1),
// every argument taken as it stands; the lockstep read at the table's row cap, blank slots giving
// tone word 1 and volume 0; "Imported %d rows\n"; the
// tool's mapping; the PSG file ("Failed to open output file '%s', err %d\n" or
// "Failed to write output file '%s', err %d\n" and code 1, leaving no PSG file of this run);
// the loop file of the slots' song copied beside the PSG file ("<output>.loop", see song_loop.h);
// "** DONE **\n". Returns the exit code.
int chip_prep_run(const chip_prep_tool &tool, int argc, char **argv);

// The tone-and-noise tools' lines: "Channel %d (%s) free\n" or "Opened %s channel %d: %s\n",
// slots 0 to 2 being "tone" and slot 3 "noise".
void chip_prep_announce_tone_noise(int slot, const char *name);

// Mute hold: each row from 1 on whose volume is 0 takes the tone word of the row before, so a
// silent channel keeps its last note. Returns the number of rows whose tone word changed.
int chip_prep_mute_hold(channel_rows &slot, int rows);
