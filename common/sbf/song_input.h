// The exporters' shared front end: the command line, loading a song into the channel table from
// a file prefix, a list of channel files, a PSG file or a song of an SBF bank, and assigning the
// loaded slots to the three tone channels and the noise channel that the writers know.
#pragma once

#include "common/cli/tool_table.h"
#include "psg_file.h"
#include "sbf_stream.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Slots of the roles the writers know; -1 for a role without a slot.
struct song_roles {
    int tone[3] = {-1, -1, -1};
    int noise = -1;
};

// What the front end gives the writer.
struct song_input {
    channel_table table;  // every loaded slot holds row_count rows
    song_roles roles;
    int sbf_song = 0;     // "-sbfsong x", 0 by default
    sbf_ref_form ref_form = SBF_REF_ABSOLUTE;  // "-relative": back-references of a bank count from the field
    std::string output;   // the last argument
    // The song's tick rate, from the name of a song set's channel file (such as tune_ton00.50hz):
    // the first rate other than 60 Hz met while loading, with the file it came from; 60 and
    // empty when every rate found was 60 Hz or none was found.
    int rate = 60;
    std::string rate_name = {};
    // Where the song's loop point would be (song_loop.h): beside the song set of the first channel
    // file or prefix loaded, or beside a PSG file; empty for a bank's song.
    std::string loop_name = {};
};

// An exporter, declared once and run by song_input_run.
struct song_input_tool {
    // The exporter's table: banner, usage (printed with fewer than two arguments), and its options,
    // song_input_sbfsong and song_input_relative among them. An option's take gives TOOL_GO_ON, or
    // an exit code after printing why.
    tool_table table;
    // Called after "SBF import %s...\n": the chip form to unpack a bank in, or false to stop
    // with code 1 (it printed why).
    std::function<bool(psg_chip &chip)> sbf_chip = nullptr;
    // The chip whose values PSG files hold; SN when unset.
    std::function<psg_chip()> psg_chip_mode = nullptr;
    // Whether a third tone channel outside slot 2 is worth a warning; always when unset.
    std::function<bool()> warn_tone3 = nullptr;
};

// "-sbfsong x": the song of a bank to load into `in`; "\rInsufficient arguments for -sbfsong\n"
// when no input follows it, "\rArgument for -sbfsong must be numeric\n" when x is no number.
tool_option song_input_sbfsong(song_input &in);
// "-relative": a bank's back-references, as `in` reads them, count from their field.
tool_option song_input_relative(song_input &in);

// Runs the front end: the table's command line (banner, usage, "--help", "--version", options),
// loading, channel assignment. nullopt when the song is loaded and assigned; otherwise the exit
// code the tool ends with (it printed why).
std::optional<int> song_input_run(const song_input_tool &tool, int argc, char **argv, song_input &in);

// Prints `announce` (a pattern taking the name) and creates or empties the output file for
// binary writing; "Can't open output file '%s'\n" and nullptr when it does not open. The file is
// noted for channel_tool_finish, which removes it when the tool fails.
std::FILE *song_input_open_output(const char *announce, const std::string &name);

// The loop row of the loaded song from its loop file, "Loop from row %d\n" printed; -1 for a song
// that does not loop. A row past the loaded rows is dropped with its message.
int song_input_loop_row(const song_input &in);
