// Show that previewti and previewgi print their usage and open failures with exit code 1,
// render a whole song through "-wav" as one chunk per tick (pitch, level, length and the
// silence after the end), render one WAV file per channel through "-stems" that add up to the
// whole song, read absolute back-references with "-absolute", refuse a WAV file they cannot
// write (leaving none of the run's files behind), stop at once without a sound device, and,
// through the real sound output writing to a file, play the song in time to its very end.
#include "players/player_engine.h"
#include "sbf_build.h"
#include "support/cli.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using tamblo_test::cli_case;
using tamblo_test::run_cli_case;
using tamblo_test::run_tool;
using tamblo_test::temp_dir;

namespace {

using bytes = std::vector<uint8_t>;

const char *const PLAYERS[] = {"previewti", "previewgi"};
const std::string USAGE = "Example SBF player for Windows. Pass in the name of an SBF file\n";

std::string version_line(const std::string &tool)
{
    return tool == "previewti" ? "SN PSG version\n" : "AY PSG version\n";
}

std::string bank_text(const sbf_song_streams &song, const std::vector<sbf_tone_entry> &tones,
                      sbf_ref_form form = SBF_REF_RELATIVE)
{
    auto bank = sbf_build_bank({song}, tones, sbf_build_options{form, SBF_KINDS_ALL});
    EXPECT_TRUE(bank);
    return bank ? std::string(bank->begin(), bank->end()) : std::string();
}

// One tone on channel 1 for `ticks` ticks (whole 16-tick volume bytes of level `level`), then the end.
std::string tone_bank(const std::string &tool, int period, int level, int ticks)
{
    sbf_song_streams song;
    song[SBF_TIME] = bytes{0x80};
    song[SBF_TONE1] = bytes{0};
    song[SBF_VOLUME1] = bytes(static_cast<size_t>(ticks / 16), static_cast<uint8_t>(level << 4 | 0x0F));
    bool sn = tool == "previewti";
    return bank_text(song, {sn ? sbf_tone_entry_sn(period) : sbf_tone_entry_ay(period)});
}

struct wav {
    bool ok = false;
    std::vector<int> samples;
};

// The samples of a plain 16-bit mono PCM WAV file at 22,050 Hz; ok is false for anything else.
wav read_wav(const std::string &f)
{
    wav w;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8 |
                                     static_cast<uint8_t>(f[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24);
    };
    if (f.size() < 44 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 8, "WAVEfmt ") != 0 ||
        f.compare(36, 4, "data") != 0 || u32(4) != f.size() - 8 || u32(16) != 16 || u32(20) != 0x00010001 ||
        u32(24) != 22050 || u32(28) != 44100 || u32(32) != 0x00100002 || u32(40) != f.size() - 44)
        return w;
    for (size_t i = 44; i + 1 < f.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(f[i]) | static_cast<uint8_t>(f[i + 1]) << 8));
    w.ok = true;
    return w;
}

// Upward crossings of half the highest sample: one per cycle of a square wave.
int rises(const std::vector<int> &s, size_t from, size_t to)
{
    int top = *std::max_element(s.begin() + from, s.begin() + to), n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += s[i - 1] < top / 2 && s[i] >= top / 2;
    return n;
}

bool silent(const std::vector<int> &s, size_t from, size_t to)
{
    return std::all_of(s.begin() + from, s.begin() + to, [](int v) { return v == 0; });
}

