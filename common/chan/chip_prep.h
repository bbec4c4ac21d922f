// The shared steps of the chip preparation tools, which fold three or four channel files into one
// PSG file: opening the slot arguments ("-" for a blank slot), the lockstep read, the mute hold and
// writing the PSG file. The input channel files are only read.
#pragma once

#include "channel_file.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Prints the banner, then the usage lines when fewer than `needed` arguments follow the program name.
// False when the usage was printed: the tool then exits with code 1.
bool chip_prep_start(const char *banner, const std::vector<const char *> &usage, int argc, int needed);

// Prints a tool's line for slot `slot`; `name` is "-" for a blank slot.
using chip_prep_announce = std::function<void(int slot, const char *name)>;

// The tone-and-noise tools' lines: "Channel %d (%s) free\n" or "Opened %s channel %d: %s\n",
// slots 0 to 2 being "tone" and slot 3 "noise".
void chip_prep_announce_tone_noise(int slot, const char *name);

// Opens `count` slot arguments in order and announces each; reads the opened ones in lockstep at
// the 431996-row cap (blank slots give tone word 1 and volume 0), closes them and prints
// "Imported %d rows\n". False, with every file closed, after a slot that does not open
// ("Failed to open file '%s' for channel %d, code %d\n").
bool chip_prep_load(char **names, int count, const chip_prep_announce &announce, std::vector<channel_rows> &slots);

// Mute hold: each row from 1 on whose volume is 0 takes the tone word of the row before, so a
// silent channel keeps its last note. Returns the number of rows whose tone word changed.
int chip_prep_mute_hold(channel_rows &slot, int rows);

// Creates or empties the PSG file and writes the rows of four column pairs of `rows` rows.
// False after "Failed to open output file '%s', err %d\n" or "Failed to write output file '%s', err %d\n".
bool chip_prep_write(const std::string &name, const std::array<const channel_rows *, 4> &pairs, int rows);
