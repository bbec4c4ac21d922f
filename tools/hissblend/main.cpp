// hissblend: merges two noise channels, the louder winning in each row, and marks rate changes.
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

void blend_noise(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 Noise Merge Tool - v20210707\n\n",
              .usage = {"hissblend <chan1> <chan2>\n",
                        "Merges chan2 into chan 1 by taking the louder of the two channels.\n",
                        "Original files are renamed to .merge.old\n"},
              .backup_word = "merge",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 2,
    .renamed = {0, 1},
    .written = {0},
    .process = blend_noise,
};

// With equal volumes chan1 keeps its row. Afterwards the trigger flag marks row 0 and every row whose
// period differs from the merged row before it, so the noise restarts where its rate changes.
void blend_noise(std::vector<channel_rows> &rows)
{
    channel_rows &chan1 = rows[0];
    const channel_rows &chan2 = rows[1];
    int moved = 0, overridden = 0;
    for (size_t i = 0; i < chan1.tone.size(); ++i) {
        if (chan2.volume[i] > 0 && (chan1.volume[i] == 0 || chan2.volume[i] > chan1.volume[i])) {
            if (chan1.volume[i] == 0)
                ++moved;
            else
                ++overridden;
            chan1.tone[i] = chan2.tone[i];
            chan1.volume[i] = chan2.volume[i];
        }
        if (i == 0 || (chan1.tone[i] & TONE_PERIOD_MASK) != (chan1.tone[i - 1] & TONE_PERIOD_MASK))
            chan1.tone[i] |= NOISE_TRIGGER;
    }
    std::printf("%d tones moved      (non-lossy)\n", moved);
    std::printf("%d tones overridden (lossy)\n", overridden);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_merge_run(tool, argc, argv);
}
