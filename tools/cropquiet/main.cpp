// cropquiet: trims the silent rows from the beginning and the end of a whole song.
#include "song_loop.h"
#include "song_set.h"

#include <cstdio>

static bool trim_start = true;
static bool trim_end = true;

static const tool_table table = {
    .banner = "Tamblo2 Silence Trimming Tool - v20201008\n\n",
    .usage = {"cropquiet [-q] [-skipstart] [-skipend] <song>\n",
              "Trims silence from beginning and end of a song.\n",
              "-q - quiet verbose output\n",
              "-skipstart - skip trimming the beginning\n",
              "-skipend - skip trimming the end\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n",
              "Original files are renamed to .cropquiet.old\n"},
    .options = {{.name = "-skipstart", .take = [](const char *) { trim_start = false; return TOOL_GO_ON; }},
                {.name = "-skipend", .take = [](const char *) { trim_end = false; return TOOL_GO_ON; }}},
    .backup_word = "cropquiet",  // files become "%s.cropquiet.old"
    .row_cap = CHANNEL_MAX_ROWS,
};

// A row position is silent when no channel sounds there: a tone channel sounds with a whole
// tone word above 7 and a volume not 0, a noise channel with a volume above 0.
static bool row_silent(const song_set &set, int row)
{
    for (const song_channel &ch : set.channels) {
        const int32_t tone = ch.rows.tone[static_cast<size_t>(row)];
        const int32_t volume = ch.rows.volume[static_cast<size_t>(row)];
        if (ch.noise ? volume > 0 : tone > 7 && volume != 0)
            return false;
    }
    return true;
}

// Finds the first and the last sounding rows, then cuts every channel once. Gives the rows cut
// from the start.
static int trim_silence(song_set &set, bool verbose)
{
    int first = 0, end = set.row_count;
    if (trim_start)
        while (first < end && row_silent(set, first))
            ++first;
    if (trim_end)
        while (end > first && row_silent(set, end - 1))
            --end;
    for (song_channel &ch : set.channels) {
        ch.rows.tone.erase(ch.rows.tone.begin() + end, ch.rows.tone.end());
        ch.rows.volume.erase(ch.rows.volume.begin() + end, ch.rows.volume.end());
        ch.rows.tone.erase(ch.rows.tone.begin(), ch.rows.tone.begin() + first);
        ch.rows.volume.erase(ch.rows.volume.begin(), ch.rows.volume.begin() + first);
    }
    if (verbose) {
        std::printf("\n");
        std::printf("%d rows trimmed from start\n", first);
        std::printf("%d rows trimmed from end\n", set.row_count - end);
        std::printf("\n");
    }
    set.row_count = end - first;
    return first;
}

static int crop_song(const song_args &args)
{
    song_set set;
    if (int code = song_set_load_named(args.argv[args.next], {.verbose = args.verbose, .row_cap = table.row_cap}, set);
        code != TOOL_GO_ON)
        return code;
    std::printf("Imported %d rows...\n", set.row_count);
    if (int code = song_set_backup(set, table.backup_word); code != TOOL_GO_ON)
        return code;
    song_loop loop;
    if (int code = song_loop_take(set.prefix, set.rate, table.backup_word, loop); code != TOOL_GO_ON)
        return code;
    const int trimmed = trim_silence(set, args.verbose);
    song_loop_move(loop, -trimmed, set.row_count);
    if (int code = song_loop_write_back(loop); code != TOOL_GO_ON)
        return code;
    return song_set_write(set);
}

int main(int argc, char **argv)
{
    return song_tool_run(table, argc, argv, crop_song);
}
