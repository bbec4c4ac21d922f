// Reducing a 16-channel song of 432000 rows using about 4000 distinct periods to 256: the
// histogram form against the plain pass-by-pass row form, in one run.
#include "common/chan/note_budget.h"
#include "tests/support/note_budget_direct.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Times two implementations of the same period reduction on one generated song and checks their
// results against each other. make_song builds the song from a fixed seed, so each run of the
// program works on the same kind of input. Every round gives each form its own copy of the rows,
// made before the clock starts, and adds the two times to separate sums. The counters and the
// printed line come from those sums after the last round.
constexpr int channels = 16;

// A tune on 200 periods, its notes held for a few rows each, with 3800 other periods
// sprinkled once each (slides and vibrato): about 4000 distinct periods.
std::vector<channel_rows> make_song()
{
    std::mt19937 rng(1981);
    // Holds the periods from 1 up, without 0. Shuffling makes the first 200 entries a pick from
    // the whole range instead of the lowest values. The later steps read entries up to index 3999,
    // so NOTE_PERIODS must be above 4000.
    std::vector<int> periods(NOTE_PERIODS - 1);
    for (size_t i = 0; i < periods.size(); ++i)
        periods[i] = static_cast<int>(i) + 1;
    std::shuffle(periods.begin(), periods.end(), rng);
    const size_t tune = 200, others = 3800;
    std::uniform_int_distribution<int> jitter(0, 4);
    std::vector<channel_rows> song(channels);
    // The base index moves on by one every seven rows and wraps at 200: in rows 700 to 706 it is
    // 100, plus a jitter of 0 to 4 drawn anew for each row. Every eleventh row also carries
    // NOISE_TRIGGER.
    for (channel_rows &ch : song)
        for (int i = 0; i < CHANNEL_MAX_ROWS; ++i)
            ch.push((i % 11 == 0 ? NOISE_TRIGGER : 0) | periods[static_cast<size_t>(i / 7 + jitter(rng)) % tune], 15);
    // Each of these periods lies outside the tune's 200 and replaces the tone of one random cell.
    // Two can land on the same cell, so 4000 is an upper limit for the distinct count.
    for (size_t k = tune; k < tune + others; ++k)
        song[rng() % channels].tone[rng() % CHANNEL_MAX_ROWS] = periods[k];
    return song;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void notebudget_reduce(benchmark::State &state)
{
    const std::vector<channel_rows> song = make_song();
    double histogram = 0, direct = 0;
    for (auto _ : state) {
        song_set set;
        for (const channel_rows &ch : song)
            set.channels.push_back({.rows = ch});
        std::vector<channel_rows> plain = song;

        auto start = std::chrono::steady_clock::now();
        const note_budget_plan plan = note_budget_plan_passes(note_budget_count(set), 256, 1);
        note_budget_apply(plan, set);
        histogram += seconds_since(start);

        start = std::chrono::steady_clock::now();
        const note_budget_plan expected = tamblo_test::note_budget_direct(plain, 256, 1);
        direct += seconds_since(start);

        // Compares the number of passes and the tones of channel 0, outside both timed spans.
        if (plan.passes.size() != expected.passes.size() || set.channels[0].rows.tone != plain[0].tone)
            state.SkipWithError("the two forms differ");
        state.counters["passes"] = static_cast<double>(plan.passes.size());
        state.counters["distinct"] = plan.passes.front().distinct;
    }
    // Both sums cover the same rounds, so the ratio below needs no division by the iteration
    // count.
    state.counters["histogram_s"] = histogram / static_cast<double>(state.iterations());
    state.counters["direct_s"] = direct / static_cast<double>(state.iterations());
    state.counters["direct_over_histogram"] = direct / histogram;
    std::printf("histogram form is %.0f times faster than the row-by-row passes (%.3f s against %.3f s)\n",
                direct / histogram, histogram, direct);
}

}  // namespace

BENCHMARK(notebudget_reduce)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
