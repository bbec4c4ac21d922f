// How much "-j 8" shortens a packing search against "-j 1": twenty songs, and a compressor stand-in
// that takes 50 ms per run. Both searches run once; the counters give their times and the ratio.
#include "platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string bin_dir = TAMBLO_BIN_DIR;
const std::string fake_dir = bin_dir + "/../fake";

struct timed_run {
    double seconds = 0;
    int code = 0;
    std::string out;
};

timed_run run_bankfit(const std::vector<std::string> &args)
{
    std::string program = bin_dir + "/bankfit";
    // The pointers borrow the text of program and args, so neither may change until the run is
    // over.
    std::vector<const char *> argv{program.c_str()};
    for (const auto &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    auto text = std::make_unique<char[]>(RUN_TEXT_BYTES);
    auto start = std::chrono::steady_clock::now();
    run_result r = run_captured(argv.data(), text.get());
    timed_run t;
    // The clock is read before the output is copied into a string, which keeps the copy out of the
    // measured time.
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.code = r.code;
    t.out = text.get();
    return t;
}

void bankfit_j8_against_j1(benchmark::State &state)
{
    if (!fs::exists(fake_dir + "/tamblo2")) {
        state.SkipWithError("the compressor stand-in is built with the tests");
        return;
    }
    std::string path = fake_dir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);

    // Twenty songs of differing sizes, about fourteen to a bank.
    fs::path dir = fs::temp_directory_path() / ("tamblo-bankfit-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path before = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> args = {"-q", "-args", "-sn -delay 50"};
    for (int k = 0; k < 20; k++) {
        std::string name = "song" + std::to_string(k) + ".psg";
        // Sizes stay within 2000 to 6999 and are the same on each run: song 0 gets 2000, song 1
        // gets 2000 + 2919 = 4919. The unnamed stream closes at the end of the statement, so the
        // file is complete before bankfit reads it.
        std::ofstream(name) << "size " << 2000 + (k * 7919) % 5000 << "\n";
        args.push_back(name);
    }

    for (auto _ : state) {
        std::vector<std::string> one = args, eight = args;
        one.insert(one.begin(), {"-j", "1"});
        eight.insert(eight.begin(), {"-j", "8"});
        timed_run serial = run_bankfit(one);
        timed_run parallel = run_bankfit(eight);
        if (serial.code != 0 || parallel.code != 0 || serial.out != parallel.out)
            state.SkipWithError("the two searches did not print the same");
        state.counters["j1_seconds"] = serial.seconds;
        state.counters["j8_seconds"] = parallel.seconds;
        state.counters["ratio"] = serial.seconds / parallel.seconds;
    }

    fs::current_path(before);
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(bankfit_j8_against_j1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
