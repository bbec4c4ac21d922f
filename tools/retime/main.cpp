// retime: changes the tick rate of a whole song, one channel file at a time, by taking each output
// row from the nearest input row in time and carrying triggers, arpeggios and peaks of dropped rows.
#include "channel_tool.h"
#include "song_loop.h"
#include "song_set.h"

#include <cstdio>

static bool rescue_trigger = true;
static bool rescue_arpeggio = true;
static bool rescue_volume = true;

static const tool_table table = {
    .banner = "Tamblo2 Change Speed Tool - v20201005\n\n",
    .usage = {"retime [-q] [-notrigger] [-noarp] [-novol] <song> <output HZ>\n",
              "Changes the speed of an entire song in a lossy manner,\n",
              "(meaning data is discarded, so don't repeat it on the same song)\n",
              "-q - quiet verbose output\n",
              "-notrigger - don't check removed rows for noise trigger\n",
              "-noarp - don't check removed rows for arpeggio\n",
              "-novol - don't check removed rows for maximum volume\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n",
              "output HZ - desired playback rate in HZ\n",
              "  Note that trialdeck today only supports 25,50,30 and 60hz\n",
              "  Also note that the playback rate on the target is entirely up to you.\n",
              "Original files are renamed to .speed.old\n"},
    .options = {{.name = "-notrigger", .take = [](const char *) { rescue_trigger = false; return TOOL_GO_ON; }},
                {.name = "-noarp", .take = [](const char *) { rescue_arpeggio = false; return TOOL_GO_ON; }},
                {.name = "-novol", .take = [](const char *) { rescue_volume = false; return TOOL_GO_ON; }}},
    .backup_word = "speed",  // files become "%s.speed.old"
    .row_cap = CHANNEL_SHORT_ROWS,
};

struct rescue_counts {
    int triggers = 0;
    int arpeggios = 0;
    // Counts raises, not rows: a sampled volume of 3 after dropped volumes 5 and 9 is raised twice
    // and adds 2.
    int volumes = 0;
};

// Carries what is audible in the dropped rows first..last into row s, in place.
static void rescue_dropped(channel_rows &in, bool noise, int taken, int first, int last, int s,
                           rescue_counts &counts)
{
    // References into the input, so a rescued value stays in row s: resample pushes it next, and
    // compares the following sampled row with it once s has become taken.
    int32_t &tone = in.tone[static_cast<size_t>(s)];
    int32_t &volume = in.volume[static_cast<size_t>(s)];
    // One dropped trigger is enough, and only its bit is copied, so row s keeps the rest of its
    // tone word.
    if (noise && rescue_trigger && !(tone & NOISE_TRIGGER)) {
        for (int i = first; i <= last; ++i) {
            if (in.tone[static_cast<size_t>(i)] & NOISE_TRIGGER) {
                tone |= NOISE_TRIGGER;
                ++counts.triggers;
                break;
            }
        }
    }
    // Equal tones on both sampled rows would turn a dropped change into one held note, so the
    // first differing tone wins. Halving the rate of 100, 200, 100, 200, 100 makes row 2 a 200;
    // row 4 then differs from it and stays 100, giving 100, 200, 100.
    if (!noise && rescue_arpeggio && tone == in.tone[static_cast<size_t>(taken)]) {
        for (int i = first; i <= last; ++i) {
            if (in.tone[static_cast<size_t>(i)] != tone) {
                tone = in.tone[static_cast<size_t>(i)];
                ++counts.arpeggios;
                break;
            }
        }
    }
    // Applies to tone and noise alike; row s ends with the largest of its own and the dropped
    // volumes.
    if (rescue_volume) {
        for (int i = first; i <= last; ++i) {
            if (in.volume[static_cast<size_t>(i)] > volume) {
                volume = in.volume[static_cast<size_t>(i)];
                ++counts.volumes;
            }
        }
    }
}

// Samples the input at position 0, ratio, 2 ratio, ... (accumulated), each rounded half up.
static channel_rows resample(channel_rows &in, bool noise, double ratio, rescue_counts &counts)
{
    channel_rows out;
    const int n = in.count();
    double position = 0.0;
    int taken = 0;
    while (position + 0.5 < n) {
        const int s = static_cast<int>(position + 0.5);
        if (s - taken >= 2)
            rescue_dropped(in, noise, taken, taken + 1, s - 1, s, counts);
        out.push(in.tone[static_cast<size_t>(s)], in.volume[static_cast<size_t>(s)]);
        position += ratio;
        taken = s;
        if (out.count() >= table.row_cap)
            break;
    }
    return out;
}

// The output row that takes input row `row` or, when that row is dropped, the first row after it:
// the same walk as resample over `rows` input rows. Gives the output's row count when none does.
static int taken_row(int row, double ratio, int rows)
{
    double position = 0.0;
    int taken = 0;
    while (position + 0.5 < rows && taken < CHANNEL_SHORT_ROWS) {
        if (static_cast<int>(position + 0.5) >= row)
            return taken;
        position += ratio;
        ++taken;
    }
    return taken;
}

