// backfill: merges chan2 into chan1 only where chan1 is silent; chan2's file is left as it was.
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

// Declared ahead because the table below stores its address.
void underlay(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 Underlay Tool - v20240414\n\n",
              .usage = {"backfill <chan1> <chan2>\n",
                        "Merges chan2 into chan1, but chan1 always gets priority.\n",
                        "Original files are renamed to .underlay.old\n"},
              .backup_word = "underlay",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 2,
    .renamed = {0},
    .written = {0},
    .process = underlay,
};

// Edits chan1 in place. The loop is bounded by chan1's tone count alone, so chan2 and both volume
// columns must be at least that long.
void underlay(std::vector<channel_rows> &rows)
{
    channel_rows &chan1 = rows[0];
    const channel_rows &chan2 = rows[1];
    int moved = 0, lost = 0;
    for (size_t j = 0; j < chan1.tone.size(); ++j) {
        // A silent chan2 row counts as neither moved nor lost, so the two totals add up to chan2's
        // sounding rows. If chan2 sounds in rows 0 and 1 and chan1 only in row 0, one is lost and
        // one moved.
        if (!channel_row_sounds(chan2.tone[j], chan2.volume[j]))
            continue;
        if (channel_row_sounds(chan1.tone[j], chan1.volume[j])) {
            ++lost;
            continue;
        }
        // Tone and volume are copied together so that no row mixes the two channels.
        chan1.tone[j] = chan2.tone[j];
        chan1.volume[j] = chan2.volume[j];
        ++moved;
    }
    std::printf("%d tones moved   (non-lossy)\n", moved);
    std::printf("%d tones lost    (lossy)\n", lost);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_merge_run(tool, argc, argv);
}