TEST(preview, usage_and_open_failures)
{
    for (std::string tool : PLAYERS) {
        std::string usage = USAGE + version_line(tool);
        std::vector<cli_case> rows = {
            {.name = "no argument", .exit_code = 1, .out = usage},
            {.name = "options only", .args = {"-absolute", "-wav", "out.wav"}, .exit_code = 1, .out = usage,
             .only_files = true},
            {.name = "-wav without its file", .args = {"-wav"}, .exit_code = 1, .out = usage},
            {.name = "-loops without a count", .args = {"-loops", "song.sbf"}, .files = {{"song.sbf", ""}},
             .exit_code = 1, .out = usage},
            {.name = "missing bank", .args = {"-wav", "out.wav", "none.sbf"}, .exit_code = 1,
             .out = "Failed to open 'none.sbf', code 2\n", .after = {{"out.wav", std::nullopt}}},
            {.name = "folder as bank", .args = {"."}, .exit_code = 1, .out = "Failed to open '.', code 21\n"},
            {.name = "WAV file that cannot be made", .args = {"-wav", "no/such/out.wav", "song.sbf"},
             .files = {{"song.sbf", ""}}, .exit_code = 1, .out = "Failed to create 'no/such/out.wav', code 2\n"},
            {.name = "WAV file that is the bank", .args = {"-wav", "./song.sbf", "song.sbf"},
             .files = {{"song.sbf", "bank"}}, .exit_code = 1, .out = "The WAV file './song.sbf' is the bank itself\n",
             .after = {{"song.sbf", "bank"}}},
            {.name = "WAV file that cannot be written whole", .args = {"-wav", "out.wav", "song.sbf"},
             .files = {{"song.sbf", tone_bank(tool, 0x100, 15, 64)}}, .exit_code = 1,
             .out = "Failed to write 'out.wav', code 27\n", .after = {{"out.wav", std::nullopt}},
             .file_size_limit = 20000},
            {.name = "-stems without its prefix", .args = {"-wav", "out.wav", "-stems"}, .exit_code = 1, .out = usage},
            {.name = "stem that is the bank", .args = {"-wav", "out.wav", "-stems", "song", "song_tone2.wav"},
             .files = {{"song_tone2.wav", "bank"}}, .exit_code = 1,
             .out = "The WAV file 'song_tone2.wav' is the bank itself\n", .after = {{"song_tone2.wav", "bank"}},
             .only_files = true},
            {.name = "WAV file that is also a stem", .args = {"-wav", "./s_noise.wav", "-stems", "s", "song.sbf"},
             .files = {{"song.sbf", ""}, {"s_noise.wav", "old"}}, .exit_code = 1,
             .out = "The WAV file './s_noise.wav' is also a stem\n",
             .after = {{"song.sbf", ""}, {"s_noise.wav", "old"}}, .only_files = true},
            {.name = "stem that cannot be made", .args = {"-wav", "out.wav", "-stems", "no/such/s", "song.sbf"},
             .files = {{"song.sbf", ""}}, .exit_code = 1, .out = "Failed to create 'no/such/s_tone1.wav', code 2\n",
             .after = {{"song.sbf", ""}}, .only_files = true},
            {.name = "stems that cannot be written whole", .args = {"-wav", "out.wav", "-stems", "s", "song.sbf"},
             .files = {{"song.sbf", tone_bank(tool, 0x100, 15, 64)}}, .exit_code = 1,
             .out = "Failed to write 'out.wav', code 27\n", .after = {{"song.sbf", tone_bank(tool, 0x100, 15, 64)}},
             .only_files = true, .file_size_limit = 20000},
        };
        for (const cli_case &c : rows) {
            SCOPED_TRACE(tool + ": " + c.name);
            run_cli_case(tool, c);
        }
    }
}

TEST(preview, failed_wav_on_a_device_leaves_the_device)
{
    // The output is a link to a device that takes no data: the write fails, and what the name
    // leads to is not a plain file the player made, so nothing is unlinked.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (std::string tool : PLAYERS) {
        SCOPED_TRACE(tool);
        temp_dir dir;
        dir.write("song.sbf", tone_bank(tool, 0x100, 15, 64));
        std::filesystem::create_symlink("/dev/full", dir.path() / "out.wav");
        auto run = run_tool(tool, {"-wav", "out.wav", "song.sbf"}, dir.path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "Failed to write 'out.wav', code 28\n");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "out.wav"));

        // A stem on the device: the files made before it go as well.
        std::filesystem::rename(dir.path() / "out.wav", dir.path() / "s_tone3.wav");
        run = run_tool(tool, {"-wav", "mix.wav", "-stems", "s", "song.sbf"}, dir.path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "Failed to write 's_tone3.wav', code 28\n");
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"s_tone3.wav", "song.sbf"}));
    }
}

TEST(preview, wav_holds_one_chunk_per_tick)
{
    struct row {
        const char *tool;
        int period;
        double hz;  // the pitch the emulation plays
        int level;  // bank volume nibble
        int peak;   // highest sample it gives
    } rows[] = {
        {"previewti", 254, 22050.0 / (2 * 25.4), 0, 7680},  // whole clock steps: a flip every 25.4 samples
        {"previewti", 100, 22050.0 / (2 * 10.0), 4, 3057},
        {"previewgi", 0x100, 1773400.0 / (16 * 0x100), 15, 10922},
        {"previewgi", 0x040, 1773400.0 / (16 * 0x040), 11, 2731},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.tool) + " " + std::to_string(r.period));
        temp_dir dir;
        dir.write("song.sbf", tone_bank(r.tool, r.period, r.level, 48));
        auto run = run_tool(r.tool, {"-wav", "song.wav", "song.sbf"}, dir.path());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        wav w = read_wav(dir.read("song.wav").value_or(""));
        ASSERT_TRUE(w.ok);

        // 48 ticks of tone, then the tick that ends the song: its chunk is silent.
        ASSERT_EQ(w.samples.size(), 49u * 368);
        size_t end = 48 * 368;
        EXPECT_NEAR(rises(w.samples, 0, end), r.hz * end / 22050, 2);
        EXPECT_EQ(*std::max_element(w.samples.begin(), w.samples.begin() + end), r.peak);
        EXPECT_TRUE(silent(w.samples, end, w.samples.size()));
    }
}