// The loop row follows the song to the new rate: the old loop file is kept under its backup name,
// like the channels, and the new one written under the new rate's name.
static int convert_loop(const song_name &song, int target, double ratio, int in_rows, int out_rows)
{
    song_loop loop;
    if (int code = song_loop_take(song.prefix, song.rate, table.backup_word, loop); code != TOOL_GO_ON)
        return code;
    if (!loop.present)
        return TOOL_GO_ON;
    song_loop_move(loop, taken_row(loop.row, ratio, in_rows) - loop.row, out_rows);
    loop.name = song_loop_name(song.prefix, target);
    if (!song_loop_backup_existing(loop.name, table.backup_word))
        return 1;
    return song_loop_write_back(loop);
}

// The row counts of the first channel converted, which the loop row follows.
static int first_in_rows = -1;
static int first_out_rows = 0;

// Reads, backs up, resamples and writes one channel, counting it in `converted`; a channel whose file
// does not open is passed over. Gives TOOL_GO_ON, or 1 after a failed rename or write.
static int convert_channel(const song_name &song, bool noise, int number, int target, double ratio, bool verbose,
                           int &converted)
{
    const std::string name = song_channel_name(song.prefix, noise, number, song.rate);
    FILE *f = channel_file_open(name);
    if (!f)
        return TOOL_GO_ON;
    if (verbose)
        std::printf("Opened channel %d: %s\n", number, name.c_str());
    channel_rows in = channel_file_read(f, number, table.row_cap);
    std::fclose(f);
    if (!channel_tool_backup(name, table.backup_word))
        return 1;
    if (verbose)
        std::printf("Imported %d rows\n", in.count());

    rescue_counts counts;
    const channel_rows out = resample(in, noise, ratio, counts);
    if (first_in_rows < 0) {
        first_in_rows = in.count();
        first_out_rows = out.count();
    }
    if (verbose) {
        std::printf("Sampled %d rows\n", out.count());
        if (counts.triggers > 0)
            std::printf("%d noise triggers inserted\n", counts.triggers);
        if (counts.arpeggios > 0)
            std::printf("%d arpeggios moved\n", counts.arpeggios);
        if (counts.volumes > 0)
            std::printf("%d volumes saved\n", counts.volumes);
    }

    // A file already under the new rate's name is kept under its backup name, like the input.
    const std::string out_name = song_channel_name(song.prefix, noise, number, target);
    if (!channel_tool_backup_existing({out_name}, table.backup_word))
        return 1;
    FILE *o = channel_tool_open_output(out_name);
    if (!o || !channel_tool_write_rows(o, out_name, out))
        return 1;
    ++converted;
    return TOOL_GO_ON;
}

static int retime_song(const song_args &args)
{
    if (args.argc - args.next < 2) {
        std::printf("Not enough arguments.\n");
        return -1;
    }

    // Both rates must be positive for the sampling to stay within the input.
    const int target = channel_tool_atoi(args.argv[args.next + 1]);
    if (target <= 0) {
        std::printf("Failed to parse output HZ argument.\n");
        return -1;
    }
    song_name song = song_name_parse(args.argv[args.next]);
    if (song.status == song_name_status::no_underscore || (song.status == song_name_status::ok && song.rate <= 0))
        song.status = song_name_status::no_match;
    if (song.status != song_name_status::ok)
        return song_name_fail(song.status);
    if (song.rate == target) {
        std::printf("File is already at target frequency.\n");
        return 0;
    }

    const double ratio = static_cast<double>(song.rate) / target;
    if (args.verbose) {
        std::printf("Source file at %dHz\n", song.rate);
        std::printf("Desired rate   %dHz\n", target);
        std::printf("Ratio: %lf\n", ratio);
    }
    int converted = 0;
    for (int index = 0; index < 2 * SONG_CHANNEL_NUMBERS; ++index) {
        const bool noise = index >= SONG_CHANNEL_NUMBERS;
        if (int code = convert_channel(song, noise, index % SONG_CHANNEL_NUMBERS, target, ratio, args.verbose,
                                       converted);
            code != TOOL_GO_ON)
            return code;
    }
    if (converted > 0) {
        if (int code = convert_loop(song, target, ratio, first_in_rows, first_out_rows); code != TOOL_GO_ON)
            return code;
    }
    std::printf("%d channels converted to %dHz\n", converted, target);
    std::printf("** DONE **\n");
    return 0;
}

int main(int argc, char **argv)
{
    // The song and the rate follow the options.
    return song_tool_run(table, song_tool_rules(2, "Not enough arguments.\n"), argc, argv, retime_song);
}
