// The bank compressor's speed and sizes. Each song is made as a PSG file's bytes; what is timed is
// all bankpack does with them (reading the rows, the tone table, the nine streams and the parse),
// beside xz -9e (liblzma's extreme preset 9) on the same bytes, for musical songs of three minutes
// for either chip, four songs in one bank, random rows and a musical song of thirty minutes. Then
// a musical and a random song at 1, 4 and 16 times a length, whose times should grow as the length
// does, beside the commands their banks hold; each is packed 16 / times over, so that the short ones
// are timed over more than one cold run.
// The counters give the nine plain streams' size, the bank the parse writes and its commands, zlib
// level 9 of the same plain bytes (a yardstick only: the stream code has no entropy coding) and
// the bank of the greedy builder, which takes the command that saves most at each position.
#include "sbf_build.h"
#include "sbf_pack.h"
#include "support/ratio.h"
#include "tests/support/psg_songs.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using song_rows = std::vector<psg_row>;

// The songs of one bank as their PSG files' bytes.
struct psg_files {
    psg_chip chip;
    std::vector<std::string> texts;
};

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

// The rows of every open file, read from its start; false when one is refused.
bool read_songs(psg_chip chip, const std::vector<std::FILE *> &open, std::vector<song_rows> &songs)
{
    for (std::FILE *f : open) {
        std::rewind(f);
        song_rows rows;
        psg_song_error error;
        if (!psg_song_read(f, chip, rows, error))
            return false;
        songs.push_back(std::move(rows));
    }
    return true;
}

// What bankpack does with the files' bytes: the rows read from each file, then the bank.
std::optional<std::vector<uint8_t>> bankpack(const psg_files &files, const std::vector<std::FILE *> &open)
{
    std::vector<song_rows> songs;
    if (!read_songs(files.chip, open, songs) || sbf_pack_periods(songs).size() > static_cast<size_t>(SBF_TONES_MAX))
        return std::nullopt;
    const bank_input in = prepare(songs, files.chip);
    return sbf_pack_bank(in.streams, in.tones, SBF_REF_RELATIVE);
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

// xz -9e of `bytes`: the size written, 0 on a failure.
size_t xz9e_size(const std::string &bytes)
{
    std::vector<uint8_t> out(lzma_stream_buffer_bound(bytes.size()));
    size_t size = 0;
    if (lzma_easy_buffer_encode(9 | LZMA_PRESET_EXTREME, LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out.data(), &size,
                                out.size()) != LZMA_OK)
        return 0;
    return size;
}

// The commands of every stream of a bank (absolute or relative: only their lengths are read).
double command_count(const std::vector<uint8_t> &bank)
{
    const int songs_at = sbf_read16(bank.data(), 0), tones_at = sbf_read16(bank.data(), 2);
    double count = 0;
    for (int record = songs_at; record + 1 < tones_at; record += 2) {
        for (int p = sbf_read16(bank.data(), record); p > 0 && p + 2 < static_cast<int>(bank.size());) {
            const uint8_t b = bank[static_cast<size_t>(p)];
            if (sbf_command_kind(b) == SBF_BACKREF && sbf_read16(bank.data(), p + 1) == 0)
                break;
            ++count;
            p += 1 + sbf_command_operands(b);
        }
    }
    return count;
}

psg_files make_files(psg_chip chip, const std::vector<song_rows> &songs)
{
    psg_files files{chip, {}};
    for (const auto &rows : songs)
        files.texts.push_back(tamblo_test::psg_song_text(rows));
    return files;
}

void pack_files(benchmark::State &state, const psg_files &files)
{
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE *)>> held;
    std::vector<std::FILE *> open;
    size_t file_bytes = 0;
    for (const std::string &text : files.texts) {
        held.emplace_back(std::tmpfile(), std::fclose);
        if (!held.back() || std::fwrite(text.data(), 1, text.size(), held.back().get()) != text.size()) {
            state.SkipWithError("no temporary file");
            return;
        }
        open.push_back(held.back().get());
        file_bytes += text.size();
    }
    std::optional<std::vector<uint8_t>> packed;
    for (auto _ : state) {
        packed = bankpack(files, open);
        benchmark::DoNotOptimize(packed);
    }
    if (!packed) {
        state.SkipWithError("the bank does not fit");
        return;
    }
    std::vector<song_rows> songs;
    read_songs(files.chip, open, songs);
    const bank_input in = prepare(songs, files.chip);
    const auto greedy = sbf_build_bank(in.streams, in.tones, sbf_build_options{SBF_REF_RELATIVE, SBF_KINDS_ALL});
    const auto plain = plain_bytes(in);
    state.counters["psg"] = static_cast<double>(file_bytes);
    state.counters["plain"] = static_cast<double>(plain.size());
    state.counters["bank"] = static_cast<double>(packed->size());
    state.counters["commands"] = command_count(*packed);
    state.counters["zlib9"] = zlib9_size(plain);
    if (greedy)
        state.counters["greedy"] = static_cast<double>(greedy->size());
}

// xz -9e of the same files, each on its own as xz would take them.
void xz_files(benchmark::State &state, const psg_files &files)
{
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (const std::string &text : files.texts)
            size += xz9e_size(text);
        benchmark::DoNotOptimize(size);
    }
    state.counters["xz9e"] = static_cast<double>(size);
}

