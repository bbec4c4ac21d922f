// Song sets: every channel file of one song, found from the name of any one of them,
// and the command-line frame of the tools that work on a whole song.
#pragma once

#include "channel_file.h"

#include <functional>
#include <string>
#include <vector>

// Channels a set may hold; rumbler loads one fewer to keep a place for the channel it adds.
constexpr int SONG_MAX_CHANNELS = 99;
// Channel numbers run from 0 to 99 for each kind.
constexpr int SONG_CHANNEL_NUMBERS = 100;

// One channel of a song set.
struct song_channel {
    bool noise = false;  // a noise channel ("noi"); a tone channel ("ton") otherwise
    int number = 0;
    std::string name = {};  // its file name
    channel_rows rows = {};
    bool added = false;  // made by the tool, announced with "Writing NEW: %s\n"
};

// A whole song in memory.
struct song_set {
    std::string prefix;  // everything up to and including the last underscore of the name
    int rate = 0;
    std::vector<song_channel> channels;  // tone channels by number, then noise channels by number
    int row_count = 0;                   // every channel holds this many rows
};

// How a channel file name parsed.
enum class song_name_status { ok, no_underscore, no_match, illegal };

// The song prefix and rate taken from one channel file name.
struct song_name {
    song_name_status status = song_name_status::ok;
    std::string prefix;
    int rate = 0;
};

// Parses the first 1023 characters of a channel file name: the text from the last underscore
// must scan as "_%*c%*c%*c%d.%dhz" (the channel kind and "hz" are not checked), and the prefix
// must not hold "%". The status tells which step failed.
song_name song_name_parse(const std::string &name);

// The file name of one channel: prefix, "ton" or "noi", the number as "%02d", ".", rate, "hz".
std::string song_channel_name(const std::string &prefix, bool noise, int number, int rate);

// How a set is loaded.
struct song_load_options {
    bool noise = true;  // also load the noise channels
    int channel_limit = SONG_MAX_CHANNELS;
    bool verbose = true;
    // Prints the line for an opened channel when verbose; "Opened channel %d: %s\n" when unset.
    std::function<void(const song_channel &)> print_opened = nullptr;
    // Called for each channel once its row count has passed the check, before the channel limit.
    std::function<void(const song_channel &)> checked = nullptr;
};

// How a load ended.
enum class song_load_status { ok, inconsistent, too_many, none_found };

// What the loading found.
struct song_load_result {
    song_load_status status = song_load_status::ok;
    int previous_rows = 0;  // inconsistent: the row count of the channel before
    int rows = 0;           // inconsistent: the row count of the channel that differs
    song_set set;           // ok: the whole set, every channel padded to the set's row count
};

// Discovers and reads every channel of the song that opens (tone channels 0-99, then noise
// channels 0-99), printing the per-channel lines, and stops at the first error. Channels without
// rows are accepted while every channel before them is empty too.
song_load_result song_set_read(const std::string &prefix, int rate, const song_load_options &options);

// The frame's steps. Each prints its message and ends the tool on failure; none returns an error.

// Ends the tool with the exit code; after a failure first puts every channel renamed in this run back
// under its own name and removes what was written (see channel_tool_finish).
[[noreturn]] void song_tool_exit(int code);
// Prints the message of a failed name parse and ends the tool with -1.
[[noreturn]] void song_name_fail(song_name_status status);
// Gives the prefix and rate of a channel file name; a name that does not parse ends the tool with -1.
song_name song_set_parse_name(const std::string &name);
// Loads the set; an inconsistent row count, too many channels or none at all end the tool with -1.
song_set song_set_load(const std::string &prefix, int rate, const song_load_options &options);
// Renames every channel file to its backup name ("%s." + word + ".old"); a failure ends the tool with 1,
// the channels renamed before it put back.
void song_set_backup(const song_set &set, const char *backup_word);
// Writes every channel under its own name, then prints "** DONE **\n"; a failed open, write or close
// ends the tool with 1, the whole song put back as it was before the run.
void song_set_write(const song_set &set);

// An option of a song tool, beside "-q" which every tool knows.
struct song_option {
    const char *name;
    // Takes the option as it is met; `value` is the next argument, or nullptr for an option without one.
    // It may print a message and end the tool.
    std::function<void(const char *value)> take;
    // Set for an option that takes a value: printed, with exit code missing_code, when no argument is left.
    const char *missing_value = nullptr;
    int missing_code = -1;
};

// A song tool's command line, declared once and scanned by song_tool_start.
struct song_tool {
    const char *banner;                    // printed first; ends with two line ends
    std::vector<const char *> usage = {};  // printed when fewer than min_arguments are given
    std::vector<song_option> options = {};
    int min_arguments = 1;
    // Printed when the options use up the arguments.
    const char *missing_argument = "Not enough arguments for filename.\n";
};

// What the option scan leaves.
struct song_args {
    int next;      // index of the first argument after the options; always below argc
    bool verbose;  // cleared by "-q"
};

// Prints the banner; with too few arguments prints the usage and ends the tool with 1; scans the options,
// ending the tool with -1 on an unknown option or when nothing is left after one.
song_args song_tool_start(const song_tool &tool, int argc, char **argv);
