/*
 * Finds, loads and saves the channel files of a song for command-line tools. The name of one
 * channel gives the prefix and rate; song_set_read then tries each channel number under that
 * prefix, and the channels found must agree in length. song_name_parse and song_set_read report
 * trouble as a status, while song_set_parse_name and song_set_load print it and end the program.
 * Since song_set_write writes to the channels' own file names, song_set_backup has to run before
 * it.
 */
#include "song_set.h"

#include "channel_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The longest name kept from the command line.
constexpr size_t name_max = 1023;

song_name song_name_parse(const std::string &given)
{
    song_name r;
    const std::string name = given.substr(0, name_max);
    const size_t underscore = name.rfind('_');
    if (underscore == std::string::npos) {
        r.status = song_name_status::no_underscore;
        return r;
    }
    // The channel number is read only to check the form: discovery covers every number.
    int number = 0, rate = 0;
    // The three skipped characters are not counted, so 2 means that both numbers were read. From
    // my_song_ton00.60hz the last underscore gives the prefix my_song_ and the rate 60.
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
    // Holds the longest tail: two numbers of up to 11 characters, the letters, the dot and the NUL
    // make 29.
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
    // Tone channels take the first half of the indices and noise channels the second, so the set
    // lists tones before noises, each by rising number.
    const int indices = options.noise ? 2 * SONG_CHANNEL_NUMBERS : SONG_CHANNEL_NUMBERS;
    int previous_rows = 0;
    for (int index = 0; index < indices; ++index) {
        song_channel ch;
        ch.noise = index >= SONG_CHANNEL_NUMBERS;
        ch.number = index % SONG_CHANNEL_NUMBERS;
        ch.name = song_channel_name(prefix, ch.noise, ch.number, rate);
        FILE *f = channel_file_open(ch.name);
        if (!f)
            continue;
        if (options.verbose) {
            if (options.print_opened)
                options.print_opened(ch);
            else
                std::printf("Opened channel %d: %s\n", ch.number, ch.name.c_str());
        }
        ch.rows = channel_file_read(f, ch.number, CHANNEL_MAX_ROWS);
        std::fclose(f);
        // The tables grew by doubling; give back what the song does not use.
        ch.rows.tone.shrink_to_fit();
        ch.rows.volume.shrink_to_fit();

        const int rows = ch.rows.count();
        // Zero means that no length is set yet, so empty channels may come first: 0, 500, 500 is
        // accepted as 500 rows, but 500, 0 is inconsistent.
        if (previous_rows != 0 && rows != previous_rows) {
            r.status = song_load_status::inconsistent;
            r.previous_rows = previous_rows;
            r.rows = rows;
            return r;
        }
        previous_rows = rows;
        if (options.checked)
            options.checked(ch);
        set.channels.push_back(std::move(ch));
        // Tested after adding: with a limit of 4, the fifth channel found stops the load.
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
    for (song_channel &ch : set.channels)
        ch.rows.resize(set.row_count);
    return r;
}

// std::exit does not return; callers such as song_set_load rely on that and have no result to give
// after the call.
void song_tool_exit(int code)
{
    channel_tool_finish(code);
    std::fflush(stdout);
    std::exit(code);
}

void song_name_fail(song_name_status status)
{
    switch (status) {
    case song_name_status::no_underscore:
        std::printf("Please enter the full name of a single channel, not the prefix. We'll find the rest!\n");
        break;
    case song_name_status::no_match:
        std::printf("Failed to parse filename, can not find _ton00.60hz (or equivalent)\n");
        break;
    case song_name_status::illegal:
    case song_name_status::ok:
        std::printf("Illegal filename.\n");
        break;
    }
    song_tool_exit(-1);
}

song_name song_set_parse_name(const std::string &name)
{
    song_name parsed = song_name_parse(name);
    if (parsed.status != song_name_status::ok)
        song_name_fail(parsed.status);
    return parsed;
}

song_set song_set_load(const std::string &prefix, int rate, const song_load_options &options)
{
    song_load_result r = song_set_read(prefix, rate, options);
    switch (r.status) {
    case song_load_status::ok:
        return std::move(r.set);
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
    song_tool_exit(-1);
}

void song_set_backup(const song_set &set, const char *backup_word)
{
    // The first failed backup ends the program, so a write that follows this call starts only when
    // every channel's backup has succeeded.
    for (const song_channel &ch : set.channels)
        if (!channel_tool_backup(ch.name, backup_word))
            song_tool_exit(1);
}

void song_set_write(const song_set &set)
{
    for (const song_channel &ch : set.channels) {
        FILE *f = channel_tool_open_output(ch.name);
        if (!f || !channel_tool_write_rows(f, ch.name, ch.rows, ch.added ? "Writing NEW: %s\n" : "Writing: %s\n"))
            song_tool_exit(1);
    }
    std::printf("** DONE **\n");
}

song_args song_tool_start(const song_tool &tool, int argc, char **argv)
{
    std::printf("%s", tool.banner);
    if (argc - 1 < tool.min_arguments) {
        for (const char *line : tool.usage)
            std::printf("%s", line);
        song_tool_exit(1);
    }
    song_args args{1, true};
    // The first look at argv[1] has no check of its own: min_arguments must be at least 1.
    while (argv[args.next][0] == '-') {
        const char *arg = argv[args.next];
        if (std::strcmp(arg, "-q") == 0) {
            args.verbose = false;
        } else {
            const song_option *found = nullptr;
            for (const song_option &option : tool.options)
                if (std::strcmp(arg, option.name) == 0)
                    found = &option;
            if (!found) {
                std::printf("Unrecognized option '%s'\n", arg);
                song_tool_exit(-1);
            }
            const char *value = nullptr;
            // The missing_value text doubles as the sign that an option takes a value. With "-x 5
            // song", next moves from 1 to 2 for the value and to 3 below. A value may itself begin
            // with a dash.
            if (found->missing_value) {
                if (args.next + 1 >= argc) {
                    std::printf("%s", found->missing_value);
                    song_tool_exit(found->missing_code);
                }
                value = argv[++args.next];
            }
            // Options act as they are read, so earlier ones have taken effect when a later one is
            // refused.
            found->take(value);
        }
        // At least one argument must follow the options; next is left at its index.
        if (++args.next >= argc) {
            std::printf("%s", tool.missing_argument);
            song_tool_exit(-1);
        }
    }
    return args;
}
