// Rendering speed of both chip emulations, in seconds of sound per second of CPU, with all
// channels sounding: rendered in the players' chunks of 368 samples, against a plain square
// wave written sample by sample into the same chunks in the same run.
#include "players/ayemu.h"
#include "players/sn_chip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int CHUNK = 368;
constexpr int SECONDS = 60;
constexpr int CHUNKS = 22050 * SECONDS / CHUNK;

double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Seconds of CPU for one pass of `chunks` chunks through `render`.
template <class F> double timed(F render)
{
    double start = cpu_seconds();
    for (int i = 0; i < CHUNKS; ++i)
        render(i);
    return cpu_seconds() - start;
}

void print_speed(const char *name, double sound_s, double cpu_s, double plain_s)
{
    std::printf("%s renders %.0f seconds of sound per second of CPU (plain square wave: %.0f)\n", name,
                sound_s / cpu_s, sound_s / plain_s);
}

// The plain reference: one square wave, a counter and a store per sample.
double plain_square(std::vector<int16_t> &chunk)
{
    int counter = 0, level = 8000;
    return timed([&](int) {
        for (int s = 0; s < CHUNK; ++s) {
            if (++counter == 25)
                counter = 0, level = -level;
            chunk[static_cast<size_t>(s)] = static_cast<int16_t>(level);
        }
        benchmark::DoNotOptimize(chunk.data());
    });
}

void render_sn(benchmark::State &state)
{
    std::vector<int16_t> chunk(CHUNK);
    double emu = 0, plain = 0;
    for (auto _ : state) {
        sn_chip chip;
        for (int b : {0x90, 0xB2, 0xD4, 0xF3, 0x8E, 0x0F, 0xA5, 0x0A, 0xC1, 0x05, 0xE4})
            sn_chip_write(chip, static_cast<uint8_t>(b));
        emu += timed([&](int i) {
            if (i % 23 == 0)
                sn_chip_write(chip, static_cast<uint8_t>(0x80 | (i & 0x0F)));
            sn_chip_render(chip, chunk.data(), CHUNK);
            benchmark::DoNotOptimize(chunk.data());
        });
        plain += plain_square(chunk);
    }
    double sound = static_cast<double>(SECONDS) * static_cast<double>(state.iterations());
    state.counters["sound_per_cpu_s"] = sound / emu;
    print_speed("SN emulation", sound, emu, plain);
}

void render_ay(benchmark::State &state)
{
    std::vector<int16_t> chunk(CHUNK);
    double emu = 0, plain = 0;
    for (auto _ : state) {
        ayemu_ay_t ay;
        ayemu_init(&ay);
        ayemu_set_sound_format(&ay, 22050, 1, 16);
        uint8_t regs[AYEMU_REGS] = {0xFE, 0x00, 0x53, 0x01, 0x20, 0x00, 0x08, 0x30, 15, 12, 0x10, 0x40, 0x00, 0x0E};
        ayemu_set_regs(&ay, regs);
        regs[13] = 0xFF;
        emu += timed([&](int i) {
            if (i % 23 == 0) {
                regs[0] = static_cast<uint8_t>(0x80 | i);
                ayemu_set_regs(&ay, regs);
            }
            ayemu_gen_sound(&ay, chunk.data(), 2 * CHUNK);
            benchmark::DoNotOptimize(chunk.data());
        });
        plain += plain_square(chunk);
    }
    double sound = static_cast<double>(SECONDS) * static_cast<double>(state.iterations());
    state.counters["sound_per_cpu_s"] = sound / emu;
    print_speed("AY emulation", sound, emu, plain);
}

}  // namespace

BENCHMARK(render_sn)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(render_ay)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
