// Show that songview draws a song set or a PSG file as a valid PNG picture of the size it states,
// with each note in its channel's colour on the lane of its pitch, and that bad input and outputs
// that cannot be written stop it with a message and its exit code.
#include "support/cli.h"
#include "support/png_check.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

namespace {

const std::string head = "Tamblo Song Picture Tool - v20261224\n\n";

// The picture's layout: keyboard 28 pixels wide, notes from MIDI 128 down, 4 pixels a note.
constexpr int left = 28;
int note_y(int midi)
{
    return 4 + (128 - midi) * 4;
}
// The first noise lane lies below the notes.
constexpr int noise_y = 4 + 108 * 4 + 6;

}  // namespace

TEST(songview, draws_a_song_set_named_by_any_channel)
{
    // A4 (period 254) loud then quiet; C2 (period 1710), below the SN76489's range; a short noise hit.
    const std::map<std::string, std::string> song = {
        {"tune_ton00.60hz", channel_text(rows_repeat(254, 255, 60) + rows_repeat(254, 40, 60))},
        {"tune_ton01.60hz", channel_text(rows_repeat(1710, 255, 120))},
        {"tune_noi00.60hz", channel_text(rows_repeat(32, 200, 10) + rows_repeat(32, 0, 110))},
    };
    temp_dir dir;
    for (const auto &[name, text] : song)
        dir.write(name, text);
    const run_result r = run_tool("songview", {"tune_noi00.60hz", "roll.png"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (const char *line : {"3 channels (2 tone, 1 noise), 120 rows at 60 Hz (2.00 seconds)\n",
                             "Colour #50A0FF: tune_ton01.60hz\n",
                             "240 notes drawn (120 below the SN76489 range), 10 noise rows\n",
                             "Picture of 152 x 483 pixels, 1 ticks a column\n", "Writing: roll.png\n** DONE **\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;

    const png_picture p = png_read((dir.path() / "roll.png").string());
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 152);
    EXPECT_EQ(p.height, 483);
    // Full volume gives the channel's own colour; a quiet row the same hue, darker.
    EXPECT_EQ(p.at(left + 10, note_y(69)), 0xFF5050u);
    const uint32_t quiet = p.at(left + 70, note_y(69));
    EXPECT_GT(quiet >> 16, 0x20u);
    EXPECT_LT(quiet >> 16, 0x80u);
    EXPECT_EQ(p.at(left + 10, note_y(36)), 0x50A0FFu);
    EXPECT_NE(p.at(left + 10, note_y(70)), 0xFF5050u);
    // The noise hit lights its lane in the third colour (green) only while it sounds.
    EXPECT_GT(p.at(left + 5, noise_y) >> 8 & 0xFF, 0xA0u);
    EXPECT_EQ(p.at(left + 50, noise_y), 0x181818u);
}

TEST(songview, psg_files_and_long_songs)
{
    // An SN PSG file: period 254 at attenuation 0 on tone 1, the rest silent.
    std::string psg;
    for (int i = 0; i < 30; ++i)
        psg += "0x000FE,0x0,0x00000,0xF,0x00000,0xF,0x00000,0xF\n";
    // The same for the AY, whose volume 15 is the loudest.
    std::string ay_psg;
    for (int i = 0; i < 30; ++i)
        ay_psg += "0x000FE,0xF,0x00000,0x0,0x00000,0x0,0x00000,0xF\n";
    const row_list note_then_silence = rows_repeat(254, 255, 1) + rows_repeat(1, 0, 4999);
    struct picture_case {
        cli_case run;
        int width, height;
    };
    const std::vector<picture_case> cases = {
        {{.name = "SN PSG file", .args = {"song.psg", "out.png"}, .files = {{"song.psg", psg}},
          .out_has = {"4 channels (3 tone, 1 noise), 30 rows at 60 Hz (0.50 seconds)\n",
                      "30 notes drawn (0 below the SN76489 range), 0 noise rows\n"}},
         28 + 30 + 4, 483},
        {{.name = "AY PSG file", .args = {"-ay", "song.psg", "out.png"}, .files = {{"song.psg", ay_psg}},
          .out_has = {"30 notes drawn"}},
         28 + 30 + 4, 483},
        {{.name = "a long song takes several ticks a column", .args = {"-q", "long_ton00.60hz", "out.png"},
          .files = {{"long_ton00.60hz", channel_text(note_then_silence)}},
          .out = head + "Writing: out.png\n** DONE **\n"},
         28 + 1667 + 4, 471},
        {{.name = "a song without rows", .args = {"-q", "none_ton00.50hz", "out.png"},
          .files = {{"none_ton00.50hz", ""}}},
         28 + 1 + 4, 471},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.run.name);
        temp_dir dir;
        for (const auto &[name, text] : c.run.files)
            dir.write(name, text);
        const run_result r = run_tool("songview", c.run.args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        if (c.run.out) {
            EXPECT_EQ(r.out, *c.run.out);
        }
        for (const std::string &piece : c.run.out_has)
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\nin\n" << r.out;
        const png_picture p = png_read((dir.path() / "out.png").string());
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST(songview, errors)
{
    const std::string song = channel_text(rows_repeat(254, 255, 3));
    const std::vector<cli_case> cases = {
        {.name = "usage", .exit_code = 1, .out_has = {head + "songview [-q] [-ay] <song> <out.png>\n"}},
        {.name = "one argument gives the usage", .args = {"tune_ton00.60hz"}, .exit_code = 1,
         .out_has = {"songview [-q] [-ay] <song> <out.png>\n"}},
        {.name = "unknown option", .args = {"-x", "tune_ton00.60hz", "out.png"}, .exit_code = 255,
         .out = head + "Unrecognized option '-x'\n"},
        {.name = "no output name", .args = {"-q", "tune_ton00.60hz"}, .exit_code = 255,
         .out = head + "Not enough arguments for output file.\n"},
        {.name = "no song", .args = {"tune_ton00.60hz", "out.png"}, .exit_code = 255,
         .out = head + "No channels found!\n", .after = {{"out.png", std::nullopt}}},
        {.name = "no PSG file", .args = {"song.psg", "out.png"}, .exit_code = 255,
         .out = head + "Failed to open 'song.psg', code 2\n", .after = {{"out.png", std::nullopt}}},
        {.name = "bad PSG line", .args = {"song.psg", "out.png"}, .files = {{"song.psg", "junk\n"}},
         .exit_code = 255, .out_has = {"Error parsing line 1\n"}, .after = {{"out.png", std::nullopt}}},
        {.name = "output does not open", .args = {"-q", "tune_ton00.60hz", "no/out.png"},
         .files = {{"tune_ton00.60hz", song}}, .exit_code = 1,
         .out = head + "Failed to open output file 'no/out.png', err 2\n"},
        {.name = "output write fails", .args = {"-q", "tune_ton00.60hz", "out.png"},
         .files = {{"tune_ton00.60hz", song}}, .exit_code = 1,
         .out = head + "Writing: out.png\nFailed to write output file 'out.png', err 27\n", .file_size_limit = 100},
    };
    for (const auto &c : cases)
        run_cli_case("songview", c);
}
