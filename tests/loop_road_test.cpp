// Show that a looping song keeps its loop down the whole road: a VGM file with a loop read in,
// trimmed, padded, taken to 50 Hz and back, folded into a PSG file and written out as a VGM file,
// a TI sound list and a bank. At the end the VGM file loops from the same musical point, and played
// with the loop taken twice by the outside VGM player it lasts and sounds as the player's WAV file
// of the bank with -loops 2; the TI list links back to its loop block; the bank's two songs are the
// intro and the body row for row.
#include "support/cli.h"
#include "support/listen.h"

#include <gtest/gtest.h>

#ifdef TAMBLO_HAVE_GME
#include <gme/gme.h>
#endif

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace tamblo_test;

namespace {

uint32_t le32_at(const std::string &s, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                                 static_cast<uint8_t>(s[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line + "\n");
    return out;
}

std::string joined(const std::vector<std::string> &lines, size_t from, size_t to)
{
    std::string s;
    for (size_t i = from; i < to; ++i)
        s += lines[i];
    return s;
}

constexpr int A = 254, B = 190, C = 127;  // the intro's note, then the body's two

}  // namespace

TEST(loop_road, a_looping_song_keeps_its_loop_from_the_file_in_to_the_file_out)
{
    // Half a second of silence, an intro of one second on A, a body of B then C, half a second each,
    // with a second voice a fifth below; the loop starts at the body (row 90).
    row_list tune = rows_repeat(1, 0, 30) + rows_repeat(A, 254, 60) + rows_repeat(B, 254, 30) + rows_repeat(C, 202, 30);
    row_list low = rows_repeat(1, 0, 30) + rows_repeat(A * 3 / 2, 160, 60) + rows_repeat(B * 3 / 2, 160, 30) +
                   rows_repeat(C * 3 / 2, 128, 30);
    temp_dir dir;
    dir.write("src", "song\n");
    dir.write("src_ton00.60hz", channel_text(tune));
    dir.write("src_ton01.60hz", channel_text(low));
    dir.write("src_loop.60hz", "90\n");
    run_ok("logrender", {"src", "src.vgm"}, dir);

    // In: the loop offset becomes the loop file.
    run_ok("vgmread", {"src.vgm", "s"}, dir);
    EXPECT_EQ(dir.read("s_loop.60hz"), "90\n");

    // Through: the trim takes the lead-in away, the padding adds six rows, the rate goes to 50 Hz and back.
    run_ok("cropquiet", {"s_ton00.60hz"}, dir);
    EXPECT_EQ(dir.read("s_loop.60hz"), "60\n");
    run_ok("addquiet", {"6", "0", "s_ton00.60hz"}, dir);
    EXPECT_EQ(dir.read("s_loop.60hz"), "66\n");
    run_ok("retime", {"s_ton00.60hz", "50"}, dir);
    EXPECT_EQ(dir.read("s_loop.50hz"), "55\n");
    run_ok("retime", {"s_ton00.50hz", "60"}, dir);
    EXPECT_EQ(dir.read("s_loop.60hz"), "66\n");
    run_ok("target76489", {"s_ton00.60hz", "s_ton01.60hz", "-", "-", "s.psg"}, dir);
    EXPECT_EQ(dir.read("s.psg.loop"), "66\n");
    const std::vector<std::string> psg = lines_of(dir.read("s.psg").value_or(""));
    ASSERT_EQ(psg.size(), 126u);
    const size_t body = psg.size() - 66;

    // The loop row is where the body's first note starts: B after A.
    EXPECT_EQ(psg[65].substr(0, 7), "0x000FE");
    EXPECT_EQ(psg[66].substr(0, 7), "0x000BE");

    // Out: the VGM file loops from row 66 to the end.
    run_ok("logrender", {"s.psg", "out.vgm"}, dir);
    const std::string vgm = dir.read("out.vgm").value_or("");
    ASSERT_GT(vgm.size(), 0x100u);
    EXPECT_EQ(le32_at(vgm, 0x20), body * 735);
    const size_t loop_at = 0x1C + le32_at(vgm, 0x1C);
    EXPECT_EQ(vgm.substr(loop_at, 2), std::string("\x50\x8E", 2));  // tone 1's period 0xBE, low nibble first

    // The TI list links back to its loop block, and reads back with the same loop row.
    run_ok("cuebuild", {"-base", ">A000", "s.psg", "s.bin"}, dir);
    const run_result back = run_ok("cueread", {"-base", ">A000", "s.bin"}, dir);
    EXPECT_NE(back.out.find("loop from row 66\n"), std::string::npos) << back.out;
    EXPECT_EQ(dir.read("s.bin_loop.60hz"), "66\n");
    const std::string list = dir.read("s.bin").value_or("");
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[list.size() - 3], '\0');
    EXPECT_EQ((static_cast<uint8_t>(list[list.size() - 1]) & 1), 0);