TEST(preview, wav_of_empty_oversized_and_damaged_banks)
{
    // Tone table past the end of the buffer, volume streams that start at its last bytes, a
    // tone stream that points into the header.
    bytes damaged = {0x00, 0x04, 0xFF, 0xFF};
    for (int o : {1, 0, 0, 0, 0xFFFF, 0xFFFE, 0, 0, 22})
        damaged.push_back(static_cast<uint8_t>(o >> 8)), damaged.push_back(static_cast<uint8_t>(o));
    for (int b : {0x01, 0x80, 0x80, 0xC0, 0x00, 0x00})
        damaged.push_back(static_cast<uint8_t>(b));
    for (std::string tool : PLAYERS) {
        std::string song = tone_bank(tool, 0x100, 15, 32);
        std::string oversized = song + std::string(70000 - song.size(), '\xEE');
        struct row {
            const char *name;
            std::string file;
            size_t chunks;
        } rows[] = {
            {"empty", "", 1},
            {"song", song, 33},
            {"oversized", oversized, 33},
            {"damaged", std::string(damaged.begin(), damaged.end()), 3},
        };
        std::string song_wav;
        for (const row &r : rows) {
            SCOPED_TRACE(tool + " " + r.name);
            temp_dir dir;
            dir.write("song.sbf", r.file);
            auto run = run_tool(tool, {"-wav", "song.wav", "song.sbf"}, dir.path());
            EXPECT_EQ(run.exit_code, 0);
            std::string file = dir.read("song.wav").value_or("");
            wav w = read_wav(file);
            ASSERT_TRUE(w.ok);
            EXPECT_EQ(w.samples.size(), r.chunks * 368);
            if (r.file.empty()) {
                EXPECT_TRUE(silent(w.samples, 0, w.samples.size()));
            }
            if (r.name == std::string("song"))
                song_wav = file;
            if (r.name == std::string("oversized")) {
                EXPECT_EQ(file, song_wav);
            }
        }
    }
}

