// target6581: folds any three channels, tone or noise, into one PSG file for the SID. Each row's
// period becomes the voice's 16-bit frequency register value; the fourth column pair is unused.
#include "common/chan/chip_prep.h"
#include "common/chan/psg_file.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

static const tool_table table = {
    .banner = "Tamblo2 SID Prep Tool - v20201006\n\n",
    .usage = {"target6581 <tone1|noise1> <tone2|noise2> <tone3|noise3> <output>\n",
              "  You must specify 3 channels to prepare - any combination of tone and/or noise.\n",
              "  It is up to you to ensure that you are placing the correct data.\n",
              "  You may leave a channel blank by passing '-' instead of a filename.\n",
              "  The output file is ready for compression with tamblo2.\n"},
    .row_cap = CHANNEL_SHORT_ROWS,
};

// Volume byte at each position: 255 - 17 * position, linear down to silence; the SID volume is
// 15 minus the position.
static const int32_t sid_volume_table[16] = {255, 238, 221, 204, 187, 170, 153, 136,
                                             119, 102, 85,  68,  51,  34,  17,  0};

constexpr int64_t SID_FREQUENCY_MAX = 0xFFFF;

static void announce(int slot, const char *name)
{
    if (std::strcmp(name, "-") == 0)
        std::printf("Channel %d free\n", slot);
    else
        std::printf("Opened SID channel %d (%s): %s\n", slot, std::strstr(name, "_noi") ? "noise" : "tone ", name);
}

// The frequency register value of a period: the tone frequency 111860.8 / period in Hz times
// 2^24 / 1000000 (the SID's step at its 1 MHz clock), rounded. A period of 0 gives no frequency
// and is taken as too high.
static int64_t sid_frequency(int32_t period)
{
    if (period == 0)
        return SID_FREQUENCY_MAX + 1;
    return static_cast<int64_t>((111860.8 / period) * 16.777216 + 0.5);
}

// Volumes to SID volumes and periods to frequency values; a frequency above the register's range
// is held at its top and its note muted.
static void map_to_sid(std::vector<channel_rows> &voices, int rows)
{
    for (channel_rows &v : voices)
        chip_prep_mute_hold(v, rows);

    int muted = 0;
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
        for (channel_rows &v : voices) {
            v.volume[r] = 15 - psg_volume_level(sid_volume_table, v.volume[r]);
            int64_t frequency = sid_frequency(v.tone[r]);
            if (frequency > SID_FREQUENCY_MAX) {
                frequency = SID_FREQUENCY_MAX;
                if (v.volume[r] > 0) {
                    v.volume[r] = 0;
                    ++muted;
                }
            }
            v.tone[r] = static_cast<int32_t>(frequency);
        }
    }
    std::printf("%d notes muted (lossy)\n", muted);

    // The noise pair is not used by the SID: constant 1 and 0 in every row.
    channel_rows unused;
    unused.tone.assign(static_cast<size_t>(rows), 1);
    unused.volume.assign(static_cast<size_t>(rows), 0);
    voices.push_back(std::move(unused));
}

int main(int argc, char **argv)
{
    return chip_prep_run({.table = table, .channels = 3, .announce = announce, .process = map_to_sid},
                         argc, argv);
}
