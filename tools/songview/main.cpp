// songview: draws a song (a song set named by any of its channels, or a PSG file) as a piano roll
// in a PNG picture, so that what a tool changed can be seen at a glance.
#include "channel_tool.h"
#include "png_write.h"
#include "psg_file.h"
#include "roll.h"
#include "song_set.h"

#include <cerrno>
#include <cstdio>

static psg_chip chip = psg_chip::sn;

static const song_tool tool_table = {
    .banner = "Tamblo Song Picture Tool - v20261224\n\n",
    .usage = {"songview [-q] [-ay] <song> <out.png>\n",
              "Draws a song as a piano roll: time across, notes up, one colour per channel,\n",
              "volume as brightness, noise channels on their own lanes below.\n",
              "-q - quiet verbose output\n",
              "-ay - a PSG file holds AY values (else SN)\n",
              "song - the entire name of ONE channel (the entire song will be found), or a PSG file (60hz).\n",
              "out.png - the picture to write\n"},
    .options = {{.name = "-ay", .take = [](const char *) { chip = psg_chip::ay; }}},
    .min_arguments = 2,
};

// PSG files do not record their rate; the chip preparation tools write them at 60 Hz.
constexpr int psg_rate = 60;

// A song as the drawing takes it: the channels in their order and the rows they hold.
struct song_view {
    song_set set;         // a song set's channels
    channel_table table;  // a PSG file's four channels
    std::vector<roll_channel> channels;
    int rows = 0;
    int rate = 0;
};

static void load_song_set(const song_name &name, bool verbose, song_view &v)
{
    v.set = song_set_load(name.prefix, name.rate, {.verbose = verbose});
    for (const song_channel &ch : v.set.channels)
        v.channels.push_back({ch.name, ch.noise, &ch.rows});
    v.rows = v.set.row_count;
    v.rate = v.set.rate;
}

// The four column pairs of a PSG file: three tone channels and the noise channel.
static void load_psg(const char *name, song_view &v)
{
    FILE *f = channel_file_open(name);
    if (!f) {
        std::printf("Failed to open '%s', code %d\n", name, errno);
        song_tool_exit(-1);
    }
    static const char *const labels[4] = {"tone 1", "tone 2", "tone 3", "noise"};
    for (int pair = 0; pair < 4; ++pair) {
        const bool noise = pair == 3;
        std::printf("Reading %s channel %d from %s... ", noise ? "NOISE" : "TONE", pair, name);
        if (!psg_read_column(f, 2 * pair, noise, true, chip, v.table)) {
            std::fclose(f);
            song_tool_exit(-1);
        }
    }
    std::fclose(f);
    channel_table_fit_rows(v.table);
    for (int s = 0; s < v.table.slot_count; ++s) {
        const channel_slot &slot = v.table.slots[static_cast<size_t>(s)];
        v.channels.push_back({labels[s], slot.noise != 0, &slot.rows});
    }
    v.rows = v.table.row_count;
    v.rate = psg_rate;
}

static void print_summary(const song_view &v, const roll_image &image, const roll_counts &counts)
{
    int noise = 0;
    for (const roll_channel &ch : v.channels)
        noise += ch.noise;
    const long long hundredths = static_cast<long long>(v.rows) * 100 / v.rate;
    std::printf("%d channels (%d tone, %d noise), %d rows at %d Hz (%lld.%02lld seconds)\n",
                static_cast<int>(v.channels.size()), static_cast<int>(v.channels.size()) - noise, noise, v.rows,
                v.rate, hundredths / 100, hundredths % 100);
    for (size_t i = 0; i < v.channels.size(); ++i)
        std::printf("Colour #%06X: %s\n", roll_colour(static_cast<int>(i)), v.channels[i].name.c_str());
    std::printf("%d notes drawn (%d below the SN76489 range), %d noise rows\n", counts.notes, counts.below_sn,
                counts.noises);
    std::printf("Picture of %d x %d pixels, %d ticks a column\n", image.width, image.height,
                counts.ticks_per_column);
}

int main(int argc, char **argv)
{
    const song_args args = song_tool_start(tool_table, argc, argv);
    if (args.next + 1 >= argc) {
        std::printf("Not enough arguments for output file.\n");
        song_tool_exit(-1);
    }
    const char *input = argv[args.next];
    const std::string output = argv[args.next + 1];

    // A name in the song set form names a whole song; anything else is read as a PSG file.
    song_view v;
    const song_name name = song_name_parse(input);
    if (name.status == song_name_status::ok)
        load_song_set(name, args.verbose, v);
    else
        load_psg(input, v);
    if (v.rate <= 0) {
        std::printf("Invalid rate of %d Hz.\n", v.rate);
        song_tool_exit(-1);
    }

    roll_counts counts;
    const roll_image image = roll_draw(v.channels, v.rows, v.rate, counts);
    if (args.verbose)
        print_summary(v, image, counts);

    FILE *f = channel_tool_open_output(output);
    if (!f)
        song_tool_exit(1);
    std::printf("Writing: %s\n", output.c_str());
    if (const int err = png_rows_write(f, image)) {
        channel_tool_print_write_failure(output, err);
        song_tool_exit(1);
    }
    if (!channel_tool_commit_output(output))
        song_tool_exit(1);
    std::printf("** DONE **\n");
    return 0;
}
