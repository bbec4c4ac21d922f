// hissfollow: copies a tone channel's periods into a noise channel wherever the tone sounds.
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

enum class noise_type { kept, periodic, white };
noise_type forced = noise_type::kept;
bool take_mode(const char *arg);
void follow_tone(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 HissFollow Tool - v20240414\n\n",
              .usage = {"hissfollow <noise_chan> <tone_chan> [P|W]\n",
                        "Merges tone_chan into noise_chan when not muted.\n",
                        "Noise volume is preserved, as are flags.\n",
                        "Optionally, add a 'P' or 'W' to force periodic or\n",
                        "white noise when overwriting. Usually will want P\n",
                        "Original files are renamed to .hissfollow.old\n"},
              .backup_word = "hissfollow",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 2,
    .renamed = {0},
    .written = {0},
    .take_argument = take_mode,
    .process = follow_tone,
};

// Only the first character of the mode counts, upper case only.
bool take_mode(const char *arg)
{
    if (!arg)
        return true;
    if (arg[0] == 'P') {
        std::printf("Will force periodic noise\n");
        forced = noise_type::periodic;
    } else if (arg[0] == 'W') {
        std::printf("Will force white noise\n");
        forced = noise_type::white;
    } else {
        std::printf("Unknown argument '%s'\n", arg);
        return false;
    }
    return true;
}

// Channel 0 is the noise, channel 1 the tone. The noise keeps its volume and its flag nibble,
// so a silent noise row stays silent with the tone's period.
void follow_tone(std::vector<channel_rows> &rows)
{
    channel_rows &noise = rows[0];
    const channel_rows &tone = rows[1];
    int moved = 0, lost = 0, type_changed = 0;
    for (size_t i = 0; i < noise.tone.size(); ++i) {
        const int32_t t = tone.tone[i];
        const int32_t n = noise.tone[i];
        if (t <= 7 || tone.volume[i] == 0)
            continue;
        if (channel_row_sounds(n, noise.volume[i]) && ((n ^ t) & ~TONE_FLAG_MASK) != 0)
            ++lost;
        int32_t merged = (t & ~TONE_FLAG_MASK) | (n & TONE_FLAG_MASK);
        ++moved;
        if (forced == noise_type::periodic && !(merged & NOISE_PERIODIC)) {
            merged |= NOISE_PERIODIC;
            ++type_changed;
        } else if (forced == noise_type::white && (merged & NOISE_PERIODIC)) {
            merged &= ~NOISE_PERIODIC;
            ++type_changed;
        }
        noise.tone[i] = merged;
    }
    std::printf("%d tones moved        (non-lossy)\n", moved);
    std::printf("%d noise tones lost   (lossy)\n", lost);
    std::printf("%d noise type changed (lossy)\n", type_changed);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_merge_run(tool, argc, argv);
}
