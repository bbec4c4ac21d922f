// pitchgate: silences every row whose tone lies outside the target chip's period range.
#include "common/chan/channel_tool.h"
#include "common/chan/chip_range.h"

#include <cstdio>

namespace {

const chip_range *chip = nullptr;
void mute_tones(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 Tone Muting Tool - v20201004\n\n",
              .usage = {"pitchgate (-SN|-AY|-SID) <channel input>\n",
                        "Based on the specified output chip, mutes any out-of-range tones.\n",
                        "Original file is renamed to .pitchgate.old\n"},
              .options = chip_range_options(&chip),
              .backup_word = "pitchgate",
              .row_cap = CHANNEL_MAX_ROWS},
    .check_options = [] { return chip_range_chosen(chip); },
    .process = mute_tones,
};

// The whole tone word is compared, flags included; every row is checked, silent ones too.
void mute_tones(channel_rows &rows)
{
    int muted = 0;
    for (size_t i = 0; i < rows.tone.size(); ++i) {
        if (rows.tone[i] < chip->lowest || rows.tone[i] > chip->highest) {
            rows.volume[i] = 0;
            rows.tone[i] = chip->lowest;
            ++muted;
        }
    }
    std::printf("%d notes muted (lossy)\n", muted);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
