// Show that cropquiet trims the rows in which no channel sounds, from the start and from the end,
// by the audible row rule of each channel kind, and rewrites every channel.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// Both cases that give the full expected output start with this text, so a change to the tool's
// version line must be matched here.
static const std::string head = "Tamblo2 Silence Trimming Tool - v20201008\n\n";

// Builds the two count lines with the blank lines around them, so a case that looks for this text
// checks both counts at once and in order. trimmed(2, 0) expects 2 rows from the start and an
// explicit 0 from the end: a side that is skipped is still reported.
static std::string trimmed(int start, int end)
{
    return "\n" + std::to_string(start) + " rows trimmed from start\n" + std::to_string(end) +
           " rows trimmed from end\n\n";
}

// The cut points are shared by the whole song: a row goes only if every channel is silent in it,
// and all the channels lose the same rows, which keeps them aligned. One channel name as argument
// is enough to bring in the others.
TEST(cropquiet, trims_to_the_sounding_rows)
{
    // Six rows, like the two tone channels, but with volume 0 throughout, so the noise channel
    // cannot move either cut and shows that a silent channel is still cropped and rewritten.
    const rows silent = {{0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}};
    // Tone channel 00 sounds from row 2, tone channel 01 from row 3 to row 3; row 5 is silent.
    const rows ton0 = {{0x100, 0}, {5, 9}, {0x100, 9}, {0x100, 0}, {0x200, 9}, {0x300, 0}};
    // Row 3 lies inside the span from row 2 to row 4 that channel 00 already sounds in, so this
    // channel must not change the cut. Its own silent rows 2 and 4 must survive.
    const rows ton1 = {{0x100, 0}, {0x100, 0}, {0x100, 0}, {0x200, 4}, {0x100, 0}, {0x100, 0}};
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(ton0)},
                                                     {"tune_ton01.60hz", channel_text(ton1)},
                                                     {"tune_noi00.60hz", channel_text(silent)}};
    // Row 1 of channel 00 has volume 9 but tone word 5, which is silent, so the start cut is 2 and
    // not 1. Row 4 is the last to sound, so the end cut is 1 and rows 2 to 4 remain. The skip
    // options turn off one side each, and with both given the file is still rewritten and its old
    // text kept under .cropquiet.old. With -q the opening lines and the counts go, while the
    // import and writing lines stay.
    const std::vector<cli_case> cases = {
        {.name = "both ends", .args = {"tune_ton01.60hz"}, .files = song,
         .out = head + "Opened channel 0: tune_ton00.60hz\nOpened channel 1: tune_ton01.60hz\n"
                       "Opened channel 0: tune_noi00.60hz\nImported 6 rows...\n" + trimmed(2, 1) +
                "Writing: tune_ton00.60hz\nWriting: tune_ton01.60hz\nWriting: tune_noi00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", channel_text({{0x100, 9}, {0x100, 0}, {0x200, 9}})},
                   {"tune_ton01.60hz", channel_text({{0x100, 0}, {0x200, 4}, {0x100, 0}})},
                   {"tune_noi00.60hz", channel_text({{0x100, 0}, {0x100, 0}, {0x100, 0}})},
                   {"tune_ton00.60hz.cropquiet.old", channel_text(ton0)},
                   {"tune_noi00.60hz.cropquiet.old", channel_text(silent)}}},
        {.name = "start only", .args = {"-skipend", "tune_ton00.60hz"}, .files = song,
         .out_has = {trimmed(2, 0)},
         .after = {{"tune_ton01.60hz", channel_text({{0x100, 0}, {0x200, 4}, {0x100, 0}, {0x100, 0}})}}},
        {.name = "end only", .args = {"-skipstart", "tune_ton00.60hz"}, .files = song,
         .out_has = {trimmed(0, 1)},
         .after = {{"tune_ton00.60hz", channel_text({ton0.begin(), ton0.end() - 1})}}},
        {.name = "neither still rewrites", .args = {"-skipstart", "-skipend", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", "256,0\n"}}, .out_has = {trimmed(0, 0)},
         .after = {{"tune_ton00.60hz", channel_text({{256, 0}})}, {"tune_ton00.60hz.cropquiet.old", "256,0\n"}}},
        {.name = "quiet", .args = {"-q", "tune_ton00.60hz"}, .files = song,
         .out = head + "Imported 6 rows...\nWriting: tune_ton00.60hz\nWriting: tune_ton01.60hz\n"
                       "Writing: tune_noi00.60hz\n** DONE **\n"},
    };
    for (const auto &c : cases)
        run_cli_case("cropquiet", c);
}

