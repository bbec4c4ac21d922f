// Fitting the tone periods of a bank's songs into its shared tone table: the nearest periods are
// merged, the merge that moves rows the fewest cents first, until few enough distinct periods remain.
//
// Periods are merged over all the songs at once, since the bank's songs share one table. Each group
// of merged periods plays as the one of its periods that the most tone rows use, so that the fewest
// rows move. Period 0 is no pitch: it is never moved and nothing moves onto it.
#pragma once

#include "psg_file.h"

#include <array>
#include <cstdint>
#include <vector>

// Every 12-bit period.
constexpr int TONE_FIT_PERIODS = 4096;

// Tone rows per period (the low 12 bits of a tone column).
using tone_fit_histogram = std::array<int64_t, TONE_FIT_PERIODS>;

// The distance in cents between two periods above 0: 1200 * |log2(from / to)|. A period is the
// divider of the chip's clock, so the ratio of two periods is the ratio of their pitches.
double tone_fit_cents(int32_t from, int32_t to);

// The period each period plays as, the periods left, and the largest move of a used period.
struct tone_fit_plan {
    std::array<int32_t, TONE_FIT_PERIODS> period{};  // the final period of each period
    int distinct_before = 0;                         // periods that rows use
    int distinct_after = 0;                          // periods left after the merges
    double largest_cents = 0;                        // the largest move of a used period
};

// Merges the used periods of `rows` until at most `limit` (2 or more) remain; with `limit` or
// fewer used, every period stays. Of the merges at hand, joining two neighbouring groups, the one
// whose largest move is the fewest cents comes first; on a tie, the one that moves fewer rows.
tone_fit_plan tone_fit_plan_merges(const tone_fit_histogram &rows, int limit);

// What fitting the songs did.
struct tone_fit_result {
    int distinct_before = 0;  // distinct tone periods over the songs
    int distinct_after = 0;   // distinct tone periods left
    int64_t rows_moved = 0;   // tone rows (one per tone column of a line) whose period changed
    int64_t rows_total = 0;   // tone rows over the songs
    double largest_cents = 0; // the largest move of any tone row
};

// Fits the tone columns of `songs` into at most `limit` (2 or more) distinct periods: each moved
// row takes its period's final period and keeps the bits above its period.
tone_fit_result tone_fit_songs(std::vector<std::vector<psg_row>> &songs, int limit);
