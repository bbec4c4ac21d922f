// loudnorm: scales every volume of a whole song by one factor so that its loudest row
// reaches the wanted maximum.
#include "channel_tool.h"
#include "song_set.h"

#include <cmath>
#include <cstdio>

static int32_t wanted_max = VOLUME_MAX;

static int take_max(const char *value)
{
    wanted_max = channel_tool_atoi(value);
    if (wanted_max < 1 || wanted_max > VOLUME_MAX) {
        std::printf("Invalid max percentage (1-255)\n");
        return 1;
    }
    return TOOL_GO_ON;
}

static const tool_table table = {
    .banner = "Tamblo2 Song Volume Maximize Tool - v20210707\n\n",
    .usage = {"loudnorm [-q] [-max <n>] <song>\n",
              "Maximizes the volume of a song.\n",
              "-q - quiet verbose output\n",
              "-max <n> - sets the maximum volume to <n> percent (default 100)\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n",
              "Original files are renamed to .loudnorm.old\n"},
    .options = {{.name = "-max", .value = "<n>", .take = take_max, .missing = "Not enough arguments for max\n",
                 .missing_code = 1}},
    .backup_word = "loudnorm",  // files become "%s.loudnorm.old"
    .row_cap = CHANNEL_MAX_ROWS,
};

// The loudest volume of the song, compared as signed values; 0 when none is above 0.
static int32_t loudest(const song_set &set)
{
    int32_t max = 0;
    for (const song_channel &ch : set.channels)
        for (int32_t v : ch.rows.volume)
            if (v > max)
                max = v;
    return max;
}

// Scales with halves rounded up and clips to 0-255; gives the number of rows clipped.
static int scale_volumes(song_set &set, double scale)
{
    int clipped = 0;
    for (song_channel &ch : set.channels) {
        for (int32_t &v : ch.rows.volume) {
            const double scaled = std::trunc(v * scale + 0.5);
            if (scaled < 0 || scaled > VOLUME_MAX) {
                v = scaled < 0 ? 0 : VOLUME_MAX;
                ++clipped;
            } else {
                v = static_cast<int32_t>(scaled);
            }
        }
    }
    return clipped;
}

static int maximize_song(const song_args &args)
{
    song_set set;
    if (int code = song_set_load_named(args.argv[args.next], {.verbose = args.verbose, .row_cap = table.row_cap}, set);
        code != TOOL_GO_ON)
        return code;
    std::printf("Imported %d rows...\n", set.row_count);

    const int32_t current = loudest(set);
    std::printf("Current maximum volume: %d\n", current);
    std::printf("Desired maximum volume: %d\n", wanted_max);
    if (current == wanted_max) {
        std::printf("Nothing to do!\n");
        return 0;
    }
    // A song without any volume above 0 has no scale that reaches the maximum.
    if (current == 0) {
        std::printf("No volume above 0 in the song, nothing to scale.\n");
        return -1;
    }
    const double scale = static_cast<double>(wanted_max) / current;
    std::printf("Scale percentage: %f\n", scale);

    if (int code = song_set_backup(set, table.backup_word); code != TOOL_GO_ON)
        return code;
    const int clipped = scale_volumes(set, scale);
    if (clipped > 0)
        std::printf("Warning: %d notes clipped.\n", clipped);
    return song_set_write(set);
}

int main(int argc, char **argv)
{
    return song_tool_run(table, argc, argv, maximize_song);
}
