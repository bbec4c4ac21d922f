// interleave3: merges chan2 and chan3 into chan1, cycling through the channels that sound.
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

void arpeggiate(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 Arpeggio3 Tool - v20201005\n\n",
              .usage = {"interleave3 <chan1> <chan2> <chan3>\n",
                        "Performs an arpeggio where appropriate of three channels.\n",
                        "chan3 and chan2 are merged into chan1, alternating when conflicting.\n",
                        "Original files are renamed to .arp3.old\n"},
              .backup_word = "arp3",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 3,
    .renamed = {0, 1, 2},
    .written = {0},
    .process = arpeggiate,
};

// Row j tries the channels starting at j mod 3 (chan1, chan2, chan3, then around);
// the first that sounds supplies the row.
void arpeggiate(std::vector<channel_rows> &rows)
{
    int moved = 0, arped = 0;
    // Rows of all three channels are read at the same index, so the second and third must be at
    // least as long as the first.
    for (size_t j = 0; j < rows[0].tone.size(); ++j) {
        bool sounds[3];
        int k = 0;
        // All three are tested before anything is written, because rows[0] is both an input and
        // the output.
        for (int ch = 0; ch < 3; ++ch) {
            sounds[ch] = channel_row_sounds(rows[static_cast<size_t>(ch)].tone[j],
                                            rows[static_cast<size_t>(ch)].volume[j]);
            k += sounds[ch];
        }
        int supplier = -1;
        // A silent channel passes its turn to the next one. Row 4 starts at 4 % 3 = 1, so it tries
        // chan2, chan3, then chan1; with chan2 silent and chan3 sounding, the supplier is 2.
        for (int tried = 0; tried < 3 && supplier < 0; ++tried) {
            const int ch = static_cast<int>((j + static_cast<size_t>(tried)) % 3);
            if (sounds[ch])
                supplier = ch;
        }
        // Supplier 0 is already in place and -1 means that no channel sounds, so both leave the
        // row untouched.
        if (supplier > 0) {
            rows[0].tone[j] = rows[static_cast<size_t>(supplier)].tone[j];
            rows[0].volume[j] = rows[static_cast<size_t>(supplier)].volume[j];
        }
        // A row with two or more sounding channels counts as arped even when chan1 supplies it.
        if (k >= 2)
            ++arped;
        else if (supplier > 0)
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
