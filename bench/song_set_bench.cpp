// Loading and writing back a 16-channel song of 432000 rows through the song set library,
// against a plain fgets + sscanf / fprintf loop over the same files, in one run.
#include "common/chan/song_set.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int channels = 16;

// Builds the input files in its constructor and deletes the whole folder in its destructor, so the
// files live exactly as long as the object. The process id in the folder name keeps two runs at
// the same time apart.
struct song_files {
    fs::path dir;
    std::string prefix;
    song_files()
    {
        dir = fs::temp_directory_path() / ("tamblo-song-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        prefix = (dir / "tune_").string();
        for (int ch = 0; ch < channels; ++ch) {
            // Channels 0-11 get the flag false and numbers 0-11; channels 12-15 get the flag true
            // and numbers 0-3.
            FILE *f = std::fopen(song_channel_name(prefix, ch >= 12, ch % 12, 60).c_str(), "wb");
            // The masks keep tones within ten bits and volumes within a byte. Channel 0 has
            // 0x00000025,0x0B in row 1 (37 and 11), and its tone wraps at row 28: 1036 & 0x3FF =
            // 12.
            for (int i = 0; i < CHANNEL_MAX_ROWS; ++i)
                std::fprintf(f, "0x%08X,0x%02X\n", (i * 37 + ch) & 0x3FF, (i * 11) & 0xFF);
            std::fclose(f);
        }
    }
    ~song_files() { fs::remove_all(dir); }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The song is written back beside itself, as a tool does once the inputs are under their backup
// names (an output never writes over a file the run read).
void library_load_write(const std::string &prefix)
{
    song_set set;
    song_set_load(prefix, 60, {.verbose = false}, set);
    benchmark::DoNotOptimize(set.row_count);
    for (song_channel &ch : set.channels)
        ch.name += ".new";
    song_set_write(set);
}

void plain_load_write(const std::string &prefix)
{
    // Sized up front and indexed by the number of names found so far, so at most 16 files may
    // match the prefix.
    std::vector<std::vector<int>> tone(channels), volume(channels);
    std::vector<std::string> names;
    // Tries both flag values with numbers 0-99: index 103 asks for flag true, number 3. Names that
    // do not open are skipped.
    for (int index = 0; index < 200; ++index) {
        std::string name = song_channel_name(prefix, index >= 100, index % 100, 60);
        FILE *f = std::fopen(name.c_str(), "rb");
        if (!f)
            continue;
        // Taken before the name is pushed, while names.size() is still this channel's own index.
        auto &t = tone[names.size()], &v = volume[names.size()];
        names.push_back(name);
        char line[128];
        while (t.size() < CHANNEL_MAX_ROWS && std::fgets(line, sizeof line, f)) {
            unsigned a, b;
            int da, db;
            if (std::sscanf(line, "0x%X,0x%X", &a, &b) == 2) {
                t.push_back(static_cast<int>(a));
                v.push_back(static_cast<int>(b));
            } else if (std::sscanf(line, "%d,%d", &da, &db) == 2) {
                t.push_back(da);
                v.push_back(db);
            } else {
                break;
            }
        }
        std::fclose(f);
    }
    for (size_t ch = 0; ch < names.size(); ++ch) {
        FILE *f = std::fopen((names[ch] + ".new").c_str(), "wb");
        for (size_t i = 0; i < tone[ch].size(); ++i)
            std::fprintf(f, "0x%08X,0x%02X\n", static_cast<unsigned>(tone[ch][i]), static_cast<unsigned>(volume[ch][i]));
        std::fclose(f);
    }
}

void song_set_round_trip(benchmark::State &state)
{
    // Static, so the files are written once, before any timing starts, and removed when the
    // program exits.
    static song_files files;
    double library = 0, plain = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        library_load_write(files.prefix);
        library += seconds_since(start);
        start = std::chrono::steady_clock::now();
        plain_load_write(files.prefix);
        plain += seconds_since(start);
    }
    // The totals are divided by the iteration count to give seconds per pass; the ratio needs no
    // division, as both totals cover the same passes. 2.0 s plain against 0.5 s library gives 4.0.
    state.counters["library_s"] = library / static_cast<double>(state.iterations());
    state.counters["plain_s"] = plain / static_cast<double>(state.iterations());
    state.counters["plain_over_library"] = plain / library;
    std::printf("song set library is %.1f times faster than fgets+sscanf/fprintf\n", plain / library);
}

}  // namespace

BENCHMARK(song_set_round_trip)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
