// hisssnap: moves the noise rate of every sounding row to the nearest of the SN76489's fixed rates.
#include "common/chan/channel_tool.h"
#include "common/chan/noise_rate.h"

#include <cstdio>

namespace {

void snap_noise_rates(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 SN Noise Fix Tool - v20201006\n\n",
              .usage = {"hisssnap <noise channel input>\n",
                        "Remaps noise frequencies to fixed SN rates.\n",
                        "Original file is renamed to .hisssnap.old\n"},
              .backup_word = "hisssnap",
              .row_cap = CHANNEL_MAX_ROWS},
    .noise_channel = true,
    .process = snap_noise_rates,
};

// Silent rows are left alone. A snapped row keeps its flag nibble; its other bits are cleared.
void snap_noise_rates(channel_rows &rows)
{
    int remapped = 0;
    for (size_t i = 0; i < rows.tone.size(); ++i) {
        if (rows.volume[i] <= 0)
            continue;
        int32_t &tone = rows.tone[i];
        const int32_t period = tone & TONE_PERIOD_MASK;
        const int32_t snapped = noise_rate_snap(period);
        tone = snapped | (tone & TONE_FLAG_MASK);
        if (snapped != period)
            ++remapped;
    }
    std::printf("%d noises remapped (lossy)\n", remapped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
