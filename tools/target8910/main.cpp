// target8910: folds three tone channels and a noise channel into one PSG file for the AY-3-8910.
// The AY's noise has no volume of its own: it sounds through a tone channel, chosen by the mixer
// code written in the noise volume column.
#include "common/chan/chip_prep.h"
#include "common/chan/psg_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

static const tool_table table = {
    .banner = "Tamblo2 AY Prep Tool - v20201006\n\n",
    .usage = {"target8910 <tone1> <tone2> <tone3> <noise> <output>\n",
              "  You must specify 4 channels to prepare - three tone and one noise.\n",
              "  It is up to you to ensure that you are placing the correct data.\n",
              "  The frequency is not verified - again, up to you to verify they are the same.\n",
              "  You may leave a channel blank by passing '-' instead of a filename.\n",
              "  Volumes will be mapped to the AY range, and the noise volume\n",
              "  will be mapped against whichever tone is closest. (Pre-process using\n",
              "  other tools to force it one way or another.)\n",
              "  The output file is ready for compression with tamblo2.\n"},
    .row_cap = CHANNEL_SHORT_ROWS,
};

// Mixer codes: through which tone channel the noise sounds.
constexpr int32_t MIX_NONE = PSG_MIXER_NO_NOISE1 | PSG_MIXER_NO_NOISE2 | PSG_MIXER_NO_NOISE3;
constexpr int32_t MIX_TONE1 = PSG_MIXER_NO_NOISE2 | PSG_MIXER_NO_NOISE3;
constexpr int32_t MIX_TONE2 = PSG_MIXER_NO_NOISE1 | PSG_MIXER_NO_NOISE3;
constexpr int32_t MIX_TONE3 = PSG_MIXER_NO_NOISE1 | PSG_MIXER_NO_NOISE2;
constexpr int32_t MIX_TONE3_ALONE = MIX_TONE3 | PSG_MIXER_TONE3_OFF;

constexpr int32_t AY_NOISE_PERIOD_MAX = 0x1F;

struct ay_counts {
    int tones_moved = 0;
    int mutes_mapped = 0;
    int noises_clipped = 0;
    int noises_mapped = 0;
};

static bool is_free(const channel_rows &s, size_t r)
{
    return s.tone[r] <= 7 || s.volume[r] == 0;
}

// The mixer code for a noise at AY volume v in row r: a tone channel already at v, else tone 3
// freed for the noise (its note moving to a free channel), else the nearest volume, tone 3 winning
// ties over 2, 2 over 1, and 1 over dropping the noise.
static int32_t route_noise(channel_rows &t1, channel_rows &t2, channel_rows &t3, int32_t v, size_t r,
                           ay_counts &counts)
{
    if (v == 0)
        return MIX_NONE;
    if (t1.volume[r] == v)
        return MIX_TONE1;
    if (t2.volume[r] == v)
        return MIX_TONE2;
    if (t3.volume[r] == v)
        return MIX_TONE3;
    if (is_free(t3, r)) {
        t3.volume[r] = v;
        return MIX_TONE3_ALONE;
    }
    for (channel_rows *other : {&t2, &t1}) {
        if (is_free(*other, r)) {
            other->tone[r] = t3.tone[r];
            other->volume[r] = t3.volume[r];
            t3.volume[r] = v;
            ++counts.tones_moved;
            return MIX_TONE3_ALONE;
        }
    }
    ++counts.noises_mapped;
    int32_t code = MIX_TONE3, best = std::abs(v - t3.volume[r]);
    if (std::abs(v - t2.volume[r]) < best) {
        code = MIX_TONE2;
        best = std::abs(v - t2.volume[r]);
    }
    if (std::abs(v - t1.volume[r]) < best) {
        code = MIX_TONE1;
        best = std::abs(v - t1.volume[r]);
    }
    return v < best ? MIX_NONE : code;
}

static void map_to_ay(std::vector<channel_rows> &slots, int rows)
{
    ay_counts counts;
    for (channel_rows &s : slots)
        counts.mutes_mapped += chip_prep_mute_hold(s, rows);

    channel_rows &noise = slots[3];
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
        for (channel_rows &s : slots)
            s.volume[r] = 15 - psg_volume_level(ay_volume_table, s.volume[r]);
        if ((noise.tone[r] & TONE_PERIOD_MASK) > AY_NOISE_PERIOD_MAX) {
            noise.tone[r] = (noise.tone[r] & ~TONE_PERIOD_MASK) | AY_NOISE_PERIOD_MAX;
            ++counts.noises_clipped;
        }
        noise.volume[r] = route_noise(slots[0], slots[1], slots[2], noise.volume[r], r, counts);
    }

    std::printf("%d tones moved    (non-lossy)\n", counts.tones_moved);
    std::printf("%d mutes mapped   (non-lossy)\n", counts.mutes_mapped);
    std::printf("%d tones clipped  (lossy)\n", 0);
    std::printf("%d noises clipped (lossy)\n", counts.noises_clipped);
    std::printf("%d noises mapped  (lossy)\n", counts.noises_mapped);
}

int main(int argc, char **argv)
{
    return chip_prep_run({.table = table,
                          .channels = 4,
                          .announce = chip_prep_announce_tone_noise,
                          .process = map_to_ay},
                         argc, argv);
}
