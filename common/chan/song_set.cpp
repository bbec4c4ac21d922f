/*
 * Finds and loads all channel files of a song from the name of one of them, and gives the song
 * tools a shared command-line frame. song_tool_run scans the options into a song_args and passes
 * it to the tool's process, whose exit code goes through channel_tool_finish. Within a process the
 * steps run in order: parse the name, load the set, back up its files, write them. Backup must
 * come before writing because both use the same channel names. Each step but the last gives
 * TOOL_GO_ON to continue; any other value is the exit code to end with.
 */
#include "song_set.h"
#include "tool_main.h"

#include "channel_tool.h"

#include <cstdio>
#include <cstdlib>

// The longest name kept from the command line.
constexpr size_t name_max = 1023;

song_name song_name_parse(const std::string &given)
{
    song_name r;
    const std::string name = given.substr(0, name_max);
    // The last underscore splits the name, so a prefix may hold others: "my_tune_ton03.60hz" gives
    // prefix "my_tune_" and rate 60.
    const size_t underscore = name.rfind('_');
    if (underscore == std::string::npos) {
        r.status = song_name_status::no_underscore;
        return r;
    }
    // The channel number is read only to check the form: discovery covers every number.
    int number = 0, rate = 0;
    // The three skipped characters are not counted, so a full match converts exactly 2 fields. The
    // "hz" follows the last conversion and cannot change that count.
    if (std::sscanf(name.c_str() + underscore, "_%*c%*c%*c%d.%dhz", &number, &rate) != 2) {
        r.status = song_name_status::no_match;
        return r;
    }
    r.prefix = name.substr(0, underscore + 1);
    if (r.prefix.find('%') != std::string::npos) {
        r.status = song_name_status::illegal;
        return r;
    }
    r.rate = rate;
    return r;
}

std::string song_channel_name(const std::string &prefix, bool noise, int number, int rate)
{
    // Two ints of up to 11 characters each, with the fixed text and the NUL, need 29 bytes, so the
    // tail is never cut.
    char tail[48];
    std::snprintf(tail, sizeof tail, "%s%02d.%dhz", noise ? "noi" : "ton", number, rate);
    return prefix + tail;
}

song_load_result song_set_read(const std::string &prefix, int rate, const song_load_options &options)
{
    song_load_result r;
    song_set &set = r.set;
    set.prefix = prefix;
    set.rate = rate;
    const int indices = options.noise ? 2 * SONG_CHANNEL_NUMBERS : SONG_CHANNEL_NUMBERS;
    int previous_rows = 0;
    // Indices 0 to 99 are tone channels and 100 to 199 noise channels: index 105 is noise channel
    // 5. This order is also the order of set.channels.
    for (int index = 0; index < indices; ++index) {
        song_channel ch;
        ch.noise = index >= SONG_CHANNEL_NUMBERS;
        ch.number = index % SONG_CHANNEL_NUMBERS;
        ch.name = song_channel_name(prefix, ch.noise, ch.number, rate);
        FILE *f = channel_file_open(ch.name);
        // A number whose file does not open is skipped without an error, so the channel numbers of
        // a song may have gaps.
        if (!f)
            continue;
        if (options.verbose) {
            if (options.print_opened)
                options.print_opened(ch);
            else
                std::printf("Opened channel %d: %s\n", ch.number, ch.name.c_str());
        }
        ch.rows = channel_file_read(f, ch.number, options.row_cap);
        std::fclose(f);
        // The tables grew by doubling; give back what the song does not use.
        ch.rows.tone.shrink_to_fit();
        ch.rows.volume.shrink_to_fit();

        const int rows = ch.rows.count();
        // A previous_rows of 0 means that no channel so far had rows. Counts of 0, 0, 500, 500
        // therefore pass, while 500 followed by 0 is inconsistent.
        if (previous_rows != 0 && rows != previous_rows) {
            r.status = song_load_status::inconsistent;
            r.previous_rows = previous_rows;
            r.rows = rows;
            return r;
        }
        previous_rows = rows;
        // Must come before the push, which moves the name and rows out of ch.
        if (options.checked)
            options.checked(ch);
        set.channels.push_back(std::move(ch));
        // Tested after the push, so exactly channel_limit channels are accepted and one more ends
        // the load. With a limit of 99, the 100th channel that opens gives too_many.
        if (static_cast<int>(set.channels.size()) > options.channel_limit) {
            r.status = song_load_status::too_many;
            return r;
        }
    }
    if (set.channels.empty()) {
        r.status = song_load_status::none_found;
        return r;
    }
    // Channels that were empty before the first one with rows hold that many silent rows.
    set.row_count = previous_rows;
    // Changes only the leading empty channels; the others already hold row_count rows. Code that
    // walks the set can then use one row range for every channel.
    for (song_channel &ch : set.channels)
        ch.rows.resize(set.row_count);
    return r;
}

