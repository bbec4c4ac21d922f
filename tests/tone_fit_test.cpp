// Show that fitting tone periods merges the nearest neighbours first, sends each merged group to
// its most used period, leaves period 0 and songs that already fit alone, and rewrites the rows
// of every song of a bank alike, keeping the bits above the period.
#include "tone_fit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct plan_case {
    std::string name;
    std::map<int32_t, int64_t> rows;   // rows per period
    int limit;
    std::map<int32_t, int32_t> moves;  // every period that moves, and where to
    double largest;                    // cents
};

}  // namespace

TEST(tone_fit, merges_the_nearest_onto_the_more_used)
{
    const std::vector<plan_case> cases = {
        {"the less used neighbour moves", {{100, 5}, {101, 1}, {200, 1}}, 2, {{101, 100}}, 17.2264},
        {"the less used neighbour moves down", {{100, 1}, {101, 5}, {200, 1}}, 2, {{100, 101}}, 17.2264},
        {"equal rows keep the lower period; period 0 stays and counts", {{0, 7}, {100, 3}, {101, 3}}, 2,
         {{101, 100}},
         17.2264},
        // 101-102 is the nearer pair; the two then move together onto the more used 100.
        {"a group moves as one, its far end the largest move", {{100, 5}, {101, 1}, {102, 1}, {300, 1}}, 2,
         {{101, 100}, {102, 100}},
         34.2830},
        {"a song that fits stays", {{0, 1}, {100, 1}, {101, 1}}, 3, {}, 0},
    };
    for (const plan_case &c : cases) {
        SCOPED_TRACE(c.name);
        tone_fit_histogram rows{};
        for (const auto &[p, n] : c.rows)
            rows[static_cast<size_t>(p)] = n;
        const tone_fit_plan plan = tone_fit_plan_merges(rows, c.limit);
        EXPECT_EQ(plan.distinct_before, static_cast<int>(c.rows.size()));
        EXPECT_EQ(plan.distinct_after, std::min(c.limit, static_cast<int>(c.rows.size())));
        for (int32_t p = 0; p < TONE_FIT_PERIODS; ++p) {
            const auto move = c.moves.find(p);
            EXPECT_EQ(plan.period[static_cast<size_t>(p)], move == c.moves.end() ? p : move->second) << "period " << p;
        }
        EXPECT_NEAR(plan.largest_cents, c.largest, 0.001);
    }
}

// Two songs share the table: a period of one song merges onto a period of the other.
TEST(tone_fit, rewrites_every_song_and_keeps_the_flag_bits)
{
    const auto row = [](int32_t t1, int32_t t2, int32_t t3) { return psg_row{{t1, t2, t3}, {1, 2, 3}, 4, 5}; };
    std::vector<std::vector<psg_row>> songs = {
        {row(100, 100, 300), row(100, 100, 300)},
        {row(101 | NOISE_TRIGGER | 0x8000, 0, 300)},
    };
    const tone_fit_result r = tone_fit_songs(songs, 3);
    EXPECT_EQ(r.distinct_before, 4);
    EXPECT_EQ(r.distinct_after, 3);
    EXPECT_EQ(r.rows_moved, 1);
    EXPECT_EQ(r.rows_total, 9);
    EXPECT_NEAR(r.largest_cents, 17.2264, 0.001);
    EXPECT_EQ(songs[1][0].tone[0], 100 | NOISE_TRIGGER | 0x8000);
    EXPECT_EQ(songs[1][0].tone[1], 0);
    EXPECT_EQ(songs[0][0].tone[0], 100);
    EXPECT_EQ(songs[1][0].volume[2], 3);
}
