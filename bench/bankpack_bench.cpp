// The bank compressor's sizes and speed: for generated songs (random rows, a musical song of three
// minutes, several musical songs in one bank), the nine plain streams' size, the bank the parse
// writes, zlib level 9 of the same plain bytes (a yardstick only: the stream code has no entropy
// coding) and the bank of the greedy builder, which takes the command that saves most at each
// position. The time measured is the parse's.
#include "sbf_build.h"
#include "sbf_pack.h"
#include "tests/support/psg_songs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using song_rows = std::vector<psg_row>;

struct bank_input {
    std::vector<sbf_song_streams> streams;
    std::vector<sbf_tone_entry> tones;
};

bank_input prepare(const std::vector<song_rows> &songs, psg_chip chip)
{
    const auto periods = sbf_pack_periods(songs);
    bank_input in{{}, sbf_pack_tone_entries(periods, chip)};
    for (const auto &rows : songs)
        in.streams.push_back(sbf_pack_song_streams(rows, periods, chip));
    return in;
}

std::vector<uint8_t> plain_bytes(const bank_input &in)
{
    std::vector<uint8_t> all;
    for (const auto &song : in.streams)
        for (const auto &s : song)
            all.insert(all.end(), s->begin(), s->end());
    return all;
}

double zlib9_size(const std::vector<uint8_t> &bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    return static_cast<double>(size);
}

void report(benchmark::State &state, const std::vector<song_rows> &songs, psg_chip chip)
{
    const bank_input in = prepare(songs, chip);
    std::optional<std::vector<uint8_t>> packed;
    for (auto _ : state) {
        packed = sbf_pack_bank(in.streams, in.tones, SBF_REF_RELATIVE);
        benchmark::DoNotOptimize(packed);
    }
    const auto greedy = sbf_build_bank(in.streams, in.tones, sbf_build_options{SBF_REF_RELATIVE, SBF_KINDS_ALL});
    if (!packed || !greedy) {
        state.SkipWithError("the bank does not fit");
        return;
    }
    const auto plain = plain_bytes(in);
    state.counters["plain"] = static_cast<double>(plain.size());
    state.counters["bank"] = static_cast<double>(packed->size());
    state.counters["zlib9"] = zlib9_size(plain);
    state.counters["greedy"] = static_cast<double>(greedy->size());
    state.counters["saved_pct"] = 100.0 * (1.0 - static_cast<double>(packed->size()) / static_cast<double>(greedy->size()));
}

psg_chip chip_of(const benchmark::State &state)
{
    return state.range(0) == 0 ? psg_chip::sn : psg_chip::ay;
}

void random_song(benchmark::State &state)
{
    std::mt19937 rng(1);
    report(state, {tamblo_test::psg_song_random(rng, chip_of(state), 4000, 40)}, chip_of(state));
}

// About three minutes at 60 rows a second.
void musical_song(benchmark::State &state)
{
    std::mt19937 rng(2);
    report(state, {tamblo_test::psg_song_musical(rng, chip_of(state), 400)}, chip_of(state));
}

void four_musical_songs(benchmark::State &state)
{
    std::mt19937 rng(3);
    std::vector<song_rows> songs;
    for (int k = 0; k < 4; ++k)
        songs.push_back(tamblo_test::psg_song_musical(rng, chip_of(state), 100));
    report(state, songs, chip_of(state));
}

}  // namespace

// Argument 0: SN songs; 1: AY songs.
BENCHMARK(random_song)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(musical_song)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(four_musical_songs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
