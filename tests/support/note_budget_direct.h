// The note count reduction done the plain way, pass by pass over every row, to check the
// histogram form against it (tests) and to measure it (benchmark).
#pragma once

#include "note_budget.h"

namespace tamblo_test {

// Reduces the channels in place, row by row, and gives the same record of passes and totals
// as note_budget_plan_passes (its period map is left empty).
inline note_budget_plan note_budget_direct(std::vector<channel_rows> &channels, int wanted, int tolerance)
{
    note_budget_plan plan;
    const std::array<int, NOTE_PERIODS> windows = note_budget_windows(tolerance);
    // Per-period tables are cleared through the rows that use them, so a pass costs its rows only.
    std::array<int64_t, NOTE_PERIODS> seen_in{}, counter{};
    int64_t step = 1;
    for (int64_t pass = 1;; ++pass) {
        int distinct = 0;
        for (const channel_rows &ch : channels) {
            for (int32_t tone : ch.tone) {
                int64_t &seen = seen_in[static_cast<size_t>(tone & TONE_PERIOD_MASK)];
                distinct += seen != pass;
                seen = pass;
            }
        }
        if (distinct <= wanted) {
            plan.passes.push_back({distinct, 0, 0, 1});
            return plan;
        }
        ++step;

        for (const channel_rows &ch : channels)
            for (int32_t tone : ch.tone)
                counter[static_cast<size_t>(tone & TONE_PERIOD_MASK)] = 0;
        for (const channel_rows &ch : channels) {
            for (int32_t tone : ch.tone) {
                const size_t p = static_cast<size_t>(tone & TONE_PERIOD_MASK);
                ++counter[p];
                plan.snapped += windows[p];
            }
        }

        int64_t ticks = 0;
        for (channel_rows &ch : channels) {
            for (int32_t &tone : ch.tone) {
                const int32_t p = tone & TONE_PERIOD_MASK;
                const size_t k = static_cast<size_t>(p);
                if (p != 0 && note_budget_popularity(counter[k], windows[k]) < step) {
                    tone = (tone & TONE_FLAG_MASK) + note_budget_round(p, step);
                    ++ticks;
                }
            }
        }
        plan.passes.push_back({distinct, step, ticks, 1});
        plan.adjusted += ticks;
    }
}

}  // namespace tamblo_test
