// pitchgate: silences every row whose tone lies outside the target chip's period range.
#include "channel_tool.h"
#include "chip_range.h"

#include <cstdio>

static const chip_range *chip = nullptr;

// The whole tone word is compared, flags included; every row is checked, silent ones too.
static void mute_tones(channel_rows &rows)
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

int main(int argc, char **argv)
{
    channel_tool tool{
        .banner = "Tamblo2 Tone Muting Tool - v20201004\n\n",
        .usage = {"pitchgate (-SN|-AY|-SID) <channel input>\n",
                  "Based on the specified output chip, mutes any out-of-range tones.\n",
                  "Original file is renamed to .pitchgate.old\n"},
        .backup_word = "pitchgate",
        .row_cap = CHANNEL_MAX_ROWS,
        .process = mute_tones,
    };
    chip_range_options(tool, &chip);
    return channel_tool_run(tool, argc, argv);
}
