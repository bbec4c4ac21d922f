// Rendering speed of both chip emulations, in seconds of sound per second of CPU, on the same
// songs: each song is built as an SN bank and as an AY bank and rendered as "previewti -wav" and
// "previewgi -wav" render them (the playback engine, one chunk per tick through the audio output
// into a WAV file), against a plain square wave written sample by sample into chunks of the same
// size in the same run. Each AY bank is also rendered through the first AY sample loop, kept in
// the tests as the reference, to show how much faster the emulation has become and that its
// samples stay within one step of that loop's.
#include "common/sbf/sbf_build.h"
#include "players/audio_output.h"
#include "players/audio_wav.h"
#include "players/ayemu.h"
#include "players/player_engine.h"
#include "players/sn_chip.h"
#include "tests/support/ayemu_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

constexpr int TICKS = 60 * 60;  // one minute at 60 ticks a second
constexpr int STEP = 6;         // ticks of one note

double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// SN and AY tone periods of one pitch: the SN divides 3,579,545 Hz by 32 x period, the AY
// 1,773,400 Hz by 16 x period.
int sn_period(double hz)
{
    return std::clamp(static_cast<int>(std::lround(3579545.0 / (32.0 * hz))), 1, 1023);
}

int ay_period(double hz)
{
    return std::clamp(static_cast<int>(std::lround(1773400.0 / (16.0 * hz))), 1, 4095);
}

// What one step of a song sounds: a note per tone channel (semitones above 55 Hz), a volume per
// tone channel (AY volume, 15 loudest), and the noise: off, or heard on the channels of `noise_on`
// (bit c: channel c + 1) at a rate of 0 (fastest) to 2.
struct song_step {
    int note[3];
    int volume[3];
    int noise_on;
    int noise_rate;
};

// A song as both chips' banks: its steps, each of STEP ticks, with a decay of the volumes over a
// step's ticks.
struct bench_song {
    const char *name;
    std::vector<song_step> steps;
};

// Three tone channels over a four-bar loop, with a drum of noise on channel 3 every other step.
bench_song tune_song()
{
    static const int melody[16] = {36, 40, 43, 48, 47, 43, 40, 38, 36, 38, 40, 43, 45, 43, 40, 36};
    static const int chords[4] = {28, 24, 26, 31};
    static const int bass[4] = {0, 5, 7, 3};
    bench_song s{"tune", {}};
    for (int i = 0; i < TICKS / STEP; ++i) {
        song_step st{};
        st.note[0] = melody[i % 16] + (i / 64 % 2) * 2;
        st.note[1] = chords[i / 16 % 4] + (i % 2) * 4;
        st.note[2] = bass[i / 16 % 4] + 12 * (i % 2);
        st.volume[0] = 14, st.volume[1] = 11, st.volume[2] = 12;
        st.noise_on = i % 2 ? 0 : 4;
        st.noise_rate = i % 4 == 0 ? 2 : 0;
        s.steps.push_back(st);
    }
    return s;
}

// High notes with the fastest noise heard on all three channels all the time: the most noise
// the AY emulation has to follow.
bench_song noise_song()
{
    bench_song s{"noise", {}};
    for (int i = 0; i < TICKS / STEP; ++i) {
        song_step st{};
        for (int c = 0; c < 3; ++c) {
            st.note[c] = 48 + (i * (c + 3)) % 24;
            st.volume[c] = 15 - c;
        }
        st.noise_on = 7;
        st.noise_rate = 0;
        s.steps.push_back(st);
    }
    return s;
}