int song_name_fail(song_name_status status)
{
    switch (status) {
    case song_name_status::no_underscore:
        std::printf("Please enter the full name of a single channel, not the prefix. We'll find the rest!\n");
        break;
    case song_name_status::no_match:
        std::printf("Failed to parse filename, can not find _ton00.60hz (or equivalent)\n");
        break;
    case song_name_status::illegal:
    // song_set_parse_name does not come here with ok; the case only completes the switch.
    case song_name_status::ok:
        std::printf("Illegal filename.\n");
        break;
    }
    return -1;
}

int song_set_parse_name(const std::string &name, song_name &parsed)
{
    // parsed is overwritten even when the name fails, so its prefix and rate are of use only after
    // TOOL_GO_ON.
    parsed = song_name_parse(name);
    if (parsed.status != song_name_status::ok)
        return song_name_fail(parsed.status);
    return TOOL_GO_ON;
}

int song_set_load(const std::string &prefix, int rate, const song_load_options &options, song_set &set)
{
    song_load_result r = song_set_read(prefix, rate, options);
    switch (r.status) {
    case song_load_status::ok:
        // The caller's set is replaced only here; after a failed load it keeps what it held
        // before.
        set = std::move(r.set);
        return TOOL_GO_ON;
    case song_load_status::inconsistent:
        std::printf("Inconsistent row length (%d vs %d) found. Please correct.\n", r.previous_rows, r.rows);
        break;
    case song_load_status::too_many:
        std::printf("Too many channels!\n");
        break;
    case song_load_status::none_found:
        std::printf("No channels found!\n");
        break;
    }
    return -1;
}

int song_set_load_named(const std::string &name, const song_load_options &options, song_set &set)
{
    song_name parsed;
    if (int code = song_set_parse_name(name, parsed); code != TOOL_GO_ON)
        return code;
    return song_set_load(parsed.prefix, parsed.rate, options, set);
}

int song_set_backup(const song_set &set, const char *backup_word)
{
    // Stops at the first failed rename with earlier channels already renamed. The exit code 1 has
    // to reach channel_tool_finish, which puts them back.
    for (const song_channel &ch : set.channels)
        if (!channel_tool_backup(ch.name, backup_word))
            return 1;
    return TOOL_GO_ON;
}

int song_set_write(const song_set &set)
{
    for (const song_channel &ch : set.channels) {
        FILE *f = channel_tool_open_output(ch.name);
        // The first failure ends the loop, so later channels are not written and the closing
        // message is not printed.
        if (!f || !channel_tool_write_rows(f, ch.name, ch.rows, ch.added ? "Writing NEW: %s\n" : "Writing: %s\n"))
            return 1;
    }
    std::printf("** DONE **\n");
    return 0;
}

tool_scan_rules song_tool_rules(int min_arguments, const char *out_of_arguments)
{
    return {.min_arguments = min_arguments,
            .positional_at_end = 0,
            .unknown = "Unrecognized option '%s'\n",
            .unknown_code = -1,
            .missing_code = -1,
            .out_of_arguments = out_of_arguments,
            .out_of_arguments_code = -1};
}

namespace {

// Scans the options of `table` and every song tool's "-q".
tool_scan song_tool_scan(const tool_table &table, const tool_scan_rules &rules, int argc, char **argv,
                         song_args &args)
{
    // Works on a copy, so the caller's table does not gain the "-q" entry.
    tool_table with_quiet = table;
    with_quiet.options.insert(with_quiet.options.begin(),
                              {.name = "-q", .take = [&args](const char *) {
                                   args.verbose = false;
                                   return TOOL_GO_ON;
                               }});
    const tool_scan scan = tool_scan_options(with_quiet, rules, argc, argv);
    // Filled in whatever the scan's outcome; the caller checks scan.code before it lets a process
    // use them.
    args.next = scan.next;
    args.argc = argc;
    args.argv = argv;
    return scan;
}

}  // namespace

int song_tool_run(const tool_table &table, const tool_scan_rules &rules, int argc, char **argv,
                  const song_tool_process &process)
{
    // Whatever escapes the steps ends the run as a failure to load would, with the undo.
    return channel_tool_finish(tool_main(argc, argv, -1, [&](int c, char **v) {
        song_args args;
        const tool_scan scan = song_tool_scan(table, rules, c, v, args);
        // process runs only when the scan says to go on; otherwise the scan's code becomes the
        // exit code.
        return scan.code != TOOL_GO_ON ? scan.code : process(args);
    }));
}

int song_tool_run(const tool_table &table, int argc, char **argv, const song_tool_process &process)
{
    return song_tool_run(table, song_tool_rules(), argc, argv, process);
}