// The two kinds differ on negative volumes: a tone sounds at volume -3, while a noise at -1 is
// silent. In the noise case the tone channel has word 1 and volume 0, so the noise alone decides
// that rows 1 and 2 stay.
TEST(cropquiet, applies_the_audible_row_rule_per_kind)
{
    // Tone: a tone word of 7 or less, or one negative as a whole (flag bits in the top), is silent.
    // Noise: any volume above 0 sounds, whatever the tone word; a negative volume does not.
    const std::vector<cli_case> cases = {
        {.name = "tone word 7 is silent", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{7, 255}, {8, 1}, {7, 255}})}},
         .after = {{"tune_ton00.60hz", channel_text({{8, 1}})}}},
        {.name = "whole tone word compared signed", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{-1, 9}, {0x10008, 9}, {-0x7000, 9}})}},
         .after = {{"tune_ton00.60hz", channel_text({{0x10008, 9}})}}},
        {.name = "negative tone volume sounds", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{0, 0}, {100, -3}, {0, 0}})}},
         .after = {{"tune_ton00.60hz", channel_text({{100, -3}})}}},
        {.name = "noise sounds by volume alone", .args = {"-q", "tune_noi00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{1, 0}, {1, 0}, {1, 0}, {1, 0}})},
                   {"tune_noi00.60hz", channel_text({{0x100, -1}, {0, 1}, {0, 1}, {0x100, 0}})}},
         .after = {{"tune_ton00.60hz", channel_text({{1, 0}, {1, 0}})},
                   {"tune_noi00.60hz", channel_text({{0, 1}, {0, 1}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("cropquiet", c);
}

TEST(cropquiet, empties_a_silent_song)
{
    // The last row has volume 99 but tone word 3, so it is silent by its tone word while the first
    // two are silent by their volume.
    const std::string silent = channel_text({{1, 0}, {0x200, 0}, {3, 99}});
    // The channel numbers leave a gap between 00 and 03, and both files must still be found and
    // emptied.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", silent}, {"tune_ton03.60hz", silent}};
    // When nothing sounds, the start cut takes all 3 rows and leaves 0 for the end cut; with
    // -skipstart the end cut takes them instead. In the last case the song is as long as its
    // longest channel, 2 rows, so the empty channel counts as silent and comes out with one 0,0
    // row to match its neighbour.
    const std::vector<cli_case> cases = {
        {.name = "all from the start", .args = {"tune_ton00.60hz"}, .files = song, .out_has = {trimmed(3, 0)},
         .after = {{"tune_ton00.60hz", ""}, {"tune_ton03.60hz", ""}, {"tune_ton03.60hz.cropquiet.old", silent}}},
        {.name = "all from the end when the start is kept", .args = {"-skipstart", "tune_ton00.60hz"},
         .files = song, .out_has = {trimmed(0, 3)}, .after = {{"tune_ton00.60hz", ""}, {"tune_ton03.60hz", ""}}},
        {.name = "an empty leading channel is written full length", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", ""}, {"tune_ton01.60hz", channel_text({{0x100, 5}, {0x100, 0}})}},
         .out_has = {"Imported 2 rows...\n"},
         .after = {{"tune_ton00.60hz", channel_text({{0, 0}})}, {"tune_ton01.60hz", channel_text({{0x100, 5}})},
                   {"tune_ton00.60hz.cropquiet.old", ""}}},
    };
    for (const auto &c : cases)
        run_cli_case("cropquiet", c);
}

TEST(cropquiet, moves_the_loop_row_with_the_trim)
{
    // Rows 2 to 4 sound: two rows are cut from the start and one from the end.
    const std::map<std::string, std::string> song = {
        {"tune_ton00.60hz", channel_text(rows_repeat(0x100, 0, 2) + rows_repeat(0x100, 9, 3) + rows_repeat(0x100, 0, 1))}};
    // Each call copies the song before adding the loop file, so the cases share the same channel
    // rows and differ in the loop text alone.
    auto with_loop = [&](const std::string &loop) {
        std::map<std::string, std::string> files = song;
        files["tune_loop.60hz"] = loop;
        return files;
    };
    // The 6 rows become 3. Loop row 3 moves to 3 - 2 = 1, and row 1 is below the 2 rows cut, so it
    // is dropped. Row 5 becomes 3, one past the last remaining row 2, which is why that message
    // names row 3 and not 5. Where the loop is dropped the old file still stays as a backup, and
    // when a write fails both the loop file and the channel must hold their former text.
    const std::vector<cli_case> cases = {
        {.name = "the loop row moves back by the rows cut", .args = {"-q", "tune_ton00.60hz"}, .files = with_loop("3\n"),
         .out_has = {"Writing: tune_loop.60hz\n"},
         .after = {{"tune_loop.60hz", "1\n"}, {"tune_loop.60hz.cropquiet.old", "3\n"}}},
        {.name = "a loop row in the silence cut from the start is dropped", .args = {"-q", "tune_ton00.60hz"},
         .files = with_loop("1\n"), .out_has = {"Loop row 1 is trimmed away - the song no longer loops\n"},
         .after = {{"tune_loop.60hz", std::nullopt}, {"tune_loop.60hz.cropquiet.old", "1\n"}}},
        {.name = "a loop row in the silence cut from the end is dropped", .args = {"-q", "tune_ton00.60hz"},
         .files = with_loop("5\n"), .out_has = {"Loop row 3 lies past the end (3 rows) - the song no longer loops\n"},
         .after = {{"tune_loop.60hz", std::nullopt}, {"tune_loop.60hz.cropquiet.old", "5\n"}}},
        {.name = "a song without a loop file gets none", .args = {"-q", "tune_ton00.60hz"}, .files = song,
         .out_lacks = {"loop"}, .after = {{"tune_loop.60hz", std::nullopt}}},
        {.name = "a loop file without a row number is left alone", .args = {"-q", "tune_ton00.60hz"},
         .files = with_loop("soon\n"),
         .out_has = {"Warning: loop file 'tune_loop.60hz' holds no row number - ignored\n", "** DONE **\n"},
         .after = {{"tune_loop.60hz", "soon\n"}, {"tune_loop.60hz.cropquiet.old", std::nullopt}}},
        {.name = "a failed write puts the loop file back", .args = {"-q", "tune_ton00.60hz"}, .files = with_loop("3\n"),
         .exit_code = 1, .after = {{"tune_loop.60hz", "3\n"}, {"tune_ton00.60hz", song.at("tune_ton00.60hz")}},
         .fault = "write=1"},
    };
    for (const auto &c : cases)
        run_cli_case("cropquiet", c);
}
