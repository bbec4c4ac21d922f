// Show that songview draws a song set or a PSG file as a valid PNG picture of the size it states:
// each note in its channel's colour on the row of its pitch in a grid fitted to the song, periodic
// noise that follows tone 3 on the notes at the pitch it sounds and other noise on its lane, a
// legend of the channels' colours, and with -diff the rows where another song differs marked; and
// that bad input, an AY PSG file read as SN values and outputs that cannot be written stop it with
// a message and its exit code.
#include "support/cli.h"
#include "support/png_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tamblo_test;

namespace {

const std::string head = "Tamblo Song Picture Tool - v20261224\n\n";
const std::string usage = "songview [-q] [-ay] [-full] [-diff <song>] <song> <out.png>\n";

// The picture's layout: keyboard 28 pixels wide, a 4 pixel margin, 4 pixels a note from the
// grid's highest note down; with -diff a line of 4 pixels for each channel and 3 more above it.
constexpr int left = 28;
constexpr int margin = 4;
struct grid {
    int high;            // the top note
    int low;             // the bottom note
    int top = margin;    // where the top note's row starts
    int y(int midi) const { return top + (high - midi) * 4; }
    int noise_lane(int k) const { return y(low) + 4 + 6 + 12 * k; }
};
constexpr uint32_t red = 0xFF5050, blue = 0x50A0FF, green = 0x60E060, yellow = 0xFFC040;
constexpr uint32_t lane_ground = 0x181818;

uint32_t green_of(uint32_t c)
{
    return c >> 8 & 0xFF;
}

// The columns of one pixel row that hold `colour`, give or take a little in each component
// (a PSG file's loudest level is volume 254, a shade below the channel's own colour).
std::vector<int> columns_of(const png_picture &p, int y, uint32_t colour)
{
    std::vector<int> xs;
    for (int x = left; x < p.width; ++x) {
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(static_cast<int>(p.at(x, y) >> shift & 0xFF) -
                                    static_cast<int>(colour >> shift & 0xFF)) <= 2;
        if (near)
            xs.push_back(x - left);
    }
    return xs;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

png_picture run_picture(const std::map<std::string, std::string> &files, const std::vector<std::string> &args,
                        run_result &r)
{
    temp_dir dir;
    for (const auto &[name, text] : files)
        dir.write(name, text);
    r = run_tool("songview", args, dir.path());
    return png_read((dir.path() / args.back()).string());
}

void expect_lines(const std::string &out, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
}

}  // namespace

TEST(songview, draws_a_song_set_on_a_grid_fitted_to_it)
{
    // A4 (period 254) loud then quiet; C2 (period 1710), below the SN76489's range; a short noise hit.
    const std::map<std::string, std::string> song = {
        {"tune_ton00.60hz", channel_text(rows_repeat(254, 255, 60) + rows_repeat(254, 40, 60))},
        {"tune_ton01.60hz", channel_text(rows_repeat(1710, 255, 120))},
        {"tune_noi00.60hz", channel_text(rows_repeat(32, 200, 10) + rows_repeat(32, 0, 110))},
    };
    run_result r;
    const png_picture p = run_picture(song, {"tune_noi00.60hz", "roll.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_lines(r.out, {"3 channels (2 tone, 1 noise), 120 rows at 60 Hz (2.00 seconds)\n",
                         "Colour #50A0FF: tune_ton01.60hz\n",
                         "240 notes drawn (120 below the SN76489 range), 10 noise rows (0 following tone 3, drawn at their pitch)\n",
                         "Notes from A1 to C5\n", "Picture of 152 x 239 pixels, 1 ticks a column\n",
                         "Writing: roll.png\n** DONE **\n"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.width, 152);
    ASSERT_EQ(p.height, 239);

    // Three semitones above A4 and below C2: the grid runs from C5 (72) down to A1 (33).
    const grid g{.high = 72, .low = 33};
    EXPECT_EQ(p.at(left, g.y(72) - 1), 0u);
    EXPECT_NE(p.at(left, g.y(72)), 0u);
    // Full volume gives the channel's own colour; a quiet row the same hue, darker.
    EXPECT_EQ(columns_of(p, g.y(69), red), range(0, 60));
    const uint32_t quiet = p.at(left + 70, g.y(69));
    EXPECT_GT(quiet >> 16, 0x20u);
    EXPECT_LT(quiet >> 16, 0x80u);
    EXPECT_EQ(columns_of(p, g.y(36), blue), range(0, 120));
    EXPECT_TRUE(columns_of(p, g.y(70), red).empty());
    EXPECT_TRUE(columns_of(p, g.y(35), blue).empty());
    // The noise hit lights its lane in the third colour (green) only while it sounds.
    EXPECT_GT(green_of(p.at(left + 5, g.noise_lane(0))), 0xA0u);
    EXPECT_EQ(p.at(left + 50, g.noise_lane(0)), lane_ground);

    // The legend: a swatch in each channel's colour, then its name; one that does not fit
    // the width starts the next line.
    const int legend_y = p.height - margin - 2 * 11;
    EXPECT_EQ(p.at(left + 3, legend_y + 3), red);
    EXPECT_EQ(p.at(left + 55 + 3, legend_y + 3), blue);
    EXPECT_EQ(p.at(left + 3, legend_y + 11 + 3), green);
    int ink = 0;
    for (int x = left + 7; x < left + 50; ++x)
        for (int y = legend_y; y < legend_y + 7; ++y)
            ink += p.at(x, y) == 0xAAAAAAu;
    EXPECT_GT(ink, 30);

    // -full keeps the whole grid, A0 to G#9, whatever the song.
    const png_picture full = run_picture(song, {"-full", "tune_ton00.60hz", "full.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_lines(r.out, {"Notes from A0 to G#9\n"});
    ASSERT_TRUE(full.ok) << full.error;
    const grid whole{.high = 128, .low = 21};
    EXPECT_EQ(full.height, whole.noise_lane(1) + 4 + 21 + 6 + 2 * 11 + margin);
    EXPECT_EQ(columns_of(full, whole.y(69), red), range(0, 60));
    EXPECT_EQ(columns_of(full, whole.y(36), blue), range(0, 120));
}

TEST(songview, periodic_noise_on_tone_3_is_drawn_at_its_pitch)
{
    // A noise channel: a bass as rumbler writes it (period 73 = 1095 / 15, periodic: G#2), a row
    // marked as following tone 3 at period 64 (960: A#2), then the fixed rate 32 periodic and white.
    const row_list noise = rows_repeat(0x20000 + 73, 255, 20) + rows_repeat(0x60000 + 64, 255, 10) +
                           rows_repeat(0x20000 + 32, 255, 10) + rows_repeat(32, 255, 10);
    const std::map<std::string, std::string> song = {
        {"bass_ton00.60hz", channel_text(rows_repeat(254, 255, 50))},
        {"bass_noi00.60hz", channel_text(noise)},
    };
    run_result r;
    const png_picture p = run_picture(song, {"bass_ton00.60hz", "roll.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_lines(r.out, {"50 notes drawn (0 below the SN76489 range), 50 noise rows (30 following tone 3, drawn at their pitch)\n",
                         "Notes from F2 to C5\n"});
    ASSERT_TRUE(p.ok) << p.error;
    const grid g{.high = 72, .low = 41};
    EXPECT_EQ(columns_of(p, g.y(44), blue), range(0, 20));
    EXPECT_EQ(columns_of(p, g.y(46), blue), range(20, 30));
    // The fixed rate and the white noise stay on the lane, the periodic one striped.
    EXPECT_EQ(columns_of(p, g.noise_lane(0), blue), range(30, 50));
    EXPECT_EQ(columns_of(p, g.noise_lane(0) + 1, blue), range(40, 50));

    // An SN PSG file whose noise follows tone 3 (rate code 3, periodic), tone 3 silent at period 73.
    std::string psg;
    for (int i = 0; i < 20; ++i)
        psg += "0x000FE,0x0,0x00000,0xF,0x00049,0xF,0x00003,0x0\n";
    const png_picture q = run_picture({{"bass.psg", psg}}, {"bass.psg", "psg.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_lines(r.out, {"20 noise rows (20 following tone 3, drawn at their pitch)\n"});
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_EQ(columns_of(q, g.y(44), yellow), range(0, 20));

    // The AY-3-8910's noise is never periodic: the same columns read with -ay stay on the lane.
    const png_picture ay = run_picture({{"bass.psg", psg}}, {"-ay", "bass.psg", "ay.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(ay.ok) << ay.error;
    expect_lines(r.out, {"(0 following tone 3, drawn at their pitch)\n"});
}

TEST(songview, diff_marks_the_rows_that_differ)
{
    // The other song: A4 for 60 rows, and a tone 3 that only it has. This one moves rows 20-29 by
    // 14 cents (period 256, the same pixel row), plays rows 40-44 quieter and adds a noise.
    const std::map<std::string, std::string> files = {
        {"old_ton00.60hz", channel_text(rows_repeat(254, 255, 60))},
        {"old_ton02.60hz", channel_text(rows_repeat(1, 0, 50) + rows_repeat(190, 200, 10))},
        {"new_ton00.60hz", channel_text(rows_repeat(254, 255, 20) + rows_repeat(256, 255, 10) +
                                        rows_repeat(254, 255, 10) + rows_repeat(254, 100, 5) +
                                        rows_repeat(254, 255, 15))},
        {"new_noi00.60hz", channel_text(rows_repeat(32, 0, 55) + rows_repeat(32, 200, 5))},
    };
    run_result r;
    const png_picture p = run_picture(files, {"-diff", "old_ton00.60hz", "new_ton00.60hz", "diff.png"}, r);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expect_lines(r.out, {"25 rows differ from old_ton00.60hz\n  15 in new_ton00.60hz\n  5 in new_noi00.60hz\n"
                         "  10 in old_ton02.60hz\n"});
    ASSERT_TRUE(p.ok) << p.error;
    // One line of marks for each channel: this song's two, then the other's tone 3 in grey.
    std::vector<int> changed = range(20, 30);
    for (int x : range(40, 45))
        changed.push_back(x);
    EXPECT_EQ(columns_of(p, margin, red), changed);
    EXPECT_EQ(columns_of(p, margin + 4, blue), range(55, 60));
    EXPECT_EQ(columns_of(p, margin + 8, 0xA0A0A0), range(50, 60));
    // The grid starts below the three lines and holds both songs' notes, A4 and period 190 (D5),
    // three semitones around, widened to an octave: F#4 to F#5.
    expect_lines(r.out, {"Notes from F#4 to F#5\n"});
    const grid g{.high = 78, .low = 66, .top = margin + 3 * 4 + 3};
    for (int x = 0; x < 60; ++x) {
        if (x < 40 || x >= 45) {
            EXPECT_EQ(p.at(left + x, g.y(69)), red) << x;
        }
    }
    // The other song lies faintly beneath, on every other pixel: its louder A4 through the quieter
    // rows, and its tone 3 in grey, as no channel of this song pairs with it.
    const int y = g.y(74);
    EXPECT_EQ(p.at(left + 40 + g.y(69) % 2, g.y(69)), red);
    EXPECT_LT(p.at(left + 41 - g.y(69) % 2, g.y(69)) >> 16, 0xA0u);
    const uint32_t faint = p.at(left + 50 + y % 2, y);
    EXPECT_EQ(faint >> 16, faint & 0xFF);
    EXPECT_GT(faint >> 16, 0x40u);
    EXPECT_LT(faint >> 16, 0xA0u);
    EXPECT_EQ(p.at(left + 51 - y % 2, y) >> 16, p.at(left + 10, y) >> 16);
}

TEST(songview, psg_files_and_long_songs)
{
    // An SN PSG file: period 254 at attenuation 0 on tone 1, the rest silent.
    std::string psg;
    for (int i = 0; i < 30; ++i)
        psg += "0x000FE,0x0,0x00000,0xF,0x00000,0xF,0x00000,0xF\n";
    // An AY file, whose volume 15 is the loudest, with a period the SN76489 cannot hold.
    std::string ay_psg;
    for (int i = 0; i < 30; ++i)
        ay_psg += "0x005DC,0xF,0x00000,0x0,0x00000,0x0,0x00000,0xF\n";
    const row_list note_then_silence = rows_repeat(254, 255, 1) + rows_repeat(1, 0, 4999);
    struct picture_case {
        cli_case run;
        int width;
    };
    const std::vector<picture_case> cases = {
        {{.name = "SN PSG file", .args = {"song.psg", "out.png"}, .files = {{"song.psg", psg}},
          .out_has = {"4 channels (3 tone, 1 noise), 30 rows at 60 Hz (0.50 seconds)\n", "Colour #50A0FF: tone 2\n",
                      "30 notes drawn (0 below the SN76489 range), 0 noise rows (0 following tone 3, drawn at their pitch)\n"}},
         28 + 49 + 4},
        {{.name = "AY PSG file", .args = {"-ay", "song.psg", "out.png"}, .files = {{"song.psg", ay_psg}},
          .out_has = {"30 notes drawn (30 below the SN76489 range)"}},
         28 + 49 + 4},
        {{.name = "a long song takes several ticks a column", .args = {"-q", "long_ton00.60hz", "out.png"},
          .files = {{"long_ton00.60hz", channel_text(note_then_silence)}},
          .out = head + "Writing: out.png\n** DONE **\n"},
         28 + 1667 + 4},
        {{.name = "a song without rows", .args = {"none_ton00.50hz", "out.png"}, .files = {{"none_ton00.50hz", ""}},
          .out_has = {"Notes from A3 to D#5\n"}},
         28 + 43 + 4},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.run.name);
        run_result r;
        const png_picture p = run_picture(c.run.files, c.run.args, r);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        if (c.run.out) {
            EXPECT_EQ(r.out, *c.run.out);
        }
        expect_lines(r.out, c.run.out_has);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.width, c.width);
    }
}

TEST(songview, errors)
{
    const std::string song = channel_text(rows_repeat(254, 255, 3));
    const std::string sn_row = "0x000FE,0x0,0x00000,0xF,0x00000,0xF,0x10003,0x0\n";
    const std::vector<cli_case> cases = {
        {.name = "usage", .exit_code = 1, .out_has = {head + usage}},
        {.name = "one argument gives the usage", .args = {"tune_ton00.60hz"}, .exit_code = 1, .out_has = {usage}},
        {.name = "unknown option", .args = {"-x", "tune_ton00.60hz", "out.png"}, .exit_code = 255,
         .out = head + "Unrecognized option '-x'\n"},
        {.name = "no output name", .args = {"-q", "tune_ton00.60hz"}, .exit_code = 255,
         .out = head + "Not enough arguments for output file.\n"},
        {.name = "no song after -diff", .args = {"-q", "-diff"}, .exit_code = 255,
         .out = head + "Not enough arguments for -diff\n"},
        {.name = "no song", .args = {"tune_ton00.60hz", "out.png"}, .exit_code = 255,
         .out = head + "No channels found!\n", .after = {{"out.png", std::nullopt}}},
        {.name = "no other song", .args = {"-q", "-diff", "old_ton00.60hz", "tune_ton00.60hz", "out.png"},
         .files = {{"tune_ton00.60hz", song}}, .exit_code = 255, .out = head + "No channels found!\n",
         .after = {{"out.png", std::nullopt}}},
        {.name = "songs at different rates", .args = {"-q", "-diff", "old_ton00.50hz", "tune_ton00.60hz", "out.png"},
         .files = {{"tune_ton00.60hz", song}, {"old_ton00.50hz", song}}, .exit_code = 255,
         .out = head + "The songs tick at different rates (60 Hz and 50 Hz).\n", .after = {{"out.png", std::nullopt}}},
        {.name = "no PSG file", .args = {"song.psg", "out.png"}, .exit_code = 255,
         .out = head + "Failed to open 'song.psg', code 2\n", .after = {{"out.png", std::nullopt}}},
        {.name = "bad PSG line", .args = {"song.psg", "out.png"}, .files = {{"song.psg", "junk\n"}},
         .exit_code = 255, .out_has = {"Error parsing line 1\n"}, .after = {{"out.png", std::nullopt}}},
        // An AY PSG file read as SN values would draw another song.
        {.name = "AY tone period without -ay", .args = {"song.psg", "out.png"},
         .files = {{"song.psg", sn_row + "0x005DC,0xF,0x00000,0x0,0x00000,0x0,0x00000,0xF\n"}}, .exit_code = 255,
         .out = head + "Line 2 of 'song.psg' holds the tone period 1500, more than an SN76489 PSG file can: "
                       "give -ay for an AY PSG file.\n",
         .after = {{"out.png", std::nullopt}}},
        {.name = "AY noise period without -ay", .args = {"song.psg", "out.png"},
         .files = {{"song.psg", sn_row + sn_row + "0,15,0,15,0,15,31,7\n"}}, .exit_code = 255,
         .out = head + "Line 3 of 'song.psg' holds the noise setting 31, more than an SN76489 PSG file can: "
                       "give -ay for an AY PSG file.\n",
         .after = {{"out.png", std::nullopt}}},
        {.name = "AY file of the other song without -ay", .args = {"-diff", "old.psg", "tune_ton00.60hz", "out.png"},
         .files = {{"tune_ton00.60hz", song}, {"old.psg", "0,15,0,15,3000,15,0,15\n"}}, .exit_code = 255,
         .out_has = {"Line 1 of 'old.psg' holds the tone period 3000"}, .after = {{"out.png", std::nullopt}}},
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
