// The exporters' shared front end: the command line, loading a song into the channel table from
// a file prefix, a list of channel files, a PSG file or a song of an SBF bank, and assigning the
// loaded slots to the three tone channels and the noise channel that the writers know.
#pragma once

#include "psg_file.h"
#include "sbf_stream.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// An exporter, declared once and run by song_input_run.
struct song_input_tool {
    const char *banner;                       // printed first
    std::vector<const char *> usage = {};     // printed with fewer than two arguments
    std::vector<const char *> options = {};   // the tool's own option words besides "-sbfsong" and "-relative"
    // Called for each of the tool's options as it is met; false stops with code 1 (it printed why).
    std::function<bool(const std::string &option)> take_option = nullptr;
    // The tool's options that take the next argument as their value, and the call that takes it;
    // false stops with code 1 (it printed why).
    std::vector<const char *> value_options = {};
    std::function<bool(const std::string &option, const char *value)> take_value = nullptr;
    // Called after "SBF import %s...\n": the chip form to unpack a bank in, or false to stop
    // with code 1 (it printed why).
    std::function<bool(psg_chip &chip)> sbf_chip = nullptr;
    // The chip whose values PSG files hold; SN when unset.
    std::function<psg_chip()> psg_chip_mode = nullptr;
    // Whether a third tone channel outside slot 2 is worth a warning; always when unset.
    std::function<bool()> warn_tone3 = nullptr;
};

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

// Runs the front end: banner, usage, options, loading, channel assignment. nullopt when the
// song is loaded and assigned; otherwise the exit code the tool ends with (it printed why).
std::optional<int> song_input_run(const song_input_tool &tool, int argc, char **argv, song_input &in);

// Prints `announce` (a pattern taking the name) and creates or empties the output file for
// binary writing; "Can't open output file '%s'\n" and nullptr when it does not open. The file is
// noted for channel_tool_finish, which removes it when the tool fails.
std::FILE *song_input_open_output(const char *announce, const std::string &name);

// The loop row of the loaded song from its loop file, "Loop from row %d\n" printed; -1 for a song
// that does not loop. A row past the loaded rows is dropped with its message.
int song_input_loop_row(const song_input &in);
