// rumbler: moves bass notes that the SN76489's 10-bit tone period cannot play into a new
// channel of periodic noise, whose period is the tone's period divided by 15.
#include "song_set.h"

#include <cstdio>

static bool mute_others = true;

static const tool_table table = {
    .banner = "Tamblo2 Bass to SN Noise conversion Tool - v20201006\n\n",
    .usage = {"rumbler [-q] [-nomute] <song>\n",
              "Converts tones lower in frequency than supported on the SN chip\n",
              "into periodic noise. A /new/ noise channel is written to support this.\n",
              "-q - quiet verbose output\n",
              "-nomute - in case of multiple basslines, the loudest one will be moved.\n",
              "          Quieter ones are /muted/ unless you pass this line.\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n",
              "Original files are renamed to .rumbler.old\n"},
    .options = {{.name = "-nomute", .take = [](const char *) { mute_others = false; return TOOL_GO_ON; }}},
    .backup_word = "rumbler",  // files become "%s.rumbler.old"
    .row_cap = CHANNEL_MAX_ROWS,
};

// The highest tone word the SN76489's tone period holds; a whole tone word above it is bass.
constexpr int32_t sn_period_max = 0x3FF;

struct bass_counts {
    int moved = 0;
    int others = 0;
};

// The new channel's number: one above every channel number of the song, tone or noise.
static int new_channel_number(const song_set &set)
{
    int highest = 0;
    for (const song_channel &ch : set.channels)
        if (ch.number > highest)
            highest = ch.number;
    return highest + 1;
}

// Adds the new noise channel at the end of the set, every row tone word 1 and volume 0.
static void add_noise_channel(song_set &set, int number)
{
    song_channel ch;
    ch.noise = true;
    ch.number = number;
    ch.name = song_channel_name(set.prefix, true, number, set.rate);
    ch.added = true;
    ch.rows.tone.assign(static_cast<size_t>(set.row_count), 1);
    ch.rows.volume.assign(static_cast<size_t>(set.row_count), 0);
    set.channels.push_back(std::move(ch));
}

// Moves the loudest bass note of row r (first in set order among equals) into the new channel.
static void move_bass(song_set &set, size_t loaded, int r, bass_counts &counts)
{
    const size_t row = static_cast<size_t>(r);
    channel_rows &noise = set.channels[loaded].rows;
    song_channel *loudest = nullptr;
    int found = 0;
    for (size_t c = 0; c < loaded; ++c) {
        channel_rows &rows = set.channels[c].rows;
        if (rows.tone[row] > sn_period_max && rows.volume[row] > 0) {
            ++found;
            if (!loudest || rows.volume[row] > loudest->rows.volume[row])
                loudest = &set.channels[c];
        }
    }
    if (!loudest)
        return;

    const int32_t w = loudest->rows.tone[row];
    const int32_t period = static_cast<int32_t>(w / 15.0 + 0.5);
    int32_t tone = period + NOISE_PERIODIC;
    if (r == 0 || (period & TONE_PERIOD_MASK) != (noise.tone[row - 1] & TONE_PERIOD_MASK))
        tone += NOISE_TRIGGER;
    noise.tone[row] = tone;
    noise.volume[row] = loudest->rows.volume[row];
    loudest->rows.tone[row] = 1;
    loudest->rows.volume[row] = 0;
    ++counts.moved;

    if (found >= 2 && mute_others) {
        for (size_t c = 0; c < loaded; ++c) {
            channel_rows &rows = set.channels[c].rows;
            if (rows.tone[row] > sn_period_max) {
                rows.tone[row] = 1;
                rows.volume[row] = 0;
            }
        }
    }
    counts.others += found - 1;
}

static void print_counts(const song_set &set, const bass_counts &counts)
{
    const int cells = set.row_count * static_cast<int>(set.channels.size());
    std::printf("\n");
    if (counts.moved > 0)
        std::printf("%d/%d notes moved (non-lossy)\n", counts.moved, cells);
    if (counts.others > 0) {
        if (mute_others)
            std::printf("%d/%d notes muted (lossy).\n", counts.others, cells);
        else
            std::printf("WARNING:: %d bass notes remain - run again or process with another tool.\n", counts.others);
    }
    std::printf("\n");
}

static int move_bass_to_noise(const song_args &args)
{
    song_set set;
    if (int code = song_set_load_named(
            args.argv[args.next],
            {.channel_limit = SONG_MAX_CHANNELS - 1, .verbose = args.verbose, .row_cap = table.row_cap}, set);
        code != TOOL_GO_ON)
        return code;
    const int number = new_channel_number(set);
    if (number >= SONG_CHANNEL_NUMBERS) {
        std::printf("Highest channel index is too high, please make room at 99 or lower.\n");
        return -1;
    }
    if (int code = song_set_backup(set, table.backup_word); code != TOOL_GO_ON)
        return code;

    const size_t loaded = set.channels.size();
    add_noise_channel(set, number);
    bass_counts counts;
    for (int r = 0; r < set.row_count; ++r)
        move_bass(set, loaded, r, counts);
    if (args.verbose)
        print_counts(set, counts);
    return song_set_write(set);
}

int main(int argc, char **argv)
{
    return song_tool_run(table, argc, argv, move_bass_to_noise);
}
