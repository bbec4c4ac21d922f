// Show that addquiet checks its two row counts and the resulting length before any backup,
// then writes every channel with silent rows (tone word 1, volume 0) before and after its rows.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

// Stands in front of the expected output wherever a case compares all of it. Below it, a run
// without -q also lists the opened channels and the rows to be added, while a -q run goes straight
// to the "Imported" line.
static const std::string head = "Tamblo2 Silence Adding Tool - v20201008\n\n";
// One silent row as channel text. The expected files are built by joining such strings, which
// works because the text of a channel is just its rows one after another; the same row pads tone
// and noise channels.
static const std::string pad = channel_text({{1, 0}});

TEST(addquiet, pads_every_channel)
{
    const std::string ton = channel_text({{0x100, 15}, {0x200, 7}});
    const std::string noi = channel_text({{0x10004, 3}, {4, 0}});
    // Either channel's name may be given on the command line: the first case names the noise file
    // and still expects both channels to be padded.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}, {"tune_noi00.60hz", noi}};
    // Counts are read up to the first character that is not a digit, so "1x" and "02y" give one
    // row in front and two behind. With zero rows added the file is still rewritten: 256,15 comes
    // out as the text of {0x100, 15}, and the backup keeps the old bytes.
    const std::vector<cli_case> cases = {
        {.name = "start and end", .args = {"2", "1", "tune_noi00.60hz"}, .files = song,
         .out = head + "Opened channel 0: tune_ton00.60hz\nOpened channel 0: tune_noi00.60hz\nImported 2 rows...\n"
                       "\n2 rows will be added to start\n1 rows will be added to end\n\n"
                       "Writing: tune_ton00.60hz\nWriting: tune_noi00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", pad + pad + ton + pad}, {"tune_noi00.60hz", pad + pad + noi + pad},
                   {"tune_ton00.60hz.addquiet.old", ton}, {"tune_noi00.60hz.addquiet.old", noi}},
         .only_files = true},
        {.name = "nothing added rewrites in the written form", .args = {"-q", "0", "0", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", "256,15\n512,7\n"}},
         .out = head + "Imported 2 rows...\nWriting: tune_ton00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", ton}, {"tune_ton00.60hz.addquiet.old", "256,15\n512,7\n"}}},
        {.name = "leading number of a row count", .args = {"-q", "1x", "02y", "tune_ton00.60hz"}, .files = song,
         .after = {{"tune_ton00.60hz", pad + ton + pad + pad}}},
        {.name = "an empty song gets only padding", .args = {"-q", "1", "1", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", ""}}, .after = {{"tune_ton00.60hz", pad + pad}}},
    };
    for (const auto &c : cases)
        run_cli_case("addquiet", c);
}

TEST(addquiet, refuses_bad_counts_before_any_backup)
{
    const std::string ton = channel_text({{0x100, 15}});
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}};
    // The song must keep its text; a backup would show up as an extra file, which only_files is
    // there to catch.
    const std::map<std::string, std::optional<std::string>> untouched = {{"tune_ton00.60hz", ton}};
    struct row {
        std::vector<std::string> args;
        std::string message;
    };
    // Arguments are checked in order: options, start rows, end rows, file name. So "-1" is an
    // unknown option in first place but a bad number in second. The length check needs the song's
    // own rows, hence the "Imported" line before its message. 431998 + 1 + 1 = 432000 is refused.
    // In 32 bits, 2147483647 twice plus 1 would wrap to -1, and 4294967296 would be cut to 0.
    const std::vector<row> rows = {
        {{"-q"}, "Not enough arguments for start rows.\n"},
        {{"-x", "1", "1", "tune_ton00.60hz"}, "Unrecognized option '-x'\n"},
        {{"-1", "1", "tune_ton00.60hz"}, "Unrecognized option '-1'\n"},
        {{"x5", "1", "tune_ton00.60hz"}, "Start rows is not numeric.\n"},
        {{" 5", "1", "tune_ton00.60hz"}, "Start rows is not numeric.\n"},
        {{"5"}, "Not enough arguments for end rows.\n"},
        {{"5", "-1", "tune_ton00.60hz"}, "End rows is not numeric.\n"},
        {{"5", "5"}, "Not enough arguments for filename.\n"},
        {{"5", "5", "tune"}, "Please enter the full name of a single channel, not the prefix. We'll find the rest!\n"},
        // With the song's one row the sum reaches the cap exactly.
        {{"-q", "431998", "1", "tune_ton00.60hz"}, "Imported 1 rows...\nResulting song will be too long.\n"},
        {{"-q", "1", "431998", "tune_ton00.60hz"}, "Imported 1 rows...\nResulting song will be too long.\n"},
        // Sums past the int range must not wrap around to a small or negative length.
        {{"-q", "2147483647", "2147483647", "tune_ton00.60hz"},
         "Imported 1 rows...\nResulting song will be too long.\n"},
        {{"-q", "99999999999999999999", "0", "tune_ton00.60hz"},
         "Imported 1 rows...\nResulting song will be too long.\n"},
        {{"-q", "4294967296", "4294967296", "tune_ton00.60hz"},
         "Imported 1 rows...\nResulting song will be too long.\n"},
    };
    // Several rows share their last argument, so the message is added to the case name to tell
    // them apart.
    for (const auto &r : rows)
        run_cli_case("addquiet", {.name = r.args.back() + " " + r.message, .args = r.args, .files = song,
                                  .exit_code = 255, .out = head + r.message, .after = untouched,
                                  .only_files = true});
}

