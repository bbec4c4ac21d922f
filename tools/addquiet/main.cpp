// addquiet: pads a whole song with silent rows at the beginning and the end.
#include "channel_tool.h"
#include "song_loop.h"
#include "song_set.h"

#include <cstdint>
#include <cstdio>

static const tool_table table = {
    .banner = "Tamblo2 Silence Adding Tool - v20201008\n\n",
    .usage = {"addquiet [-q] <start rows> <end rows> <song>\n",
              "Adds silence to the beginning and end of a song.\n",
              "-q - quiet verbose output\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n",
              "Enter the number of rows for start and end, use 0 for no padding. 60 rows is 1 second.\n",
              "Original files are renamed to .addquiet.old\n"},
    .backup_word = "addquiet",  // files become "%s.addquiet.old"
    .row_cap = CHANNEL_MAX_ROWS,
};

// A padding row: tone word 1, volume 0, in tone and noise channels alike.
constexpr int32_t pad_tone = 1;
constexpr int32_t pad_volume = 0;

// A row count argument must start with a digit; its value is the leading decimal number,
// held at the int range so that no later sum wraps. Gives -1 after `not_numeric` otherwise.
static int take_rows(const char *arg, const char *not_numeric, int &rows)
{
    if (arg[0] < '0' || arg[0] > '9') {
        std::printf("%s", not_numeric);
        return -1;
    }
    rows = channel_tool_atoi(arg);
    return TOOL_GO_ON;
}

static void pad_channel(channel_rows &rows, int start, int end)
{
    rows.tone.insert(rows.tone.begin(), static_cast<size_t>(start), pad_tone);
    rows.volume.insert(rows.volume.begin(), static_cast<size_t>(start), pad_volume);
    rows.tone.insert(rows.tone.end(), static_cast<size_t>(end), pad_tone);
    rows.volume.insert(rows.volume.end(), static_cast<size_t>(end), pad_volume);
}

static int add_quiet(const song_args &args)
{
    int next = args.next;
    int start = 0, end = 0;
    if (int code = take_rows(args.argv[next], "Start rows is not numeric.\n", start); code != TOOL_GO_ON)
        return code;
    if (++next >= args.argc) {
        std::printf("Not enough arguments for end rows.\n");
        return -1;
    }
    if (int code = take_rows(args.argv[next], "End rows is not numeric.\n", end); code != TOOL_GO_ON)
        return code;
    if (++next >= args.argc) {
        std::printf("Not enough arguments for filename.\n");
        return -1;
    }

    song_set set;
    if (int code = song_set_load_named(args.argv[next], {.verbose = args.verbose, .row_cap = table.row_cap}, set);
        code != TOOL_GO_ON)
        return code;
    std::printf("Imported %d rows...\n", set.row_count);
    if (int64_t{start} + end + set.row_count >= table.row_cap) {
        std::printf("Resulting song will be too long.\n");
        return -1;
    }
    if (int code = song_set_backup(set, table.backup_word); code != TOOL_GO_ON)
        return code;
    song_loop loop;
    if (int code = song_loop_take(set.prefix, set.rate, table.backup_word, loop); code != TOOL_GO_ON)
        return code;
    if (args.verbose) {
        std::printf("\n");
        std::printf("%d rows will be added to start\n", start);
        std::printf("%d rows will be added to end\n", end);
        std::printf("\n");
    }
    for (song_channel &ch : set.channels)
        pad_channel(ch.rows, start, end);
    set.row_count += start + end;
    song_loop_move(loop, start, set.row_count);
    if (int code = song_loop_write_back(loop); code != TOOL_GO_ON)
        return code;
    return song_set_write(set);
}

int main(int argc, char **argv)
{
    // The start rows stand right after the options.
    return song_tool_run(table, song_tool_rules(1, "Not enough arguments for start rows.\n"), argc, argv, add_quiet);
}
