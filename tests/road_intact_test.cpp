// Show that real music comes down the road as it left, heard through the toolkit's own SN76489
// emulation: a game's list file of several lists (a noise effect clocked by a silent tone 3, a
// silent lead-in, a link) reads, writes and reads back with the same rows and sounds as the lists
// do; a 4 MHz 50 Hz VGM file's white noise keeps its rate; a song of 335 tone periods packs with
// bankpack -fit and sounds as before. Each step is compared window by window with the step before.
#include "support/cli.h"
#include "support/listen.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tamblo_test;

namespace {

// Channel files of an import under `prefix`, by their names after it.
std::map<std::string, std::string> import_files(const temp_dir &dir, const std::string &prefix)
{
    std::map<std::string, std::string> out;
    for (const std::string &name : dir.files())
        if (name.rfind(prefix + "_", 0) == 0 && name.find(".old") == std::string::npos)
            out[name.substr(prefix.size())] = *dir.read(name);
    return out;
}

// Plays a song's four SN channels (files in the folder, "-" for none) the way a game would:
// target76489, bankpack, then previewti rendering into a WAV file.
std::vector<int16_t> play_channels(const temp_dir &dir, const std::vector<std::string> &channels,
                                   const std::string &name)
{
    std::vector<std::string> args = channels;
    args.push_back(name + ".psg");
    run_ok("target76489", args, dir);
    run_ok("bankpack", {"-q", name + ".psg", name + ".sbf"}, dir);
    run_ok("previewti", {"-wav", name + ".wav", name + ".sbf"}, dir);
    return wav_samples((dir.path() / (name + ".wav")).string());
}

// A game's music file, as found on TI-99/4A disks: three lists one after another.
struct game_file {
    std::string bytes;
    std::vector<size_t> starts;  // where each list starts
};

game_file game_lists()
{
    game_file g;
    // A tune on tone 2 alone, ending in a link to a list elsewhere in the game's memory.
    g.starts.push_back(g.bytes.size());
    g.bytes += byte_string({3, 0xA0 | 0x0E, 0x0F, 0xB2, 12, 3, 0xA0 | 0x05, 0x0B, 0xB4, 12,
                            2, 0xA0 | 0x0E, 0x0F, 12, 1, 0xBF, 6, 0, 0xA0, 0x00});
    // A noise effect: ten silent ticks of lead-in, then tone 3's period clocks a white noise while
    // tone 3 itself stays silent, its period sweeping down, and the noise fading out.
    g.starts.push_back(g.bytes.size());
    g.bytes += byte_string({1, 0x9F, 10});
    // (No period of the sweep is one of the fixed rates 16, 32 and 64, which the chip mapping
    // writes as the fixed rate that sounds the same.)
    g.bytes += byte_string({5, 0xDF, 0xC0 | 0x07, 0x04, 0xE7, 0xF1, 3});
    for (int k = 1; k < 7; ++k) {
        const int period = 0x47 - 5 * k;
        g.bytes += byte_string({3, 0xC0 | (period & 0x0F), period >> 4, 0xF0 | (1 + 2 * k), 3});
    }
    g.bytes += byte_string({1, 0xFF, 0});
    // A short phrase on tone 1 with a drum of fixed-rate noise, ending with duration 0.
    g.starts.push_back(g.bytes.size());
    g.bytes += byte_string({5, 0x80 | 0x0E, 0x0F, 0x90, 0xE5, 0xF2, 8, 3, 0x80 | 0x05, 0x0B, 0xFF, 8,
                            1, 0x9F, 4, 4, 0x9F, 0xBF, 0xDF, 0xFF, 0});
    return g;
}

std::string list_prefix(const std::string &file, size_t start)
{
    return start ? file + "." + std::to_string(start) : file;
}

}  // namespace

TEST(road_intact, game_lists_come_back_with_the_same_rows_and_sound)
{
    const game_file game = game_lists();
    for (size_t k = 0; k < game.starts.size(); ++k) {
        SCOPED_TRACE("list " + std::to_string(k));
        temp_dir dir;
        dir.write("game.bin", game.bytes);
        const std::string from = std::to_string(game.starts[k]);
        const std::string first = list_prefix("game.bin", game.starts[k]);

        // The list, as the console plays it.
        const std::vector<std::string> ticks = sound_list_ticks(game.bytes, game.starts[k]);
        const std::vector<int16_t> heard = sn_render_ticks(ticks);

        // Read, written back, read again: the same channel files, row for row.
        run_ok("cueread", {"-q", "-keep", "-from", from, "game.bin"}, dir);
        const std::map<std::string, std::string> once = import_files(dir, first);
        ASSERT_EQ(once.size(), 4u);
        const std::vector<std::string> channels = {first + "_ton00.60hz", first + "_ton01.60hz", first + "_ton02.60hz",
                                                   first + "_noi03.60hz"};
        std::vector<std::string> build = channels;
        build.push_back("again.bin");
        run_ok("cuebuild", build, dir);
        run_ok("cueread", {"-q", "-keep", "again.bin"}, dir);
        EXPECT_EQ(import_files(dir, "again.bin"), once);
        EXPECT_EQ(sound_list_ticks(*dir.read("again.bin")).size(), ticks.size());

        // And played from a bank, it sounds as the list does, for as long.
        const std::vector<int16_t> played = play_channels(dir, channels, "played");
        EXPECT_NEAR(static_cast<double>(played.size()) / LISTEN_TICK_SAMPLES, static_cast<double>(ticks.size()), 1.0);
        EXPECT_GE(median_likeness(spectral_likeness(heard, played)), 0.9);
    }
}