TEST(preview, stems_add_up_to_the_mix)
{
    // Three spans of 16 ticks, then the tick that ends the song. SN: tone 1 in the first two,
    // tone 2 in the last two, tone 3 never heard (but its period paces the noise), the noise in
    // the last two. AY: tones 1 and 2 in the first two, tone 3 at volume 0, then the noise
    // through channel 3 alone, then through channel 2 with its tone while tone 3 sounds.
    struct row {
        const char *tool;
        std::vector<sbf_tone_entry> tones;
        bytes noise, volume1, volume2, volume3, noise_volume;
        const char *heard[PLAYER_STEMS];  // per span: X heard, - silent
    } rows[] = {
        {"previewti", {sbf_tone_entry_sn(100), sbf_tone_entry_sn(254), sbf_tone_entry_sn(60)}, {0x07},
         {0x0F, 0x0F}, {0xFF, 0x2F, 0x2F}, {}, {0xFF, 0x1F, 0x1F}, {"XX-", "-XX", "---", "-XX"}},
        {"previewgi", {sbf_tone_entry_ay(0x100), sbf_tone_entry_ay(0x0C0), sbf_tone_entry_ay(0x080)}, {0x05},
         {0xFF, 0xFF}, {0xCF, 0xCF, 0xCF}, {0x0F, 0xDF, 0xDF}, {0xEF, 0x7F, 0xAF}, {"XX-", "XX-", "--X", "-XX"}},
    };
    const char *const names[PLAYER_STEMS] = {"s_tone1.wav", "s_tone2.wav", "s_tone3.wav", "s_noise.wav"};
    for (const row &r : rows) {
        SCOPED_TRACE(r.tool);
        sbf_song_streams song;
        song[SBF_TIME] = bytes{0xF0};
        song[SBF_TONE1] = bytes{0};
        song[SBF_TONE2] = bytes{1};
        song[SBF_TONE3] = bytes{2};
        song[SBF_NOISE] = r.noise;
        song[SBF_VOLUME1] = r.volume1;
        song[SBF_VOLUME2] = r.volume2;
        song[SBF_VOLUME3] = r.volume3;
        song[SBF_NOISE_VOLUME] = r.noise_volume;
        temp_dir dir;
        dir.write("song.sbf", bank_text(song, r.tones));
        auto run = run_tool(r.tool, {"-wav", "mix.wav", "-stems", "s", "song.sbf"}, dir.path());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        wav mix = read_wav(dir.read("mix.wav").value_or(""));
        ASSERT_TRUE(mix.ok);
        ASSERT_EQ(mix.samples.size(), 49u * 368);

        const size_t span = 16 * 368;
        std::vector<int> sum(mix.samples.size(), 0);
        for (int k = 0; k < PLAYER_STEMS; ++k) {
            SCOPED_TRACE(names[k]);
            wav stem = read_wav(dir.read(names[k]).value_or(""));
            ASSERT_TRUE(stem.ok);
            ASSERT_EQ(stem.samples.size(), mix.samples.size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += stem.samples[i];
            for (size_t t = 0; t < 3; ++t)
                EXPECT_EQ(silent(stem.samples, t * span, (t + 1) * span), r.heard[k][t] == '-') << "span " << t;
            EXPECT_TRUE(silent(stem.samples, 3 * span, stem.samples.size()));
        }

        // Each channel's output is truncated on its own: at most one step per further channel.
        int worst = 0;
        for (size_t i = 0; i < sum.size(); ++i)
            worst = std::max(worst, std::abs(mix.samples[i] - sum[i]));
        EXPECT_LE(worst, 3);
        EXPECT_GT(*std::max_element(mix.samples.begin(), mix.samples.end()), 1000);

        // Stems alone, without the whole song, are the same files.
        temp_dir alone;
        alone.write("song.sbf", bank_text(song, r.tones));
        EXPECT_EQ(run_tool(r.tool, {"-stems", "s", "song.sbf"}, alone.path()).exit_code, 0);
        EXPECT_EQ(alone.files().size(), 1u + PLAYER_STEMS);
        for (const char *name : names)
            EXPECT_EQ(alone.read(name), dir.read(name)) << name;
    }
}

TEST(preview, absolute_reads_the_other_back_reference_form)
{
    // The second volume stream repeats the first, so the bank copies it by back-reference.
    sbf_song_streams song;
    song[SBF_TIME] = bytes{0x80};
    song[SBF_TONE1] = bytes{0};
    song[SBF_VOLUME1] = bytes{0x03, 0x13, 0x23, 0x33, 0x43, 0x53, 0x63};
    song[SBF_VOLUME2] = song[SBF_VOLUME1];
    temp_dir dir;
    dir.write("rel.sbf", bank_text(song, {sbf_tone_entry_sn(300)}, SBF_REF_RELATIVE));
    dir.write("abs.sbf", bank_text(song, {sbf_tone_entry_sn(300)}, SBF_REF_ABSOLUTE));
    ASSERT_NE(dir.read("rel.sbf"), dir.read("abs.sbf"));
    EXPECT_EQ(run_tool("previewti", {"-wav", "rel.wav", "rel.sbf"}, dir.path()).exit_code, 0);
    EXPECT_EQ(run_tool("previewti", {"-absolute", "-wav", "abs.wav", "abs.sbf"}, dir.path()).exit_code, 0);
    EXPECT_EQ(run_tool("previewti", {"-wav", "wrong.wav", "abs.sbf"}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_wav(*dir.read("rel.wav")).samples.size(), 29u * 368);
    EXPECT_EQ(dir.read("abs.wav"), dir.read("rel.wav"));
    EXPECT_NE(dir.read("wrong.wav"), dir.read("rel.wav"));
}

// Sets an environment variable for the programs this test starts, and clears it afterwards.
struct scoped_env {
    const char *name;
    scoped_env(const char *n, const std::string &value) : name(n) { setenv(n, value.c_str(), 1); }
    ~scoped_env() { unsetenv(name); }
};

TEST(preview, no_sound_device_stops_at_once)
{
    scoped_env driver("SDL_AUDIODRIVER", "no-such-driver");
    for (std::string tool : PLAYERS) {
        SCOPED_TRACE(tool);
        run_cli_case(tool, {.args = {"song.sbf"}, .files = {{"song.sbf", tone_bank(tool, 0x100, 15, 64)}},
                            .exit_code = 1,
                            .out = "Failed DirectSoundCreate, code 0xFFFFFFFF\n"
                                   "No sound output: give \"-wav <file>\" before the bank name to render "
                                   "the song to a file\n"});
    }
}

TEST(preview, real_time_play_reaches_the_end_of_the_song)
{
    // 32 ticks loud, 4 ticks softer, then the end. The soft ticks are rendered last, inside the
    // lead kept ahead of the play position: they are heard only if the queued sound plays out.
    struct row {
        const char *tool;
        int loud, soft;        // bank volume nibbles
        int loud_peak, soft_peak;
        sbf_tone_entry tone;
    } rows[] = {
        {"previewti", 0, 4, 7680, 3057, sbf_tone_entry_sn(100)},
        {"previewgi", 15, 11, 10922, 2731, sbf_tone_entry_ay(0x100)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tool);
        sbf_song_streams song;
        song[SBF_TIME] = bytes{0x80};
        song[SBF_TONE1] = bytes{0};
        song[SBF_VOLUME1] = bytes{static_cast<uint8_t>(r.loud << 4 | 15), static_cast<uint8_t>(r.loud << 4 | 15),
                                  static_cast<uint8_t>(r.soft << 4 | 3)};
        temp_dir dir;
        dir.write("song.sbf", bank_text(song, {r.tone}));
        scoped_env driver("SDL_AUDIODRIVER", "disk");
        scoped_env file("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").string());
        auto run = run_tool(r.tool, {"song.sbf"}, dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        std::string raw = dir.read("out.raw").value_or("");
        int loud = 0, soft = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            int v = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
            loud += v <= r.loud_peak && v >= r.loud_peak * 0.97;
            soft += v <= r.soft_peak && v >= r.soft_peak * 0.97;
        }

        // About half of each square wave sits near its peak. The soft part lasts four passes of
        // about a chunk each: most of it must be there.
        EXPECT_GT(loud, 32 * 16 * 22.05 * 0.5 * 0.7);
        EXPECT_GT(soft, 2.5 * 368 / 2);
    }
}

}  // namespace