// The song as a bank for one chip. Tone table: one entry per semitone of 0 to 72 above 55 Hz.
// Volumes fall by one step a tick within each step; the noise volume stream carries the SN
// noise attenuation or the AY mixer nibble (tones on, noise on the channels heard).
bytes bank_of(const bench_song &song, bool sn)
{
    std::vector<sbf_tone_entry> tones;
    for (int n = 0; n <= 72; ++n) {
        double hz = 55.0 * std::pow(2.0, n / 12.0);
        tones.push_back(sn ? sbf_tone_entry_sn(sn_period(hz)) : sbf_tone_entry_ay(ay_period(hz)));
    }
    sbf_song_streams streams;
    for (auto &s : streams)
        s = bytes{};
    for (const song_step &st : song.steps) {
        streams[SBF_TIME]->push_back(static_cast<uint8_t>(0xF0 | (STEP - 1)));
        for (int c = 0; c < 3; ++c)
            streams[SBF_TONE1 + c]->push_back(static_cast<uint8_t>(st.note[c]));
        // SN: white noise at rate 0-2 (periods 16, 32 and 64 of its tone clock); AY: the same
        // periods clipped to the AY's 31.
        static const int ay_noise[3] = {16, 31, 31};
        streams[SBF_NOISE]->push_back(static_cast<uint8_t>(sn ? 4 | st.noise_rate : ay_noise[st.noise_rate]));
        for (int t = 0; t < STEP; ++t) {
            for (int c = 0; c < 3; ++c) {
                int v = std::max(st.volume[c] - t, 1);
                streams[SBF_VOLUME1 + c]->push_back(static_cast<uint8_t>((sn ? 15 - v : v) << 4));
            }
            int noise = 0;
            if (sn)
                noise = st.noise_on ? std::min(2 * t, 15) : 15;
            else
                noise = (~st.noise_on & 7) << 1;
            streams[SBF_NOISE_VOLUME]->push_back(static_cast<uint8_t>(noise << 4));
        }
    }
    auto bank = sbf_build_bank({streams}, tones, sbf_build_options{SBF_REF_RELATIVE, SBF_KINDS_ALL});
    if (!bank) {
        std::fprintf(stderr, "the %s song does not fit a bank\n", song.name);
        std::exit(1);
    }
    return *bank;
}

// The chips and their render functions, as the two players set them up.
sn_chip sn;
ayemu_ay_t ay;
bool ay_first_loop = false;  // render through the reference loop instead of the library's

void sn_write(void *, uint8_t b)
{
    sn_chip_write(sn, b);
}