TEST(road_intact, white_noise_of_a_four_megahertz_fifty_hertz_file_keeps_its_rate)
{
    // Two seconds of white noise at the fastest fixed rate, tone 3 silent, on a 4 MHz chip at 50 Hz.
    vgm_fixture vgm;
    vgm.fields[0x0C] = 4000000;
    vgm.fields[0x24] = 50;
    std::string commands = sn_volume(0, 15) + sn_volume(1, 15) + sn_volume(2, 15) +
                           byte_string({0x50, 0xE4}) + sn_volume(3, 0);
    for (int t = 0; t < 100; ++t)
        commands += byte_string({0x63});
    vgm.commands = commands + byte_string({0x66});

    temp_dir dir;
    dir.write("noise.vgm", vgm.file());
    run_ok("vgmread", {"-q", "noise.vgm", "noise"}, dir);
    const std::vector<std::string> imported = dir.files();
    const auto first = std::find_if(imported.begin(), imported.end(),
                                    [](const std::string &n) { return n.ends_with(".50hz"); });
    ASSERT_NE(first, imported.end());
    run_ok("retime", {"-q", *first, "60"}, dir);
    // The noise channel, and the tone 3 channel a noise that follows tone 3 brings with it.
    std::vector<std::string> channels = {"-", "-", "-", "-"};
    for (const std::string &name : dir.files()) {
        if (name.ends_with(".60hz") && name.rfind("noise_ton", 0) == 0)
            channels[2] = name;
        if (name.ends_with(".60hz") && name.rfind("noise_noi", 0) == 0)
            channels[3] = name;
    }
    ASSERT_NE(channels[3], "-");
    const std::vector<int16_t> played = play_channels(dir, channels, "noise");
    ASSERT_GT(played.size(), 60u * LISTEN_TICK_SAMPLES);

    // The same noise on the toolkit's 3,579,545 Hz chip, and the rate a 4 MHz chip plays it at.
    const std::vector<std::string> fixed(120, "");
    std::vector<std::string> ticks = fixed;
    ticks[0] = byte_string({0xE4, 0xF0});
    const std::vector<int16_t> at_ti_clock = sn_render_ticks(ticks);
    const size_t from = 10 * LISTEN_TICK_SAMPLES, to = 110 * LISTEN_TICK_SAMPLES;
    const double wanted = sign_changes_per_second(at_ti_clock, from, to) * 4000000.0 / 3579545.0;
    const double got = sign_changes_per_second(played, from, to);
    // Within a quarter-tone and a little (the nearest tone 3 period), against 10.5 % too slow.
    EXPECT_NEAR(got / wanted, 1.0, 0.04) << "rate " << got << " against " << wanted;
}

TEST(road_intact, a_song_of_335_periods_packs_with_fit_and_sounds_as_before)
{
    // A slow glide on tone 1 through 335 periods, one a row, and a held note on tone 2.
    std::string psg;
    std::vector<std::string> ticks;
    for (int r = 0; r < 335; ++r) {
        const int period = 180 + r;
        char line[128];
        std::snprintf(line, sizeof line, "0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X\n", period, 2, 0x1AC, 4,
                      0, 15, 0, 15);
        psg += line;
        std::string bytes = byte_string({0x80 | (period & 0x0F), period >> 4});
        if (r == 0)
            bytes += byte_string({0x92, 0xA0 | 0x0C, 0x1A, 0xB4});
        ticks.push_back(bytes);
    }
    temp_dir dir;
    dir.write("glide.psg", psg);

    const run_result refused = run_tool("bankpack", {"glide.psg", "glide.sbf"}, dir.path());
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.out.find("-fit"), std::string::npos) << refused.out;
    EXPECT_FALSE(dir.read("glide.sbf"));

    run_ok("bankpack", {"-fit", "glide.psg", "glide.sbf"}, dir);
    run_ok("previewti", {"-wav", "glide.wav", "glide.sbf"}, dir);
    const std::vector<int16_t> played = wav_samples((dir.path() / "glide.wav").string());
    const std::vector<int16_t> heard = sn_render_ticks(ticks);
    EXPECT_NEAR(static_cast<double>(played.size()) / LISTEN_TICK_SAMPLES, 335.0, 1.0);
    // A glide moved by a period step here and there: a shift of 30 cents would give about 0.95.
    EXPECT_GE(median_likeness(spectral_likeness(heard, played)), 0.97);
}
