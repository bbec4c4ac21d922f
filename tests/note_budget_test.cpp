// Show that the histogram form of the note count reduction gives exactly the rows, passes and
// counts of the pass-by-pass row form, and that its pieces follow their rules.
#include "note_budget.h"
#include "support/note_budget_direct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tamblo_test;

TEST(note_budget_reference, is_69_equal_tempered_notes_from_110_hz)
{
    for (int i = 0; i < NOTE_REFERENCES; ++i)
        EXPECT_EQ(note_budget_reference[static_cast<size_t>(i)],
                  std::lround(111860.8 / (110.0 * std::pow(2.0, i / 12.0))))
            << "note " << i;
}

TEST(note_budget_round, rounds_half_up_and_stays_in_12_bits)
{
    const struct {
        int period, step, rounded;
    } rows[] = {{101, 2, 102}, {100, 2, 100}, {1, 3, 0}, {2, 3, 3}, {4, 3, 3}, {7, 4, 8}, {4094, 2, 4094},
                {4095, 2, 4094}, {4094, 3, 4095}, {4095, 10, 4090}, {4093, 8, 4088}, {4000, 4096, 0}};
    for (const auto &r : rows)
        EXPECT_EQ(note_budget_round(r.period, r.step), r.rounded) << r.period << " step " << r.step;
}

TEST(note_budget_popularity, triples_per_window_without_overflow)
{
    EXPECT_EQ(note_budget_popularity(5, 0), 5);
    EXPECT_EQ(note_budget_popularity(5, 2), 45);
    EXPECT_EQ(note_budget_popularity(0, 69), 0);
    EXPECT_EQ(note_budget_popularity(1, 19), 1162261467);
    EXPECT_EQ(note_budget_popularity(1, 20), INT32_MAX);
    EXPECT_EQ(note_budget_popularity(40000000, 69), INT32_MAX);
    const auto windows = note_budget_windows(1);
    EXPECT_EQ(windows[1017], 1);
    EXPECT_EQ(windows[1018], 1);
    EXPECT_EQ(windows[1019], 0);
    EXPECT_EQ(windows[21], 3);  // 20, 21 and 22 are notes
    EXPECT_EQ(note_budget_windows(0)[101], 1);
    EXPECT_EQ(note_budget_windows(5000)[0], NOTE_REFERENCES);
}

// Every pass on its own, as (distinct periods, step, ticks).
static std::vector<std::array<int64_t, 3>> each_pass(const note_budget_plan &plan)
{
    std::vector<std::array<int64_t, 3>> passes;
    for (const note_budget_pass &p : plan.passes)
        for (int64_t i = 0; i < p.repeat; ++i)
            passes.push_back({p.distinct, p.step ? p.step + i : 0, p.ticks});
    return passes;
}

struct song_shape {
    int max_channels, max_rows, max_popular;
    int lowest, highest;  // range of the periods drawn
    int max_wanted, max_tolerance;
};

// A random song: periods drawn mostly from a small popular set, the rest spread over the range
// (its ends too), with random flag nibbles and other high bits.
static std::vector<channel_rows> random_song(std::mt19937 &rng, const song_shape &shape)
{
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> popular(static_cast<size_t>(draw(1, shape.max_popular)));
    for (int &p : popular)
        p = draw(shape.lowest, shape.highest);
    std::vector<channel_rows> song(static_cast<size_t>(draw(1, shape.max_channels)));
    const int n = draw(0, shape.max_rows);
    for (channel_rows &ch : song) {
        for (int i = 0; i < n; ++i) {
            int p;
            switch (draw(0, 9)) {
            case 0: p = shape.highest - draw(0, 9); break;
            case 1: p = draw(0, 9); break;
            case 2: case 3: case 4: p = draw(shape.lowest, shape.highest); break;
            default: p = popular[static_cast<size_t>(draw(0, static_cast<int>(popular.size()) - 1))];
            }
            const uint32_t above = draw(0, 9) < 5 ? 0 : static_cast<uint32_t>(rng()) & 0xFFFFF000u;
            ch.push(static_cast<int32_t>(above | static_cast<uint32_t>(p)), draw(0, 9));
        }
    }
    return song;
}

// Runs both forms on random songs of one shape; gives how many rounds were compared (rounds
// whose row-by-row form would take too long are left out).
static int compare_forms(const song_shape &shape, int rounds, unsigned seed)
{
    std::mt19937 rng(seed);
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<channel_rows> direct = random_song(rng, shape);
        const int wanted = std::uniform_int_distribution<int>(2, shape.max_wanted)(rng);
        const int tolerance = std::uniform_int_distribution<int>(0, shape.max_tolerance)(rng);
        SCOPED_TRACE("round " + std::to_string(round) + " wanted " + std::to_string(wanted) + " tolerance " +
                     std::to_string(tolerance));
        song_set set;
        for (const channel_rows &ch : direct)
            set.channels.push_back({.rows = ch});

        const note_budget_plan plan = note_budget_plan_passes(note_budget_count(set), wanted, tolerance);
        const auto passes = each_pass(plan);
        if (passes.size() * direct.size() * static_cast<size_t>(direct[0].count() + 1) > 2000000)
            continue;
        ++compared;
        note_budget_apply(plan, set);
        const note_budget_plan expected = note_budget_direct(direct, wanted, tolerance);
        EXPECT_EQ(passes, each_pass(expected));
        EXPECT_EQ(plan.snapped, expected.snapped);
        EXPECT_EQ(plan.adjusted, expected.adjusted);
        for (size_t c = 0; c < direct.size(); ++c)
            EXPECT_EQ(set.channels[c].rows.tone, direct[c].tone) << "channel " << c;
    }
    return compared;
}

TEST(note_budget_plan_passes, matches_the_row_by_row_passes)
{
    // Songs over all 12 bits, near 4095 too.
    EXPECT_GE(compare_forms({4, 400, 40, 0, 4095, 300, 3}, 200, 20210701), 190);
    // Few rows on the densest notes with few wanted: the steps climb past 4096, where every
    // moved period falls to 0 and most passes change nothing.
    EXPECT_GE(compare_forms({2, 40, 12, 20, 28, 2, 8}, 200, 6502), 150);
}
