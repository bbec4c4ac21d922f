// Size and time of bankpack -fit on a song with more tone periods than a bank's table holds: a
// musical song of about a minute and a half whose melody and bass bend onto 335 periods, for the
// SN76489 and the AY-3-8910. The plain reference in the same run cuts the same song to 256
// periods by the note count reduction's passes (rarely used periods rounded onto a coarser grid
// each pass) and packs it the same way. Each shows the bank's size, the tone rows moved and the
// largest move in cents; the fit's run also shows the bank of the song before its bends. Measured
// twice: the period merging alone, and the merging with the packing after it.
#include "note_budget.h"
#include "sbf_pack.h"
#include "support/ratio.h"
#include "tests/support/psg_songs.h"
#include "tone_fit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using song_list = std::vector<std::vector<psg_row>>;

constexpr int BARS = 60;
constexpr int PERIODS = 335;

// The song with its bends, or the same song before them.
song_list song(psg_chip chip, bool bent)
{
    std::mt19937 rng(4);
    if (!bent)
        return {tamblo_test::psg_song_musical(rng, chip, BARS)};
    return {tamblo_test::psg_song_many_periods(rng, chip, BARS, PERIODS)};
}

// What a way of cutting the periods did to the rows.
struct cut {
    int64_t moved = 0;
    double largest_cents = 0;
};

cut fit(song_list &songs)
{
    const tone_fit_result r = tone_fit_songs(songs, SBF_TONES_MAX);
    return {r.rows_moved, r.largest_cents};
}

// The note count reduction's passes, their period map applied to the tone columns; a period the
// passes round past the chip's range is held at its top.
cut note_budget(song_list &songs, psg_chip chip)
{
    note_histogram rows{};
    for (const auto &s : songs)
        for (const psg_row &row : s)
            for (int32_t t : row.tone)
                ++rows[static_cast<size_t>(t & TONE_PERIOD_MASK)];
    const note_budget_plan plan = note_budget_plan_passes(rows, SBF_TONES_MAX, 1);
    cut c;
    for (auto &s : songs) {
        for (psg_row &row : s) {
            for (int32_t &t : row.tone) {
                const int32_t p = t & TONE_PERIOD_MASK;
                const int32_t q = std::min(plan.period[static_cast<size_t>(p)], psg_tone_max(chip));
                if (q == p)
                    continue;
                t = (t & ~TONE_PERIOD_MASK) | q;
                ++c.moved;
                if (p > 0 && q > 0)
                    c.largest_cents = std::max(c.largest_cents, tone_fit_cents(p, q));
            }
        }
    }
    return c;
}

cut cut_periods(song_list &songs, psg_chip chip, bool by_fit)
{
    return by_fit ? fit(songs) : note_budget(songs, chip);
}

std::optional<std::vector<uint8_t>> pack(const song_list &songs, psg_chip chip)
{
    const auto periods = sbf_pack_periods(songs);
    if (periods.size() > static_cast<size_t>(SBF_TONES_MAX))
        return std::nullopt;
    std::vector<sbf_song_streams> streams;
    for (const auto &rows : songs)
        streams.push_back(sbf_pack_song_streams(rows, periods, chip));
    return sbf_pack_bank(streams, sbf_pack_tone_entries(periods, chip), SBF_REF_RELATIVE);
}

void report(benchmark::State &state, psg_chip chip, const song_list &cut_songs, const cut &c, bool by_fit)
{
    const auto bank = pack(cut_songs, chip);
    if (!bank) {
        state.SkipWithError("the cut song does not fit in a bank");
        return;
    }
    state.counters["periods"] = static_cast<double>(sbf_pack_periods(song(chip, true)).size());
    state.counters["bank"] = static_cast<double>(bank->size());
    state.counters["moved"] = static_cast<double>(c.moved);
    state.counters["cents"] = c.largest_cents;
    if (by_fit)
        state.counters["unbent"] = static_cast<double>(pack(song(chip, false), chip).value_or(std::vector<uint8_t>{}).size());
}

// Cutting the periods, and with `and_pack` packing the bank after it, as bankpack runs them.
void run(benchmark::State &state, psg_chip chip, bool by_fit, bool and_pack)
{
    const song_list songs = song(chip, true);
    song_list work;
    cut c;
    for (auto _ : state) {
        work = songs;
        c = cut_periods(work, chip, by_fit);
        benchmark::DoNotOptimize(work);
        if (and_pack) {
            auto bank = pack(work, chip);
            benchmark::DoNotOptimize(bank);
        }
    }
    report(state, chip, work, c, by_fit);
}

void fit_periods(benchmark::State &state, psg_chip chip)
{
    run(state, chip, true, false);
}
void note_budget_periods(benchmark::State &state, psg_chip chip)
{
    run(state, chip, false, false);
}
void fit_and_pack(benchmark::State &state, psg_chip chip)
{
    run(state, chip, true, true);
}
void note_budget_and_pack(benchmark::State &state, psg_chip chip)
{
    run(state, chip, false, true);
}

}  // namespace

BENCHMARK_CAPTURE(fit_periods, sn, psg_chip::sn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(note_budget_periods, sn, psg_chip::sn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_periods, ay, psg_chip::ay)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(note_budget_periods, ay, psg_chip::ay)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_and_pack, sn, psg_chip::sn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(note_budget_and_pack, sn, psg_chip::sn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_and_pack, ay, psg_chip::ay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(note_budget_and_pack, ay, psg_chip::ay)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return tamblo_bench::run_with_ratios(argc, argv,
                                         {{"fit_periods/sn", "note_budget_periods/sn"},
                                          {"fit_periods/ay", "note_budget_periods/ay"},
                                          {"fit_and_pack/sn", "note_budget_and_pack/sn"},
                                          {"fit_and_pack/ay", "note_budget_and_pack/ay"}});
}
