// twincull: silences chan2 wherever both channels hold the same tone word.
#include "common/chan/channel_merge.h"

#include <cstdio>

namespace {

void cull_duplicates(std::vector<channel_rows> &rows);

const channel_merge_tool tool = {
    .table = {.banner = "Tamblo2 Duplicates Tool - v20201005\n\n",
              .usage = {"twincull <chan1> <chan2>\n",
                        "Mutes channel 2 any time both channels have the same note.\n",
                        "If chan2 was louder, its volume is transfered to chan1.\n",
                        "Original files are renamed to .dupes.old\n"},
              .backup_word = "dupes",
              .row_cap = CHANNEL_SHORT_ROWS},
    .channels = 2,
    .renamed = {0, 1},
    .written = {0, 1},
    .process = cull_duplicates,
};

// Whole tone words are compared, whatever the volumes; chan1 takes chan2's volume when it was louder,
// and every such row counts as a mute, also when chan2 was silent already.
void cull_duplicates(std::vector<channel_rows> &rows)
{
    channel_rows &chan1 = rows[0];
    channel_rows &chan2 = rows[1];
    int updates = 0, mutes = 0;
    for (size_t j = 0; j < chan1.tone.size(); ++j) {
        if (chan1.tone[j] != chan2.tone[j])
            continue;
        if (chan2.volume[j] > chan1.volume[j]) {
            chan1.volume[j] = chan2.volume[j];
            ++updates;
        }
        chan2.volume[j] = 0;
        ++mutes;
    }
    std::printf("%d volume updates to channel 1\n", updates);
    std::printf("%d mutes on channel 2\n", mutes);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_merge_run(tool, argc, argv);
}