TEST(preview, loops_play_the_body_again)
{
    // A bank of an intro of 32 ticks and a body of 16 at another pitch, and a bank of one song.
    for (std::string tool : PLAYERS) {
        SCOPED_TRACE(tool);
        const bool sn = tool == "previewti";
        sbf_song_streams intro, body;
        intro[SBF_TIME] = bytes{0x80};
        intro[SBF_TONE1] = bytes{0};
        // The loudest level: attenuation 0 on the SN, volume 15 on the AY, each held 16 ticks.
        const uint8_t loud = sn ? 0x0F : 0xFF;
        intro[SBF_VOLUME1] = bytes(2, loud);
        body[SBF_TIME] = bytes{0x80};
        body[SBF_TONE1] = bytes{1};
        body[SBF_VOLUME1] = bytes(1, loud);
        const std::vector<sbf_tone_entry> tones = {sn ? sbf_tone_entry_sn(254) : sbf_tone_entry_ay(0x100),
                                                   sn ? sbf_tone_entry_sn(100) : sbf_tone_entry_ay(0x040)};
        const auto two = sbf_build_bank({intro, body}, tones, sbf_build_options{SBF_REF_RELATIVE, SBF_KINDS_ALL});
        ASSERT_TRUE(two);
        struct row {
            std::vector<std::string> args;
            bool one_song;
            size_t ticks;  // ticks of sound, before the silent tick that ends the run
        } rows[] = {
            {{"-loops", "2", "-wav", "out.wav", "song.sbf"}, false, 32 + 3 * 16},
            {{"-loops", "0", "-wav", "out.wav", "song.sbf"}, false, 32 + 16},
            {{"-wav", "out.wav", "song.sbf"}, false, 32},
            {{"-wav", "out.wav", "-loops", "1", "song.sbf"}, true, 2 * 48},
        };
        for (const row &r : rows) {
            SCOPED_TRACE(r.args[1]);
            temp_dir dir;
            dir.write("song.sbf", r.one_song ? tone_bank(tool, 254, sn ? 0 : 15, 48) : std::string(two->begin(), two->end()));
            auto run = run_tool(tool, r.args, dir.path());
            EXPECT_EQ(run.exit_code, 0) << run.out;
            wav w = read_wav(dir.read("out.wav").value_or(""));
            ASSERT_TRUE(w.ok);
            ASSERT_EQ(w.samples.size(), (r.ticks + 1) * 368);
            EXPECT_TRUE(silent(w.samples, r.ticks * 368, w.samples.size()));
            if (!r.one_song && r.ticks > 32) {
                // The body's higher pitch in each of its plays.
                for (size_t from = 32; from < r.ticks; from += 16)
                    EXPECT_GT(rises(w.samples, from * 368, (from + 16) * 368), rises(w.samples, 0, 16 * 368) * 2);
            }
        }
    }
}
