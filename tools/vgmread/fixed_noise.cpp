/*
 * Cuts the noise channel into stretches at its trigger rows and passes over each twice: first to
 * count sounding rows and look for a clash with tone 3, then, if there is none, to rewrite both
 * channels.
 */
#include "fixed_noise.h"

#include "vgm_import.h"

#include <cmath>

namespace {

bool tone_sounds(const channel_rows &ch, size_t r)
{
    return ch.tone[r] > 7 && ch.volume[r] != 0;
}

bool is_fixed_rate(int32_t word)
{
    const int32_t p = word & TONE_PERIOD_MASK;
    return !(word & NOISE_TONE3_RATE) && (p == 16 || p == 32 || p == 64);
}

}  // namespace

bool fixed_noise_moves(double scale)
{
    // log2 gives octaves, and a quarter-tone is 1/24 of one (about 0.0417): 1.03 gives 0.043 and
    // passes, 1.02 gives 0.029 and does not.
    return std::fabs(std::log2(scale)) > 1.0 / 24.0;
}

fixed_noise_counts fixed_noise_follow_tone3(channel_rows &tone3, channel_rows &noise, int rows, double scale)
{
    fixed_noise_counts counts;
    const size_t end = static_cast<size_t>(rows);
    for (size_t start = 0, next; start < end; start = next) {
        next = start + 1;
        // Row 0 opens a stretch even without a trigger.
        while (next < end && !(noise.tone[next] & NOISE_TRIGGER))
            ++next;
        if (!is_fixed_rate(noise.tone[start]))
            continue;
        long long sounding = 0;
        bool free = true;
        for (size_t r = start; r < next; ++r) {
            if (noise.volume[r] > 0) {
                ++sounding;
                free = free && !tone_sounds(tone3, r);
            }
        }
        if (sounding == 0)
            continue;
        if (!free) {
            counts.kept += sounding;
            continue;
        }
        counts.followed += sounding;
        const int32_t period = vgm_import_period(noise.tone[start] & TONE_PERIOD_MASK, scale);
        for (size_t r = start; r < next; ++r) {
            // A tone sounding here coincides with a silent noise row, so it stays untouched.
            if (!tone_sounds(tone3, r)) {
                tone3.tone[r] = period;
                tone3.volume[r] = 0;
            }
            noise.tone[r] = (noise.tone[r] & ~TONE_PERIOD_MASK) | NOISE_TONE3_RATE | (tone3.tone[r] & TONE_PERIOD_MASK);
        }
    }
    return counts;
}
