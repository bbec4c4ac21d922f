#include "chip_prep.h"

#include "channel_tool.h"
#include "psg_file.h"

#include <cstdio>
#include <cstring>

bool chip_prep_start(const char *banner, const std::vector<const char *> &usage, int argc, int needed)
{
    std::printf("%s", banner);
    if (argc - 1 >= needed)
        return true;
    for (const char *line : usage)
        std::printf("%s", line);
    return false;
}

void chip_prep_announce_tone_noise(int slot, const char *name)
{
    const char *kind = slot < 3 ? "tone" : "noise";
    if (std::strcmp(name, "-") == 0)
        std::printf("Channel %d (%s) free\n", slot, kind);
    else
        std::printf("Opened %s channel %d: %s\n", kind, slot, name);
}

bool chip_prep_load(char **names, int count, const chip_prep_announce &announce, std::vector<channel_rows> &slots)
{
    std::vector<FILE *> files;
    for (int slot = 0; slot < count; ++slot) {
        FILE *f = nullptr;
        if (std::strcmp(names[slot], "-") != 0) {
            f = channel_tool_open_input(names[slot], slot);
            if (!f) {
                channel_tool_close_inputs(files);
                return false;
            }
        }
        files.push_back(f);
        announce(slot, names[slot]);
    }
    slots = channel_files_read_lockstep(files, CHANNEL_SHORT_ROWS);
    channel_tool_close_inputs(files);
    std::printf("Imported %d rows\n", slots.empty() ? 0 : slots[0].count());
    return true;
}

int chip_prep_mute_hold(channel_rows &slot, int rows)
{
    int changed = 0;
    for (size_t r = 1; r < static_cast<size_t>(rows > 0 ? rows : 0); ++r) {
        if (slot.volume[r] == 0 && slot.tone[r] != slot.tone[r - 1]) {
            slot.tone[r] = slot.tone[r - 1];
            ++changed;
        }
    }
    return changed;
}

bool chip_prep_write(const std::string &name, const std::array<const channel_rows *, 4> &pairs, int rows)
{
    FILE *f = channel_tool_open_output(name);
    if (!f)
        return false;
    int err = psg_rows_write(f, pairs, rows);
    if (err)
        channel_tool_print_write_failure(name, err);
    return err == 0;
}