void sn_render(void *, uint8_t *region, int n_bytes)
{
    int16_t samples[512];
    for (int done = 0; done < n_bytes / 2;) {
        int n = n_bytes / 2 - done < 512 ? n_bytes / 2 - done : 512;
        sn_chip_render(sn, samples, n);
        for (int i = 0; i < n; ++i) {
            region[2 * (done + i)] = static_cast<uint8_t>(samples[i] & 0xFF);
            region[2 * (done + i) + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
        }
        done += n;
    }
}

void ay_commit(void *, const uint8_t *frame)
{
    ayemu_set_regs(&ay, frame);
}

void ay_render(void *, uint8_t *region, int n_bytes)
{
    if (ay_first_loop)
        tamblo_ref::ayemu_ref_gen_sound(&ay, region, static_cast<size_t>(n_bytes & ~1));
    else
        ayemu_gen_sound(&ay, region, static_cast<size_t>(n_bytes & ~1));
}

// Renders the first song of `bank` into the WAV file `path` as the players' "-wav" does;
// returns the seconds of CPU it took.
double render_wav(const bytes &bank, bool is_sn, const std::string &path)
{
    static sbf_buffer buffer;
    buffer.fill(0);
    std::copy(bank.begin(), bank.end(), buffer.begin());

    double start = cpu_seconds();
    player p;
    p.bank = &buffer;
    p.form = SBF_REF_RELATIVE;
    if (is_sn) {
        sn = sn_chip{};
        p.chip.kind = PLAYER_SN;
        p.chip.sn_write = sn_write;
    } else {
        p.chip.kind = PLAYER_AY;
        p.chip.ay_commit = ay_commit;
    }
    audio_output out;
    out.render = is_sn ? sn_render : ay_render;
    audio_wav wav;
    if (audio_wav_create(wav, path.c_str()) != 0) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    audio_open(out, audio_wav_device(wav));
    if (!is_sn) {
        ayemu_init(&ay);
        ayemu_set_chip_type(&ay, AYEMU_AY, nullptr);
        ayemu_set_stereo(&ay, AYEMU_MONO, nullptr);
        ayemu_set_sound_format(&ay, AUDIO_RATE, 1, 16);
        ayemu_reset(&ay);
    }
    player_silence(p);
    player_start_song(p);
    do {
        player_tick(p);
        if (!audio_write_chunk(out))
            break;
    } while (p.playing);
    audio_close(out);
    audio_wav_finish(wav);
    return cpu_seconds() - start;
}

// The plain reference: one square wave, a counter and a store per sample, in chunks of a tick.
double plain_square(int chunks, int chunk_samples)
{
    std::vector<int16_t> chunk(static_cast<size_t>(chunk_samples));
    int counter = 0, level = 8000;
    double start = cpu_seconds();
    for (int i = 0; i < chunks; ++i) {
        for (int s = 0; s < chunk_samples; ++s) {
            if (++counter == 25)
                counter = 0, level = -level;
            chunk[static_cast<size_t>(s)] = static_cast<int16_t>(level);
        }
        benchmark::DoNotOptimize(chunk.data());
    }
    return cpu_seconds() - start;
}

// The 16-bit samples of a WAV file written by render_wav.
std::vector<int> wav_samples(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int> s;
    for (size_t i = 44; i + 1 < data.size(); i += 2)
        s.push_back(static_cast<int16_t>(static_cast<uint8_t>(data[i]) | static_cast<uint8_t>(data[i + 1]) << 8));
    return s;
}

// A folder of its own for the WAV files, removed at the end.
struct wav_folder {
    std::filesystem::path path;
    wav_folder()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("tamblo_render_bench_" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~wav_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const char *name) const { return (path / name).string(); }
};

void render_song(benchmark::State &state, const bench_song &song)
{
    const bytes sn_bank = bank_of(song, true), ay_bank = bank_of(song, false);
    wav_folder dir;
    double sn_s = 0, ay_s = 0, first_s = 0, plain_s = 0;
    for (auto _ : state) {
        sn_s += render_wav(sn_bank, true, dir.file("sn.wav"));
        ay_s += render_wav(ay_bank, false, dir.file("ay.wav"));
        ay_first_loop = true;
        first_s += render_wav(ay_bank, false, dir.file("first.wav"));
        ay_first_loop = false;
        plain_s += plain_square(TICKS + 1, AUDIO_RATE / 60);
    }

    // Both players write one chunk per tick, the song's ticks and the tick that ends it.
    const auto sound_s = static_cast<double>(TICKS + 1) / 60.0 * static_cast<double>(state.iterations());
    auto ay_now = wav_samples(dir.file("ay.wav")), ay_first = wav_samples(dir.file("first.wav"));
    int differ = ay_now.size() == ay_first.size() ? 0 : 65536;
    for (size_t i = 0; i < ay_now.size() && i < ay_first.size(); ++i)
        differ = std::max(differ, std::abs(ay_now[i] - ay_first[i]));

    state.counters["sn_sound_per_cpu_s"] = sound_s / sn_s;
    state.counters["ay_sound_per_cpu_s"] = sound_s / ay_s;
    state.counters["ay_per_sn"] = sn_s / ay_s;
    std::printf("%s: SN emulation renders %.0f seconds of sound per second of CPU, AY emulation %.0f "
                "(AY/SN %.2f; the first AY sample loop %.0f); plain square wave: %.0f\n",
                song.name, sound_s / sn_s, sound_s / ay_s, sn_s / ay_s, sound_s / first_s, sound_s / plain_s);
    std::printf("%s: AY samples differ from the first AY sample loop's by at most %d\n", song.name, differ);
}

void render_tune(benchmark::State &state)
{
    render_song(state, tune_song());
}

void render_noise(benchmark::State &state)
{
    render_song(state, noise_song());
}

}  // namespace

BENCHMARK(render_tune)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(render_noise)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