    // The bank's two songs are the intro and the body, row for row.
    run_ok("bankpack", {"-loop", "-absolute", "s.psg", "s.sbf"}, dir);
    dir.write("intro.psg", joined(psg, 0, 66));
    dir.write("body.psg", joined(psg, 66, psg.size()));
    for (const auto &[number, part] : {std::pair{"0", "intro"}, std::pair{"1", "body"}}) {
        SCOPED_TRACE(part);
        run_ok("logrender", {"-sn", "-sbfsong", number, "s.sbf", "from_bank.vgm"}, dir);
        run_ok("logrender", {std::string(part) + ".psg", "part.vgm"}, dir);
        const std::string a = dir.read("from_bank.vgm").value_or(""), b = dir.read("part.vgm").value_or("");
        // The bank's song ends on one more, silent row.
        ASSERT_GT(a.size(), 0x100u);
        EXPECT_EQ(le32_at(a, 0x18), le32_at(b, 0x18) + 735);
        EXPECT_EQ(a.substr(0x100, b.size() - 0x101), b.substr(0x100, b.size() - 0x101));
    }

    // The player takes the loop twice: the intro, then the body three times, then one silent tick.
    run_ok("bankpack", {"-loop", "s.psg", "play.sbf"}, dir);
    run_ok("previewti", {"-loops", "2", "-wav", "s.wav", "play.sbf"}, dir);
    const std::vector<int16_t> wav = wav_samples((dir.path() / "s.wav").string());
    const size_t ticks = 66 + 3 * body;
    ASSERT_EQ(wav.size(), (ticks + 1) * LISTEN_TICK_SAMPLES);

#ifdef TAMBLO_HAVE_GME
    // The outside player goes back to the loop on its own; as long as the WAV file, it sounds the same.
    Music_Emu *emu = nullptr;
    ASSERT_EQ(gme_open_file((dir.path() / "out.vgm").c_str(), &emu, SN_CHIP_RATE), nullptr);
    gme_info_t *info = nullptr;
    ASSERT_EQ(gme_track_info(emu, &info, 0), nullptr);
    EXPECT_EQ(info->loop_length, static_cast<int>(body * 1000 / 60));
    EXPECT_EQ(info->intro_length, 66 * 1000 / 60);
    gme_free_info(info);
    gme_ignore_silence(emu, 1);
    ASSERT_EQ(gme_start_track(emu, 0), nullptr);
    const size_t n = ticks * SN_CHIP_RATE / 60;
    std::vector<short> stereo(2 * n);
    ASSERT_EQ(gme_play(emu, static_cast<int>(stereo.size()), stereo.data()), nullptr);
    EXPECT_FALSE(gme_track_ended(emu));
    gme_delete(emu);

    // Levels differ between the two emulations: the outside render is brought to the WAV file's.
    std::vector<int16_t> outside;
    double sum_out = 0, sum_wav = 0;
    for (size_t i = 0; i < n; ++i) {
        outside.push_back(stereo[2 * i]);
        sum_out += std::abs(static_cast<double>(stereo[2 * i]));
    }
    for (size_t i = 0; i < n; ++i)
        sum_wav += std::abs(static_cast<double>(wav[i]));
    ASSERT_GT(sum_out, 0);
    for (int16_t &v : outside)
        v = static_cast<int16_t>(std::lround(v * sum_wav / sum_out));
    const std::vector<int16_t> own(wav.begin(), wav.begin() + static_cast<long>(n));
    EXPECT_GT(median_likeness(spectral_likeness(own, outside)), 0.8);

    // Each of the three plays of the body starts on B in both.
    for (size_t play = 0; play < 3; ++play) {
        SCOPED_TRACE(play);
        const size_t from = (66 + play * body + 5) * SN_CHIP_RATE / 60, to = from + SN_CHIP_RATE / 4;
        EXPECT_NEAR(sign_changes_per_second(outside, from, to), sign_changes_per_second(own, from, to), 25);
    }
#endif
}
