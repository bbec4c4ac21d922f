// songview: draws a song (a song set named by any of its channels, or a PSG file) as a piano roll
// in a PNG picture, so that what a tool changed can be seen at a glance; with -diff, over another
// song drawn faintly, the rows where they differ marked.
#include "channel_tool.h"
#include "png_write.h"
#include "psg_file.h"
#include "roll.h"
#include "song_set.h"

#include <cerrno>
#include <cstdio>

static psg_chip chip = psg_chip::sn;
static roll_options drawing;
static const char *other_input = nullptr;

static const tool_table table = {
    .banner = "Tamblo Song Picture Tool - v20261224\n\n",
    .usage = {"songview [-q] [-ay] [-full] [-diff <song>] <song> <out.png>\n",
              "Draws a song as a piano roll: time across, notes up, one colour per channel,\n",
              "volume as brightness, noise channels on their own lanes below.\n",
              "-q - quiet verbose output\n",
              "-ay - a PSG file holds AY values (else SN)\n",
              "-full - draw every note from A0 to G#9 (else the song's notes, 3 semitones around)\n",
              "-diff <song> - draw that song faintly beneath and mark the rows that differ\n",
              "song - the entire name of ONE channel (the entire song will be found), or a PSG file (60hz).\n",
              "out.png - the picture to write\n"},
    .options = {{.name = "-ay", .take = [](const char *) { chip = psg_chip::ay; return TOOL_GO_ON; }},
                {.name = "-full", .take = [](const char *) { drawing.full_range = true; return TOOL_GO_ON; }},
                {.name = "-diff", .value = "<song>",
                 .take = [](const char *v) { other_input = v; return TOOL_GO_ON; },
                 .missing = "Not enough arguments for -diff\n", .missing_code = -1}},
    .row_cap = CHANNEL_MAX_ROWS,
};

// PSG files do not record their rate; the chip preparation tools write them at 60 Hz.
constexpr int psg_rate = 60;

// A song as the drawing takes it: the channels in their order and the rows they hold.
struct song_view {
    song_set set;         // a song set's channels
    channel_table table;  // a PSG file's four channels
    roll_song song;
};

static int load_song_set(const song_name &name, bool verbose, song_view &v)
{
    if (int code = song_set_load(name.prefix, name.rate, {.verbose = verbose}, v.set); code != TOOL_GO_ON)
        return code;
    for (const song_channel &ch : v.set.channels) {
        char label[8];
        std::snprintf(label, sizeof label, "%s%02d", ch.noise ? "noi" : "ton", ch.number);
        v.song.channels.push_back({ch.name, label, ch.noise, ch.number, &ch.rows});
    }
    v.song.rows = v.set.row_count;
    v.song.rate = v.set.rate;
    return TOOL_GO_ON;
}

// An SN76489 PSG file holds tone periods up to 1023 and noise settings up to 7 (beside the flag
// nibble); a larger value shows a file for the AY-3-8910, which read as SN values is another song.
static int refuse_other_chip(FILE *f, const char *name)
{
    channel_line_reader reader(f, PSG_LINE_PIECE);
    const char *line;
    size_t len;
    for (int n = 1; n <= CHANNEL_MAX_ROWS && reader.next(&line, &len); ++n) {
        int32_t field[8];
        const int fields = psg_scan_line(line, len, field, nullptr);
        for (int c = 0; c < fields; ++c) {
            const bool noise = c == 6;
            const int32_t value = noise ? field[c] & ~TONE_FLAG_MASK : field[c] & TONE_PERIOD_MASK;
            if (c % 2 == 0 && value > (noise ? psg_noise_max(psg_chip::sn) : psg_tone_max(psg_chip::sn))) {
                std::printf("Line %d of '%s' holds %s %d, more than an SN76489 PSG file can: "
                            "give -ay for an AY PSG file.\n",
                            n, name, noise ? "the noise setting" : "the tone period", value);
                std::fclose(f);
                return -1;
            }
        }
    }
    std::rewind(f);
    return TOOL_GO_ON;
}

