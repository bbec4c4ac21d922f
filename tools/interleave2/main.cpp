// interleave2: merges chan2 into chan1, alternating row by row where both sound (an arpeggio).
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

// Declared ahead of its body because the tool table below stores its address.
void arpeggiate(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 Arpeggio Tool - v20201005\n\n",
              .usage = {"interleave2 <chan1> <chan2>\n",
                        "Performs an arpeggio where appropriate of two channels.\n",
                        "chan2 is merged into chan1, alternating when conflicting.\n",
                        "Original files are renamed to .arp.old\n"},
              .backup_word = "arp",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 2,
    .renamed = {0, 1},
    .written = {0},
    .process = arpeggiate,
};

// Where both sound, odd rows take chan2 and even rows keep chan1.
void arpeggiate(std::vector<channel_rows> &rows)
{
    // The result is built in place in chan1, which is why the table lists only index 0 as written.
    channel_rows &chan1 = rows[0];
    const channel_rows &chan2 = rows[1];
    int moved = 0, arped = 0;
    // The length comes from chan1 alone, so chan2 must hold at least as many rows.
    for (size_t j = 0; j < chan1.tone.size(); ++j) {
        if (!channel_row_sounds(chan2.tone[j], chan2.volume[j]))
            continue;
        const bool chan1_sounds = channel_row_sounds(chan1.tone[j], chan1.volume[j]);
        // With both sounding on rows 4 and 5, row 4 stops here and row 5 is overwritten by chan2.
        if (chan1_sounds && j % 2 == 0)
            continue;
        chan1.tone[j] = chan2.tone[j];
        chan1.volume[j] = chan2.volume[j];
        // This uses the answer taken before the copy, since chan1 now holds chan2's row. Conflicts
        // on even rows are not counted.
        if (chan1_sounds)
            ++arped;
        else
            ++moved;
    }
    std::printf("%d tones moved   (non-lossy)\n", moved);
    std::printf("%d tones arped   (lossy)\n", arped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_merge_run(tool, argc, argv);
}