// The accepting side of the cap: 431997 + 1 + 1 = 431999 rows, one fewer than the smallest sum
// refused above.
TEST(addquiet, writes_the_longest_song)
{
    std::string longest;
    for (int i = 0; i < 431997; ++i)
        longest += pad;
    longest += channel_text({{0x100, 15}}) + pad;
    run_cli_case("addquiet", {.name = "431999 rows", .args = {"-q", "431997", "1", "tune_ton00.60hz"},
                              .files = {{"tune_ton00.60hz", channel_text({{0x100, 15}})}},
                              .out_has = {"** DONE **\n"}, .after = {{"tune_ton00.60hz", longest}}});
}

TEST(addquiet, moves_the_loop_row_by_the_rows_added_in_front)
{
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(rows_repeat(0x100, 9, 4))},
                                                     {"tune_loop.60hz", "2\n"}};
    // The new loop row is the old one plus the start rows: 2 + 3 = 5. Rows count from 0, so row 4
    // of a four-row song is already past its end, and after one added row 5 still is not below 5.
    // A std::nullopt entry means the file must be absent. In the last case the tone file's backup
    // is the first rename and the loop file's the second, the one made to fail, so the first has
    // to be undone.
    const std::vector<cli_case> cases = {
        {.name = "the loop row moves on by the start rows", .args = {"-q", "3", "5", "tune_ton00.60hz"}, .files = song,
         .out_has = {"Writing: tune_loop.60hz\n"},
         .after = {{"tune_loop.60hz", "5\n"}, {"tune_loop.60hz.addquiet.old", "2\n"}}},
        {.name = "padding only the end keeps the row", .args = {"-q", "0", "5", "tune_ton00.60hz"}, .files = song,
         .after = {{"tune_loop.60hz", "2\n"}}},
        {.name = "a loop row past the end is dropped", .args = {"-q", "1", "0", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(rows_repeat(0x100, 9, 4))}, {"tune_loop.60hz", "4\n"}},
         .out_has = {"Loop row 5 lies past the end (5 rows) - the song no longer loops\n"},
         .after = {{"tune_loop.60hz", std::nullopt}, {"tune_loop.60hz.addquiet.old", "4\n"}}},
        {.name = "a loop file that cannot be backed up stops the run, the song put back",
         .args = {"-q", "1", "0", "tune_ton00.60hz"}, .files = song, .exit_code = 1,
         .after = {{"tune_loop.60hz", "2\n"}, {"tune_ton00.60hz", song.at("tune_ton00.60hz")},
                   {"tune_ton00.60hz.addquiet.old", std::nullopt}},
         .fault = "rename=2"},
    };
    for (const auto &c : cases)
        run_cli_case("addquiet", c);
}