// The four column pairs of a PSG file: three tone channels and the noise channel.
static int load_psg(const char *name, song_view &v)
{
    FILE *f = channel_file_open(name);
    if (!f) {
        std::printf("Failed to open '%s', code %d\n", name, errno);
        return -1;
    }
    if (chip == psg_chip::sn && refuse_other_chip(f, name) != TOOL_GO_ON)
        return -1;
    static const char *const labels[4] = {"tone 1", "tone 2", "tone 3", "noise"};
    for (int pair = 0; pair < 4; ++pair) {
        const bool noise = pair == 3;
        std::printf("Reading %s channel %d from %s... ", noise ? "NOISE" : "TONE", pair, name);
        if (!psg_read_column(f, 2 * pair, noise, true, chip, v.table)) {
            std::fclose(f);
            return -1;
        }
    }
    std::fclose(f);
    channel_table_fit_rows(v.table);
    for (int s = 0; s < v.table.slot_count; ++s) {
        const channel_slot &slot = v.table.slots[static_cast<size_t>(s)];
        v.song.channels.push_back({labels[s], labels[s], slot.noise != 0, slot.noise ? 0 : s, &slot.rows});
    }
    v.song.rows = v.table.row_count;
    v.song.rate = psg_rate;
    // The AY-3-8910's noise has no periodic mode, so it never sounds a pitch.
    v.song.noise_pitch = chip == psg_chip::sn;
    return TOOL_GO_ON;
}

// A name in the song set form names a whole song; anything else is read as a PSG file.
static int load_song(const char *input, bool verbose, song_view &v)
{
    const song_name name = song_name_parse(input);
    const int code = name.status == song_name_status::ok ? load_song_set(name, verbose, v) : load_psg(input, v);
    if (code != TOOL_GO_ON)
        return code;
    if (v.song.rate <= 0) {
        std::printf("Invalid rate of %d Hz.\n", v.song.rate);
        return -1;
    }
    return TOOL_GO_ON;
}

static void print_summary(const roll_song &song, const roll_image &image, const roll_counts &counts)
{
    int noise = 0;
    for (const roll_channel &ch : song.channels)
        noise += ch.noise;
    const int channels = static_cast<int>(song.channels.size());
    const long long hundredths = static_cast<long long>(song.rows) * 100 / song.rate;
    std::printf("%d channels (%d tone, %d noise), %d rows at %d Hz (%lld.%02lld seconds)\n", channels,
                channels - noise, noise, song.rows, song.rate, hundredths / 100, hundredths % 100);
    for (int i = 0; i < channels; ++i)
        std::printf("Colour #%06X: %s\n", roll_colour(i), song.channels[static_cast<size_t>(i)].name.c_str());
    std::printf("%d notes drawn (%d below the SN76489 range), %d noise rows (%d following tone 3, drawn at their pitch)\n",
                counts.notes, counts.below_sn, counts.noises, counts.pitched_noises);
    std::printf("Notes from %s to %s\n", roll_note_name(counts.note_low).c_str(),
                roll_note_name(counts.note_high).c_str());
    if (drawing.other) {
        std::printf("%d rows differ from %s\n", counts.rows_differing, other_input);
        for (const auto &[name, rows] : counts.channels_differing)
            if (rows > 0)
                std::printf("  %d in %s\n", rows, name.c_str());
    }
    std::printf("Picture of %d x %d pixels, %d ticks a column\n", image.width, image.height,
                counts.ticks_per_column);
}

// Loads the song (and the one to compare it with), draws it and writes the picture.
static int draw_song(const song_args &args)
{
    if (args.next + 1 >= args.argc) {
        std::printf("Not enough arguments for output file.\n");
        return -1;
    }
    const char *input = args.argv[args.next];
    const std::string output = args.argv[args.next + 1];

    song_view v;
    if (int code = load_song(input, args.verbose, v); code != TOOL_GO_ON)
        return code;
    // The other song is compared row by row, so it must tick at the same rate.
    song_view other;
    if (other_input) {
        if (int code = load_song(other_input, args.verbose, other); code != TOOL_GO_ON)
            return code;
        if (other.song.rate != v.song.rate) {
            std::printf("The songs tick at different rates (%d Hz and %d Hz).\n", v.song.rate, other.song.rate);
            return -1;
        }
        drawing.other = &other.song;
        drawing.other_label = other_input;
    }

    roll_counts counts;
    const roll_image image = roll_draw(v.song, drawing, counts);
    if (args.verbose)
        print_summary(v.song, image, counts);

    FILE *f = channel_tool_open_output(output);
    if (!f)
        return 1;
    std::printf("Writing: %s\n", output.c_str());
    if (const int err = png_rows_write(f, image)) {
        channel_tool_print_write_failure(output, err);
        return 1;
    }
    if (!channel_tool_commit_output(output))
        return 1;
    std::printf("** DONE **\n");
    return 0;
}

int main(int argc, char **argv)
{
    return song_tool_run(table, song_tool_rules(2), argc, argv, draw_song);
}
