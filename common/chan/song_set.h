// Song sets: every channel file of one song, found from the name of any one of them,
// and the command-line frame of the tools that work on a whole song.
#pragma once

#include "channel_file.h"
#include "common/cli/tool_table.h"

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
    int row_cap = CHANNEL_MAX_ROWS;  // rows read from each channel file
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

// The song tools' frame over the one option scanner. Each step prints its message on failure and
// gives the exit code the tool ends with; TOOL_GO_ON when the tool goes on.

// What the option scan leaves.
struct song_args {
    int next = 1;         // index of the first argument after the options; always below argc
    bool verbose = true;  // cleared by "-q"
    int argc = 0;         // the whole command line
    char **argv = nullptr;
};

// The song tools' command line: with fewer than `min_arguments` arguments the usage and code 1; an
// option the table lacks prints "Unrecognized option '%s'\n" and gives -1; when the options use
// every argument up, `out_of_arguments` and -1.
tool_scan_rules song_tool_rules(int min_arguments = 1,
                                const char *out_of_arguments = "Not enough arguments for filename.\n");

// The processing of one song tool, from the first argument after the options; gives the exit code.
using song_tool_process = std::function<int(const song_args &args)>;

// Runs a song tool: scans its command line by `rules`, "-q" known beside the table's options, then
// runs `process`. After a failure every channel renamed in the run is put back under its own name and
// what was written is removed (see channel_tool_finish). Returns the exit code.
int song_tool_run(const tool_table &table, const tool_scan_rules &rules, int argc, char **argv,
                  const song_tool_process &process);
// The same with the rules every song tool but addquiet and retime follows.
int song_tool_run(const tool_table &table, int argc, char **argv, const song_tool_process &process);

// Prints the message of a failed name parse; gives -1.
int song_name_fail(song_name_status status);
// Takes the prefix and rate of a channel file name into `parsed`; a name that does not parse gives -1.
int song_set_parse_name(const std::string &name, song_name &parsed);
// Loads the set into `set`; an inconsistent row count, too many channels or none at all give -1.
int song_set_load(const std::string &prefix, int rate, const song_load_options &options, song_set &set);
// Parses a channel file name and loads its set, the two steps above.
int song_set_load_named(const std::string &name, const song_load_options &options, song_set &set);
// Renames every channel file to its backup name ("%s." + word + ".old"); a failed rename gives 1.
int song_set_backup(const song_set &set, const char *backup_word);
// Writes every channel under its own name, then prints "** DONE **\n" and gives 0, the tool's exit
// code; a failed open, write or close gives 1.
int song_set_write(const song_set &set);

