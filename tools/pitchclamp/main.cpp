// pitchclamp: moves every tone outside the target chip's period range to the nearest end of it.
#include "common/chan/channel_tool.h"
#include "common/chan/chip_range.h"

#include <cstdio>

namespace {

const chip_range *chip = nullptr;
void clamp_tones(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 Tone Clipping Tool - v20200924\n\n",
              .usage = {"pitchclamp (-SN|-AY|-SID) <channel input>\n",
                        "Based on the specified output chip, clips any out-of-range\n",
                        "tones to the minimum or maximum permitted.\n",
                        "Original file is renamed to .pitchclamp.old\n"},
              .options = chip_range_options(&chip),
              .backup_word = "pitchclamp",
              .row_cap = CHANNEL_MAX_ROWS},
    .check_options = [] { return chip_range_chosen(chip); },
    .process = clamp_tones,
};

// The whole tone word is compared, so a word carrying flag bits lies above every range and
// is replaced by the highest period. A row with tone word 0 and volume 0 is an unused row.
void clamp_tones(channel_rows &rows)
{
    int clipped = 0;
    for (size_t i = 0; i < rows.tone.size(); ++i) {
        int32_t &tone = rows.tone[i];
        if (tone == 0 && rows.volume[i] == 0)
            continue;
        if (tone < chip->lowest) {
            tone = chip->lowest;
            ++clipped;
        } else if (tone > chip->highest) {
            tone = chip->highest;
            ++clipped;
        }
    }
    std::printf("%d notes clipped (lossy)\n", clipped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
