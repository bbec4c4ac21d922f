// Peak memory of a song tool against the size of its song: deadscan loads a small song
// (4 channels of one minute) and the largest set (99 channels of 432000 rows), and both peaks
// are set beside the process's own baseline and the cost of tables sized for the largest set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes `channels` tone channel files of `rows` rows; returns the name of the first.
std::string write_song(const fs::path &dir, int channels, int rows)
{
    fs::create_directories(dir);
    std::string row = "0x000001FE,0x80\n", block;
    for (int i = 0; i < 4096; ++i)
        block += row;
    for (int ch = 0; ch < channels; ++ch) {
        char name[32];
        std::snprintf(name, sizeof name, "tune_ton%02d.60hz", ch);
        FILE *f = std::fopen((dir / name).c_str(), "wb");
        for (int left = rows; left > 0; left -= 4096) {
            size_t n = static_cast<size_t>(left < 4096 ? left : 4096) * row.size();
            std::fwrite(block.data(), 1, n, f);
        }
        std::fclose(f);
    }
    return (dir / "tune_ton00.60hz").string();
}

// Runs a built program and gives its peak resident memory in KiB.
long peak_kib(const std::vector<std::string> &args)
{
    std::string path = std::string(TAMBLO_BIN_DIR) + "/" + args[0];
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage use = {};
    wait4(pid, &status, 0, &use);
    return use.ru_maxrss;
}

void song_tool_peak_memory(benchmark::State &state)
{
    const fs::path root = fs::temp_directory_path() / ("tamblo-memory-bench-" + std::to_string(getpid()));
    const std::string small = write_song(root / "small", 4, 60 * 60);
    const std::string large = write_song(root / "large", 99, 432000);
    long baseline = 0, small_peak = 0, large_peak = 0;
    for (auto _ : state) {
        baseline = peak_kib({"deadscan"});
        small_peak = peak_kib({"deadscan", "-q", small});
        large_peak = peak_kib({"deadscan", "-q", large});
    }
    fs::remove_all(root);
    // Tables sized for the largest set: 99 channels of 432000 rows of two 32-bit values.
    const double fixed_kib = 99.0 * 432000 * 2 * 4 / 1024;
    state.counters["baseline_kib"] = static_cast<double>(baseline);
    state.counters["small_song_kib"] = static_cast<double>(small_peak);
    state.counters["largest_set_kib"] = static_cast<double>(large_peak);
    std::printf("peak memory: program alone %ld KiB, 4 channels of one minute %ld KiB, "
                "99 channels of 432000 rows %ld KiB; tables for the largest set would be %.0f KiB\n",
                baseline, small_peak, large_peak, fixed_kib);
}

}  // namespace

BENCHMARK(song_tool_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
