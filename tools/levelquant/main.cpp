// levelquant: reduces the number of distinct volume levels to a given count.
#include "common/chan/channel_tool.h"

#include <cmath>
#include <cstdio>

namespace {

// quantise_volumes divides by this, so take_count must have accepted a count first.
int level_count = 0;
bool take_count(const char *arg);
void quantise_volumes(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 Volume Resolution Reduction Tool - v20200919\n\n",
              .usage = {"levelquant <channel input> <new cnt>\n",
                        "Reduces the number of distinct volume levels from 256 to 'new cnt'\n",
                        "Note that values greater than or equal to 16 are unlikely to affect the final file.\n",
                        "Original file is renamed to .levelquant.old\n"},
              .backup_word = "levelquant",
              .row_cap = CHANNEL_SHORT_ROWS},
    .order = channel_tool::arguments::file_then_number,
    .take_number = take_count,
    .process = quantise_volumes,
};

// The count follows the file name; it is checked after the read and before the backup.
bool take_count(const char *arg)
{
    // A null argument has to be caught before the conversion to a number.
    if (!arg) {
        std::printf("Missing count argument.\n");
        return false;
    }
    level_count = channel_tool_atoi(arg);
    if (level_count < 2 || level_count > 255) {
        std::printf("New size of %d is meaningless, must be 2-255\n", level_count);
        return false;
    }
    // A high count only prints a warning and is still accepted.
    if (level_count >= 16)
        std::printf("Warning: New size greater than 16 will probably not impact final output.\n");
    return true;
}

// Each volume is divided down to a step number, then spread back over 0-255. For a count of 4 both
// steps are 63.75: volume 100 gives q = 1, and 63.75 + 0.5 truncates to 64.
void quantise_volumes(channel_rows &rows)
{
    const double step = 255.0 / level_count;
    // Floating-point rounding makes this level_count - 1 for some counts (13, 26, 31, ...).
    const double levels = std::trunc(255.0 / step);
    // Derived from levels rather than reusing step, so that volume 255 stays 255 when rounding
    // loses a level: a count of 13 gives 12 levels and an out_step of 21.25, and 12 * 21.25 = 255.
    const double out_step = 255.0 / levels;

    int clipped = 0;
    bool seen[VOLUME_MAX + 1] = {};
    int distinct = 0;
    for (int32_t &v : rows.volume) {
        double q = std::trunc(v / step);
        double nv = std::trunc(q * out_step + 0.5);
        // Volumes of 0-255 stay in range by themselves; the clamps catch input outside it and keep
        // the index into seen valid.
        if (nv > VOLUME_MAX) {
            nv = VOLUME_MAX;
            ++clipped;
        } else if (nv < 0) {
            nv = 0;
            ++clipped;
        }
        v = static_cast<int32_t>(nv);
        // Counts values present in the output, so levels that no row uses are left out.
        if (!seen[v]) {
            seen[v] = true;
            ++distinct;
        }
    }
    std::printf("%d volume levels in output\n", distinct);
    std::printf("%d volumes clipped\n", clipped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
