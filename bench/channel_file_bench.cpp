// Reading, backing up and rewriting a 432000-row channel file through the library,
// against a plain fgets + sscanf / fprintf loop over the same file.
#include "common/chan/channel_file.h"
#include "support/ratio.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Times one round trip done in two ways: read the channel file, move it to a backup name, write
// the rows anew under the old name. Both benchmarks share one file, which song() creates at first
// use and whose folder is removed when the static object is destroyed at exit. Each round leaves a
// new file beside its ".bench.old" backup, so restore has to run before the next round, and does
// so with the timer paused. main hands the pair of benchmark names to the ratio printer.
struct song_file {
    fs::path dir;
    std::string name;
    song_file()
    {
        dir = fs::temp_directory_path() / ("tamblo-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        name = (dir / "tune_ton00.60hz").string();
        FILE *f = std::fopen(name.c_str(), "wb");
        // Tones stay within 0 to 1023 and volumes within 0 to 255; row 1 reads "0x00000025,0x0B".
        for (int i = 0; i < CHANNEL_MAX_ROWS; ++i)
            std::fprintf(f, "0x%08X,0x%02X\n", (i * 37) & 0x3FF, (i * 11) & 0xFF);
        std::fclose(f);
    }
    ~song_file() { fs::remove_all(dir); }
    // Puts the file back under its own name for the next round.
    void restore(const std::string &word) const
    {
        // Dropping the new file and renaming the backup gives each round the original bytes to
        // read and leaves the backup name free again.
        fs::remove(name);
        fs::rename(name + "." + word + ".old", name);
    }
};

const song_file &song()
{
    static song_file s;
    return s;
}

void library_round_trip(benchmark::State &state)
{
    const auto &s = song();
    for (auto _ : state) {
        FILE *f = std::fopen(s.name.c_str(), "rb");
        channel_rows rows = channel_file_read(f, 0, CHANNEL_MAX_ROWS);
        std::fclose(f);
        channel_file_backup(s.name, "bench");
        channel_file_write(s.name, rows);
        benchmark::DoNotOptimize(rows.count());
        state.PauseTiming();
        s.restore("bench");
        state.ResumeTiming();
    }
}

void plain_round_trip(benchmark::State &state)
{
    const auto &s = song();
    // Allocated once before the loop and reused, so the plain form pays for no table growth inside
    // the timed rounds.
    std::vector<int> tone(CHANNEL_MAX_ROWS), volume(CHANNEL_MAX_ROWS);
    for (auto _ : state) {
        FILE *f = std::fopen(s.name.c_str(), "rb");
        char line[128];
        int n = 0;
        while (n < CHANNEL_MAX_ROWS && std::fgets(line, sizeof line, f)) {
            unsigned a, b;
            // A line that fits neither form ends the reading. The decimal attempt may store a
            // value in row n before it fails, but n is not advanced then, so that row is not
            // written out.
            if (std::sscanf(line, "0x%X,0x%X", &a, &b) == 2) {
                tone[n] = static_cast<int>(a);
                volume[n] = static_cast<int>(b);
            } else if (std::sscanf(line, "%d,%d", &tone[n], &volume[n]) != 2) {
                break;
            }
            ++n;
        }
        std::fclose(f);
        std::rename(s.name.c_str(), (s.name + ".bench.old").c_str());
        f = std::fopen(s.name.c_str(), "wb");
        for (int i = 0; i < n; ++i)
            std::fprintf(f, "0x%08X,0x%02X\n", tone[i], volume[i]);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        s.restore("bench");
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(library_round_trip)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_round_trip)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return tamblo_bench::run_with_ratios(argc, argv, {{"library_round_trip", "plain_round_trip"}});
}
