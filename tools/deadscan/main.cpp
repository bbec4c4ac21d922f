// deadscan: reports how many rows of each channel of a song sound, to find channels to delete.
#include "song_set.h"

#include <cstdio>

static const tool_table table = {
    .banner = "Tamblo2 Mute Channel Finding Tool - v20201006\n\n",
    .usage = {"deadscan [-q] <song>\n",
              "Reports if there are any muted channels in a song that can be deleted.\n",
              "-q - quiet verbose output\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"},
    .row_cap = CHANNEL_MAX_ROWS,
};

// A note is a row with a tone word above 7 and a volume not 0, in noise channels too.
static void report_channel(const song_channel &ch)
{
    int notes = 0;
    for (int i = 0; i < ch.rows.count(); ++i)
        if (ch.rows.tone[static_cast<size_t>(i)] > 7 && ch.rows.volume[static_cast<size_t>(i)] != 0)
            ++notes;
    if (notes > 0)
        std::printf("%d notes / %d total (%2d %%)\n", notes, ch.rows.count(), notes * 100 / ch.rows.count());
    else
        std::printf("No data - can be deleted.\n");
}

// Loads the song only to report on each channel as it is read; nothing is renamed or written.
static int scan_song(const song_args &args)
{
    song_set set;
    if (int code = song_set_load_named(
            args.argv[args.next],
            {.verbose = args.verbose,
             .row_cap = table.row_cap,
             .print_opened = [](const song_channel &ch) { std::printf("%s:", ch.name.c_str()); },
             .checked = report_channel},
            set);
        code != TOOL_GO_ON)
        return code;
    std::printf("** DONE **\n");
    return 0;
}

int main(int argc, char **argv)
{
    return song_tool_run(table, argc, argv, scan_song);
}
