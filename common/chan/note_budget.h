// Bringing the number of distinct tone periods of a song down to a wanted count, in passes that
// move rarely used periods onto a grid that gets coarser from pass to pass. Periods near the
// musical notes of the TI-99/4A are favoured, so that they move last.
//
// Rows with the same period always move together, so the passes work on a histogram of the
// 4096 periods and a composed period map, which is applied to the rows once at the end.
#pragma once

#include "song_set.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Every 12-bit period.
constexpr int NOTE_PERIODS = 4096;
// A song using this many distinct periods or more is refused.
constexpr int NOTE_BUDGET_PERIOD_LIMIT = 4095;
// Number of musical reference periods.
constexpr int NOTE_REFERENCES = 69;

// The musical notes A2 (110 Hz) to F8, as periods of the tone divider.
extern const std::array<int, NOTE_REFERENCES> note_budget_reference;

// Rows per period (the low 12 bits of the tone word).
using note_histogram = std::array<int64_t, NOTE_PERIODS>;

// Counts the rows of every channel of the set by period.
note_histogram note_budget_count(const song_set &set);

// Number of periods used by at least one row.
int note_budget_distinct(const note_histogram &rows);

// One count of the passes: the distinct periods found, then, for a reducing pass, its step and
// the rows it adjusted. The last count has step 0. A record with repeat above 1 stands for that
// many passes at consecutive steps from `step`, alike in their count, each adjusting no row.
struct note_budget_pass {
    int distinct = 0;
    int64_t step = 0;
    int64_t ticks = 0;
    int64_t repeat = 1;
};

// The outcome of the passes.
struct note_budget_plan {
    std::vector<note_budget_pass> passes;
    int64_t snapped = 0;   // rows found in a reference window, once per window, over every pass
    int64_t adjusted = 0;  // rows adjusted, over every pass
    std::array<int32_t, NOTE_PERIODS> period{};  // the final period of each original period
    std::array<bool, NOTE_PERIODS> moved{};      // whether rows of that original period were ever adjusted
};

// Runs the passes on the histogram until at most `wanted` periods remain. `tolerance` is the
// half width of each reference window; `wanted` is at least 1.
note_budget_plan note_budget_plan_passes(const note_histogram &rows, int wanted, int tolerance);

// Rewrites the tone word of every row whose period was adjusted as its flag nibble plus its
// final period; other rows keep their tone word whole.
void note_budget_apply(const note_budget_plan &plan, song_set &set);

// How many reference windows of half width `tolerance` contain each period.
std::array<int, NOTE_PERIODS> note_budget_windows(int tolerance);

// A period rounded to the nearest multiple of step, halves upward; one that would leave
// 12 bits is rounded down to the largest multiple that fits.
int32_t note_budget_round(int32_t period, int64_t step);

// The popularity counter of a period used by `rows` rows and lying in `windows` reference
// windows: rows times 3 per window, held at the largest 32-bit value instead of overflowing.
int64_t note_budget_popularity(int64_t rows, int windows);
