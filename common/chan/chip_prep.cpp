#include "chip_prep.h"
#include "tool_main.h"

#include "channel_tool.h"
#include "psg_file.h"
#include "song_loop.h"

#include <climits>
#include <cstdio>
#include <cstring>

void chip_prep_announce_tone_noise(int slot, const char *name)
{
    const char *kind = slot < 3 ? "tone" : "noise";
    if (std::strcmp(name, "-") == 0)
        std::printf("Channel %d (%s) free\n", slot, kind);
    else
        std::printf("Opened %s channel %d: %s\n", kind, slot, name);
}

// Works forward in place, so a held tone word spreads through a whole silent run: tones 5, 9, 7
// with volumes 15, 0, 0 become 5, 5, 5 and the result is 2. Row 0 has no predecessor and stays as
// it is.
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

// Opens the slot arguments in order, reads them in lockstep and closes them; false, with every
// file closed, when one does not open.
static bool load_slots(const chip_prep_tool &tool, char **names, std::vector<channel_rows> &slots)
{
    std::vector<FILE *> files;
    for (int slot = 0; slot < tool.channels; ++slot) {
        FILE *f = nullptr;
        if (std::strcmp(names[slot], "-") != 0) {
            f = channel_tool_open_input(names[slot], slot);
            if (!f) {
                channel_tool_close_inputs(files);
                return false;
            }
        }
        files.push_back(f);
        tool.announce(slot, names[slot]);
    }
    slots = channel_files_read_lockstep(files, tool.table.row_cap);
    channel_tool_close_inputs(files);
    return true;
}

static bool write_psg(const char *name, const std::vector<channel_rows> &pairs, int rows)
{
    FILE *f = channel_tool_open_output(name);
    if (!f)
        return false;
    int err = psg_rows_write(f, {&pairs[0], &pairs[1], &pairs[2], &pairs[3]}, rows);
    if (err)
        channel_tool_print_write_failure(name, err);
    return err == 0 && channel_tool_commit_output(name);
}

// The loop point of the song the slots come from (found from the first slot that names a file)
// goes beside the PSG file; a song without one writes nothing more.
static bool copy_loop(const chip_prep_tool &tool, char **names, int rows, const char *psg)
{
    for (int slot = 0; slot < tool.channels; ++slot) {
        if (std::strcmp(names[slot], "-") == 0)
            continue;
        const std::string loop_name = song_loop_name_of_channel(names[slot]);
        if (loop_name.empty())
            return true;
        song_loop loop = song_loop_read(loop_name);
        song_loop_move(loop, 0, rows);
        return song_loop_write(loop, song_loop_psg_name(psg));
    }
    return true;
}

static int chip_prep_steps(const chip_prep_tool &tool, int argc, char **argv)
{
    // Every argument is a slot or the output, "-" being a blank slot: none is ever an option.
    const tool_scan_rules rules = {.min_arguments = tool.channels + 1, .positional_at_end = INT_MAX};
    if (const tool_scan scan = tool_scan_options(tool.table, rules, argc, argv); scan.code != TOOL_GO_ON)
        return scan.code;

    std::vector<channel_rows> slots;
    if (!load_slots(tool, argv + 1, slots))
        return 1;
    const int rows = slots[0].count();
    std::printf("Imported %d rows\n", rows);

    tool.process(slots, rows);

    if (!write_psg(argv[tool.channels + 1], slots, rows) || !copy_loop(tool, argv + 1, rows, argv[tool.channels + 1]))
        return 1;
    std::printf("** DONE **\n");
    return 0;
}

int chip_prep_run(const chip_prep_tool &tool, int argc, char **argv)
{
    // Whatever escapes the steps ends the run like any failure, with the undo.
    return channel_tool_finish(
        tool_main(argc, argv, 1, [&tool](int c, char **v) { return chip_prep_steps(tool, c, v); }));
}