psg_chip chip_of(int n)
{
    return n == 0 ? psg_chip::sn : psg_chip::ay;
}

// The songs measured against xz, by name.
psg_files measured_song(const std::string &name)
{
    if (name == "musical_sn" || name == "musical_ay") {
        std::mt19937 rng(2);
        const psg_chip chip = chip_of(name == "musical_sn" ? 0 : 1);
        // About three minutes at 60 rows a second.
        return make_files(chip, {tamblo_test::psg_song_musical(rng, chip, 400)});
    }
    if (name == "four_musical_songs") {
        std::mt19937 rng(3);
        std::vector<song_rows> songs;
        for (int k = 0; k < 4; ++k)
            songs.push_back(tamblo_test::psg_song_musical(rng, psg_chip::sn, 100));
        return make_files(psg_chip::sn, songs);
    }
    if (name == "random_rows") {
        std::mt19937 rng(1);
        return make_files(psg_chip::sn, {tamblo_test::psg_song_random(rng, psg_chip::sn, 4000, 40)});
    }
    std::mt19937 rng(4);
    return make_files(psg_chip::sn, {tamblo_test::psg_song_musical(rng, psg_chip::sn, 4000)});  // thirty minutes
}

// A song of `times` times a base length: a musical one of about 45 seconds, or 800 random rows.
psg_files scaled_song(bool musical, int times)
{
    std::mt19937 rng(5);
    if (musical)
        return make_files(psg_chip::sn, {tamblo_test::psg_song_musical(rng, psg_chip::sn, 100 * times)});
    return make_files(psg_chip::sn, {tamblo_test::psg_song_random(rng, psg_chip::sn, 800 * times, 40)});
}

// The times of the runs, and the commands and plain bytes of each bank.
class pack_reporter : public tamblo_bench::ratio_reporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            const auto c = run.counters.find("commands");
            if (c != run.counters.end())
                commands[run.run_name.function_name] = c->second;
            const auto p = run.counters.find("plain");
            if (p != run.counters.end())
                plain[run.run_name.function_name] = p->second;
        }
        ratio_reporter::ReportRuns(runs);
    }
    std::map<std::string, double> commands, plain;
};

const char *const MEASURED[] = {"musical_sn", "musical_ay", "four_musical_songs", "random_rows", "thirty_minutes"};
const int TIMES[] = {1, 4, 16};

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char *name : MEASURED) {
        const std::string pack = std::string("bankpack/") + name, xz = std::string("xz9e/") + name;
        benchmark::RegisterBenchmark(pack.c_str(), [name](benchmark::State &s) { pack_files(s, measured_song(name)); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(xz.c_str(), [name](benchmark::State &s) { xz_files(s, measured_song(name)); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        pairs.emplace_back(pack, xz);
    }
    for (bool musical : {true, false})
        for (int times : TIMES) {
            const std::string name = std::string("bankpack/") + (musical ? "musical" : "random") + "_" +
                                     std::to_string(times) + "x";
            benchmark::RegisterBenchmark(name.c_str(), [musical, times](benchmark::State &s) {
                pack_files(s, scaled_song(musical, times));
            })->Iterations(16 / times)->Unit(benchmark::kMillisecond);
        }

    benchmark::Initialize(&argc, argv);
    pack_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto &[pack, xz] : pairs) {
        const auto p = reporter.times.find(pack), x = reporter.times.find(xz);
        if (p != reporter.times.end() && x != reporter.times.end() && x->second > 0)
            std::printf("%s takes %.2f times the time of %s\n", pack.c_str(), p->second / x->second, xz.c_str());
    }
    for (const char *kind : {"musical", "random"}) {
        // The work for each plain byte grows with what the bank already holds: a fuller bank offers
        // more copies, so a longer random song writes more, shorter commands for each plain byte
        // and its copy searches walk longer chains. The shortest songs are also the cheapest per
        // byte in passes: streams of a few hundred bytes without a run are written by the first
        // pass for every policy (the others follow it throughout), and the literal starts of two
        // policies cover most of them. The step from 4 to 16 times shows the growth past that.
        const auto scaled = [&](int times) { return std::string("bankpack/") + kind + "_" + std::to_string(times) + "x"; };
        for (const auto &[from, to] : {std::pair{1, 4}, std::pair{1, 16}, std::pair{4, 16}}) {
            const auto a = reporter.times.find(scaled(from)), b = reporter.times.find(scaled(to));
            const double commands = reporter.commands[scaled(from)];
            if (a == reporter.times.end() || b == reporter.times.end() || a->second <= 0 || commands <= 0)
                continue;
            const std::string than = from == 1 ? "" : " as one " + std::to_string(from) + " times as long";
            // Milliseconds a run over plain bytes: nanoseconds a plain byte.
            const auto per_byte = [&](int times) { return 1e6 * reporter.times[scaled(times)] / reporter.plain[scaled(times)]; };
            std::printf("a %s song %d times as long takes %.1f times as long%s (%.0f ns a plain byte against %.0f), "
                        "for %.1f times the commands\n",
                        kind, to, b->second / a->second, than.c_str(), per_byte(to), per_byte(from),
                        reporter.commands[scaled(to)] / commands);
        }
    }
    return 0;
}
