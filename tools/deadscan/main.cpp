// deadscan: reports how many rows of each channel of a song sound, to find channels to delete.
#include "song_set.h"

#include <cstdio>

static const song_tool tool_table = {
    .banner = "Tamblo2 Mute Channel Finding Tool - v20201006\n\n",
    .usage = {"deadscan [-q] <song>\n",
              "Reports if there are any muted channels in a song that can be deleted.\n",
              "-q - quiet verbose output\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"},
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

int main(int argc, char **argv)
{
    const song_args args = song_tool_start(tool_table, argc, argv);
    const song_name name = song_set_parse_name(argv[args.next]);
    song_set_load(name.prefix, name.rate,
                  {.verbose = args.verbose,
                   .print_opened = [](const song_channel &ch) { std::printf("%s:", ch.name.c_str()); },
                   .checked = report_channel});
    std::printf("** DONE **\n");
    return 0;
}
