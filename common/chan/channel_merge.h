// The frame of the tools that read several channel files in lockstep and rewrite some of them.
#pragma once

#include "channel_file.h"
#include "common/cli/tool_table.h"

#include <functional>
#include <vector>

// A tool that reads its first `channels` arguments as channel files, declared once and run by
// channel_merge_run. Channels are numbered from 0 in argument order.
struct channel_merge_tool {
    // Banner, usage (printed when fewer arguments than channels are given), backup word and row
    // cap; no options, so every argument is a channel file or what follows them.
    tool_table table;
    int channels;
    std::vector<int> renamed = {};  // channels renamed to their backup names, ascending
    std::vector<int> written = {};  // channels written back under their own names, ascending

    // Takes the argument after the channel files (nullptr when there is none) once every file is
    // open and before anything is read; false stops the tool with code 1 (it printed why).
    std::function<bool(const char *arg)> take_argument = nullptr;
    // The tool's per-row work and count lines, on one row table per channel.
    std::function<void(std::vector<channel_rows> &rows)> process = nullptr;
};

// Runs the frame: banner, usage ("--help" and "--version" answered), open and announce each file,
// lockstep read, close, back up, "Imported %d rows\n", process, write back, "** DONE **\n". After a
// failure every channel is back under its own name as it was. Returns the exit code.
int channel_merge_run(const channel_merge_tool &tool, int argc, char **argv);

// Whether a tone channel row sounds: tone word above 7 and volume not 0.
inline bool channel_row_sounds(int32_t tone, int32_t volume)
{
    return tone > 7 && volume != 0;
}
