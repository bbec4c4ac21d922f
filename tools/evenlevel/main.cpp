// evenlevel: smooths the volume curve by a three-row average or a four-row interpolation.
#include "common/chan/channel_tool.h"

#include <cmath>
#include <cstdio>

namespace {

enum class smoothing { average, hermite, cubic };
// Stays at average unless an option replaces it. smoothed() reads it for every row, so it has to
// be settled before processing starts.
smoothing method = smoothing::average;
void smooth_volumes(channel_rows &rows);

// Each option prints its line as it is met, so the last of them wins.
const channel_tool tool = {
    .table = {.banner = "Tamblo2 Volume Smoothing Tool - v20200919\n\n",
              .usage = {"evenlevel [-hermite|-cubic] <channel input>\n",
                        "Performs a smoothing function on the volume component.\n",
                        "Original file is renamed to .smooth.old\n",
                        "-hermite - Use a Hermite interpolation instead of average\n",
                        "-cubic - use a cubic interpolation instead of average\n"},
              .options = {{.name = "-hermite", .take = [](const char *) {
                               std::printf("Using Hermite interpolation\n");
                               method = smoothing::hermite;
                               return TOOL_GO_ON;
                           }},
                          {.name = "-cubic", .take = [](const char *) {
                               std::printf("Using Cubic interpolation\n");
                               method = smoothing::cubic;
                               return TOOL_GO_ON;
                           }}},
              .backup_word = "smooth",
              .row_cap = CHANNEL_SHORT_ROWS},
    .process = smooth_volumes,
};

// The new value of a target row from the two rows before it (already smoothed), itself and the next row.
double smoothed(double p0, double p1, double p2, double p3)
{
    switch (method) {
    case smoothing::hermite:
        // Catmull-Rom spline half-way between p1 and p2: (-p0 + 9 p1 + 9 p2 - p3) / 16.
        return p1 + 0.5 * (0.5 * (p2 - p0) + 0.5 * ((p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) +
                                                   0.5 * (1.5 * (p1 - p2) + 0.5 * (p3 - p0))));
    case smoothing::cubic:
        // (-p0 + 6 p1 + 4 p2 - p3) / 8.
        return 0.25 * ((p0 - p1) - (p3 - p0)) + 0.125 * (p3 - p0) + 0.5 * (p2 - p0) + p1;
    // The average leaves p0 unused. Older rows still carry on through p1, which has already been
    // smoothed.
    default:
        return (p1 + p2 + p3) / 3.0;
    }
}

// The bounds test lets callers pass a range that runs past either end: a channel with one row
// gives n - 2 = -1, and an empty one has no row to look at.
bool any_loud(const channel_rows &rows, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (i >= 0 && i < rows.count() && rows.volume[static_cast<size_t>(i)] != 0)
            return true;
    return false;
}

// Only the volume is cleared; the tone words of the muted rows stay as they were.
void mute(channel_rows &rows, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (i >= 0 && i < rows.count())
            rows.volume[static_cast<size_t>(i)] = 0;
}

void smooth_volumes(channel_rows &rows)
{
    const int n = rows.count();
    // Both ends are silenced before the loop because its first and last target rows read them as
    // neighbours. The two ranges together cover a channel of four rows or fewer, which therefore
    // ends up wholly silent.
    if (any_loud(rows, 0, 1)) {
        std::printf("Warning: Channel does not start at 0 volume, muting start\n");
        mute(rows, 0, 1);
    }
    if (any_loud(rows, n - 2, n - 1)) {
        std::printf("Warning: Channel does not end at 0 volume, muting end\n");
        mute(rows, n - 2, n - 1);
    }

    int updated = 0, clipped = 0;
    auto &vol = rows.volume;
    // Rows 0, 1, n - 2 and n - 1 are never targets, so with n = 5 only row 2 is smoothed.
    for (int t = 2; n >= 5 && t <= n - 3; ++t) {
        size_t i = static_cast<size_t>(t);
        double b = smoothed(vol[i - 2], vol[i - 1], vol[i], vol[i + 1]);
        // Adding 0.5 and truncating rounds halves up for positive values. Truncation goes towards
        // zero, so a result of -1 becomes 0 here and is not counted as clipped; -1.5 becomes -1
        // and is.
        double rounded = std::trunc(b + 0.5);
        int32_t v;
        if (rounded > VOLUME_MAX) {
            v = VOLUME_MAX;
            ++clipped;
        } else if (rounded < 0) {
            v = 0;
            ++clipped;
        } else {
            v = static_cast<int32_t>(rounded);
        }
        if (v != vol[i])
            ++updated;
        // Storing in place feeds this result into the next rows. Averaging 0 0 9 9 0 0 gives row 2
        // = (0 + 9 + 9) / 3 = 6, then row 3 = (6 + 9 + 0) / 3 = 5.
        vol[i] = v;
    }
    // A clipped row counts here too if its value changed; rows muted at the ends are in neither
    // count.
    std::printf("%d volumes updated\n", updated);
    std::printf("%d volumes clipped\n", clipped);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
