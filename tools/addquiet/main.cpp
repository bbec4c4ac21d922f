// addquiet: pads a whole song with silent rows at the beginning and the end.
#include "channel_tool.h"
#include "song_loop.h"
#include "song_set.h"

#include <cstdint>
#include <cstdio>

static const song_tool tool_table = {
    .banner = "Tamblo2 Silence Adding Tool - v20201008\n\n",
    .usage = {"addquiet [-q] <start rows> <end rows> <song>\n",
              "Adds silence to the beginning and end of a song.\n",
              "-q - quiet verbose output\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n",
              "Enter the number of rows for start and end, use 0 for no padding. 60 rows is 1 second.\n",
              "Original files are renamed to .addquiet.old\n"},
    .missing_argument = "Not enough arguments for start rows.\n",
};

// Files become "%s.addquiet.old".
static const char backup_word[] = "addquiet";

// A padding row: tone word 1, volume 0, in tone and noise channels alike.
constexpr int32_t pad_tone = 1;
constexpr int32_t pad_volume = 0;

// A row count argument must start with a digit; its value is the leading decimal number,
// held at the int range so that no later sum wraps.
static int take_rows(const char *arg, const char *not_numeric)
{
    if (arg[0] < '0' || arg[0] > '9') {
        std::printf("%s", not_numeric);
        song_tool_exit(-1);
    }
    return channel_tool_atoi(arg);
}

static void pad_channel(channel_rows &rows, int start, int end)
{
    rows.tone.insert(rows.tone.begin(), static_cast<size_t>(start), pad_tone);
    rows.volume.insert(rows.volume.begin(), static_cast<size_t>(start), pad_volume);
    rows.tone.insert(rows.tone.end(), static_cast<size_t>(end), pad_tone);
    rows.volume.insert(rows.volume.end(), static_cast<size_t>(end), pad_volume);
}

int main(int argc, char **argv)
{
    const song_args args = song_tool_start(tool_table, argc, argv);
    int next = args.next;
    const int start = take_rows(argv[next], "Start rows is not numeric.\n");
    if (++next >= argc) {
        std::printf("Not enough arguments for end rows.\n");
        song_tool_exit(-1);
    }
    const int end = take_rows(argv[next], "End rows is not numeric.\n");
    if (++next >= argc) {
        std::printf("Not enough arguments for filename.\n");
        song_tool_exit(-1);
    }

    const song_name name = song_set_parse_name(argv[next]);
    song_set set = song_set_load(name.prefix, name.rate, {.verbose = args.verbose});
    std::printf("Imported %d rows...\n", set.row_count);
    if (int64_t{start} + end + set.row_count >= CHANNEL_MAX_ROWS) {
        std::printf("Resulting song will be too long.\n");
        song_tool_exit(-1);
    }
    song_set_backup(set, backup_word);
    song_loop loop = song_loop_take(name.prefix, name.rate, backup_word);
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
    song_loop_write_or_exit(loop);
    song_set_write(set);
    return 0;
}
