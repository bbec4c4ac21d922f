// levelcap: clamps every volume above a maximum down to that maximum.
#include "common/chan/channel_tool.h"

#include <cstdio>

namespace {

int max_volume = 0;
bool take_maximum(const char *arg);
void clamp_volumes(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 Volume Clamping Tool - v20201008\n\n",
              .usage = {"levelcap <max> <channel input>\n",
                        "Clamps any volume louder than max (1-254). 0 is mute, 255 is maximum.\n",
                        "Original file is renamed to .levelcap.old\n"},
              .backup_word = "levelcap",
              .row_cap = CHANNEL_MAX_ROWS},
    .order = channel_tool::arguments::number_then_file,
    .take_number = take_maximum,
    .process = clamp_volumes,
};

bool take_maximum(const char *arg)
{
    max_volume = channel_tool_atoi(arg);
    if (max_volume < 1 || max_volume > VOLUME_MAX) {
        std::printf("MaxVol of %s doesn't make sense.\n", arg);
        return false;
    }
    return true;
}

// Volumes compare as signed numbers, so a negative volume in a hand-made file is left alone.
void clamp_volumes(channel_rows &rows)
{
    int clipped = 0;
    for (int32_t &v : rows.volume) {
        if (v > max_volume) {
            v = max_volume;
            ++clipped;
        }
    }
    std::printf("%d volumes clipped (lossy)\n", clipped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
