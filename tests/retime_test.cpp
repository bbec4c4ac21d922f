// Show that retime samples every channel at the new rate from the nearest row in time, carries
// triggers, arpeggios and peaks of dropped rows unless told not to, and refuses bad rates first.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// Expected texts start with this banner, which comes out even when the arguments are refused, so
// each full comparison of the output has to include it.
static const std::string head = "Tamblo2 Change Speed Tool - v20201005\n\n";

// Rows whose tone words are 0x100 + their index, so that the taken rows show in the output.
static rows numbered(int n, int volume = 15)
{
    rows r;
    for (int i = 0; i < n; ++i)
        r.push_back({0x100 + i, volume});
    return r;
}

// Builds the expected result from row indices in output order. An index may repeat, as it does
// when the rate goes up. The words and the default volume follow the same formula as numbered(),
// so an expected row matches its source row exactly.
static rows taken(const std::vector<int> &indices, int volume = 15)
{
    rows r;
    for (int i : indices)
        r.push_back({0x100 + i, volume});
    return r;
}

// Output row n takes the source row nearest to n * source rate / new rate, with halves going up,
// until the index runs past the end. From 60 to 50 the step is 1.2: positions 0, 1.2, 2.4, 3.6 and
// 4.8 give rows 0, 1, 2, 4 and 5, so row 3 is dropped. From 30 to 60 the step is 0.5: 0.5 gives
// row 1, and 2.5 would give row 3 of a three-row song, so the output ends after five rows.
TEST(retime, samples_the_nearest_rows)
{
    // Neighbouring words differ, the volume is constant and no word has the 0x10000 bit, so none
    // of the rescue rules changes a row and the output shows the sampling alone.
    const std::string twelve = channel_text(numbered(12));
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", twelve}};
    // The first case checks the whole verbose output and the complete set of files, including that
    // the source survives only under its ".speed.old" name. With -q the per-channel details go,
    // but the "Writing" and closing lines stay.
    const std::vector<cli_case> cases = {
        {.name = "60 to 50 drops every sixth row", .args = {"tune_ton00.60hz", "50"}, .files = song,
         .out = head + "Source file at 60Hz\nDesired rate   50Hz\nRatio: 1.200000\nOpened channel 0: tune_ton00.60hz\n"
                       "Imported 12 rows\nSampled 10 rows\nWriting: tune_ton00.50hz\n"
                       "1 channels converted to 50Hz\n** DONE **\n",
         .after = {{"tune_ton00.50hz", channel_text(taken({0, 1, 2, 4, 5, 6, 7, 8, 10, 11}))},
                   {"tune_ton00.60hz.speed.old", twelve}, {"tune_ton00.60hz", std::nullopt}},
         .only_files = true},
        {.name = "60 to 30", .args = {"-q", "tune_ton00.60hz", "30"}, .files = song,
         .out = head + "Writing: tune_ton00.30hz\n1 channels converted to 30Hz\n** DONE **\n",
         .after = {{"tune_ton00.30hz", channel_text(taken({0, 2, 4, 6, 8, 10}))}}},
        {.name = "60 to 25", .args = {"-q", "tune_ton00.60hz", "25"}, .files = song,
         .after = {{"tune_ton00.25hz", channel_text(taken({0, 2, 5, 7, 10}))}}},
        {.name = "30 to 60 repeats rows", .args = {"-q", "tune_ton00.30hz", "60"},
         .files = {{"tune_ton00.30hz", channel_text(numbered(3))}},
         .after = {{"tune_ton00.60hz", channel_text(taken({0, 1, 1, 2, 2}))}}},
        {.name = "25 to 60", .args = {"-q", "tune_ton00.25hz", "60"},
         .files = {{"tune_ton00.25hz", channel_text(numbered(3))}},
         .after = {{"tune_ton00.60hz", channel_text(taken({0, 0, 1, 1, 2, 2}))}}},
        {.name = "a leading number for the rate", .args = {"-q", "tune_ton00.60hz", "30hz"}, .files = song,
         .after = {{"tune_ton00.30hz", channel_text(taken({0, 2, 4, 6, 8, 10}))}}},
    };
    for (const auto &c : cases)
        run_cli_case("retime", c);
}

// Naming one channel converts all those that share its song name and rate, here tones before
// noise, whichever was named. Each length is worked out separately: at a step of 2, six rows give
// rows 0, 2 and 4, while three rows give 0 and 2.
TEST(retime, converts_each_channel_by_its_own_length)
{
    // The empty noise channel still counts as a channel: it gets an empty output and a backup, and
    // it is included in the total of 3.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(numbered(6))},
                                                     {"tune_ton02.60hz", channel_text(numbered(3))},
                                                     {"tune_noi00.60hz", ""}};
    run_cli_case("retime",
                 {.name = "three channels", .args = {"tune_ton02.60hz", "30"}, .files = song,
                  .out_has = {"Opened channel 0: tune_ton00.60hz\nImported 6 rows\nSampled 3 rows\n"
                              "Writing: tune_ton00.30hz\nOpened channel 2: tune_ton02.60hz\nImported 3 rows\n"
                              "Sampled 2 rows\nWriting: tune_ton02.30hz\nOpened channel 0: tune_noi00.60hz\n"
                              "Imported 0 rows\nSampled 0 rows\nWriting: tune_noi00.30hz\n"
                              "3 channels converted to 30Hz\n** DONE **\n"},
                  .after = {{"tune_ton00.30hz", channel_text(taken({0, 2, 4}))},
                            {"tune_ton02.30hz", channel_text(taken({0, 2}))},
                            {"tune_noi00.30hz", ""},
                            {"tune_ton00.60hz.speed.old", channel_text(numbered(6))},
                            {"tune_ton02.60hz.speed.old", channel_text(numbered(3))},
                            {"tune_noi00.60hz.speed.old", ""}},
                  .only_files = true});
}

// A dropped row can only pass something on to the next row taken, so what lies after the last
// taken row is lost. At 60 to 30 the taken rows are 0, 2 and 4, and the volume 3 of row 5 in the
// peak channel appears nowhere in the output.
TEST(retime, rescues_dropped_rows)
{
    // Tone words alternate every row: a kept row equal to the last kept one takes the dropped note.
    const rows arp = {{0x100, 9}, {0x200, 9}, {0x100, 9}, {0x200, 9}, {0x100, 9}, {0x200, 9}};
    // Triggers only on odd rows, which 60 to 30 drops.
    const rows trig = {{4, 9}, {0x10004, 9}, {4, 9}, {0x10004, 9}, {4, 9}, {4, 9}};
    // Dropped rows louder than the kept one: each rise is one volume saved.
    const rows peak = {{0x100, 1}, {0x101, 5}, {0x102, 9}, {0x103, 2}, {0x104, 0}, {0x105, 3}};
    // The three channels convert in one run, and each is built to set off one rule only, so the
    // counts in the output can be told apart.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(arp)},
                                                     {"tune_noi00.60hz", channel_text(trig)},
                                                     {"tune_ton01.60hz", channel_text(peak)}};
    // Worked through for 60 to 30: in the arpeggio channel row 2 repeats the 0x100 just written
    // and takes 0x200 from row 1; row 4 then differs from that 0x200 and stays, hence one move and
    // not two. In the peak channel row 3's volume 2 beats row 4's 0, while row 1's 5 is below row
    // 2's 9 and is ignored. At 20 Hz rows 1 and 2 both fall before row 3, and the rises from 2 to
    // 5 and from 5 to 9 count as two saves.
    const std::vector<cli_case> cases = {
        {.name = "every rule", .args = {"tune_ton00.60hz", "30"}, .files = song,
         .out_has = {"Opened channel 0: tune_ton00.60hz\nImported 6 rows\nSampled 3 rows\n1 arpeggios moved\nWriting",
                     "Opened channel 1: tune_ton01.60hz\nImported 6 rows\nSampled 3 rows\n1 volumes saved\nWriting",
                     "Opened channel 0: tune_noi00.60hz\nImported 6 rows\nSampled 3 rows\n2 noise triggers inserted\n"},
         .after = {{"tune_ton00.30hz", channel_text({{0x100, 9}, {0x200, 9}, {0x100, 9}})},
                   {"tune_noi00.30hz", channel_text({{4, 9}, {0x10004, 9}, {0x10004, 9}})},
                   {"tune_ton01.30hz", channel_text({{0x100, 1}, {0x102, 9}, {0x104, 2}})}}},
        {.name = "rules follow the channel kind", .args = {"-q", "tune_ton00.60hz", "30"},
         .files = {{"tune_ton00.60hz", channel_text(trig)}, {"tune_noi00.60hz", channel_text(arp)}},
         .after = {{"tune_ton00.30hz", channel_text({{4, 9}, {0x10004, 9}, {4, 9}})},
                   {"tune_noi00.30hz", channel_text({{0x100, 9}, {0x100, 9}, {0x100, 9}})}}},
        {.name = "each louder dropped row counts", .args = {"tune_ton00.60hz", "20"}, .files = song,
         .out_has = {"Opened channel 1: tune_ton01.60hz\nImported 6 rows\nSampled 2 rows\n2 volumes saved\n"},
         .after = {{"tune_ton01.20hz", channel_text({{0x100, 1}, {0x103, 9}})}}},
        {.name = "no rescue", .args = {"-notrigger", "-noarp", "-novol", "tune_ton00.60hz", "30"}, .files = song,
         .out_lacks = {"arpeggios", "volumes", "triggers"},
         .after = {{"tune_ton00.30hz", channel_text({{0x100, 9}, {0x100, 9}, {0x100, 9}})},
                   {"tune_noi00.30hz", channel_text({{4, 9}, {4, 9}, {4, 9}})},
                   {"tune_ton01.30hz", channel_text({{0x100, 1}, {0x102, 9}, {0x104, 0}})}}},
        {.name = "no arpeggio at 30", .args = {"-q", "-noarp", "tune_ton00.60hz", "30"}, .files = song,
         .after = {{"tune_ton00.30hz", channel_text({{0x100, 9}, {0x100, 9}, {0x100, 9}})}}},
        {.name = "no trigger at 30", .args = {"-q", "-notrigger", "tune_ton00.60hz", "30"}, .files = song,
         .after = {{"tune_noi00.30hz", channel_text({{4, 9}, {4, 9}, {4, 9}})}}},
        {.name = "no volume at 30", .args = {"-q", "-novol", "tune_ton00.60hz", "30"}, .files = song,
         .after = {{"tune_ton01.30hz", channel_text({{0x100, 1}, {0x102, 9}, {0x104, 0}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("retime", c);
}

// Each run must leave the one song file as it was and add no other. This holds as well for the two
// runs that end with code 0 because there is nothing to convert.
TEST(retime, refuses_before_touching_a_file)
{
    const std::string ton = channel_text(numbered(2));
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}};
    // One refused or empty run: its arguments, its exit code, and the output expected after the
    // banner.
    struct row {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    // Options do not count as arguments, so "-q" with a song alone is one too few. A dash in the
    // rate's place is not taken for an option: "-30" fails as a rate. The last entry names a file
    // that does not exist, yet its name parses, so the run ends normally with 0 channels.
    const std::vector<row> table = {
        {{"tune_ton00.60hz"}, 1, "retime [-q] [-notrigger] [-noarp] [-novol] <song> <output HZ>\n"},
        {{"-q", "tune_ton00.60hz"}, 255, "Not enough arguments.\n"},
        {{"-q", "-novol"}, 255, "Not enough arguments.\n"},
        {{"-fast", "tune_ton00.60hz", "30"}, 255, "Unrecognized option '-fast'\n"},
        {{"tune_ton00.60hz", "0"}, 255, "Failed to parse output HZ argument.\n"},
        {{"tune_ton00.60hz", "fast"}, 255, "Failed to parse output HZ argument.\n"},
        {{"tune_ton00.60hz", "-30"}, 255, "Failed to parse output HZ argument.\n"},
        {{"tune", "30"}, 255, "Failed to parse filename, can not find _ton00.60hz (or equivalent)\n"},
        {{"tune_tonXX.60hz", "30"}, 255, "Failed to parse filename, can not find _ton00.60hz (or equivalent)\n"},
        {{"tune_ton00.0hz", "30"}, 255, "Failed to parse filename, can not find _ton00.60hz (or equivalent)\n"},
        {{"tune_ton00.-60hz", "30"}, 255, "Failed to parse filename, can not find _ton00.60hz (or equivalent)\n"},
        {{"t%_ton00.60hz", "30"}, 255, "Illegal filename.\n"},
        {{"tune_ton00.60hz", "60"}, 0, "File is already at target frequency.\n"},
        {{"tune_ton00.50hz", "30"}, 0, "0 channels converted to 30Hz\n** DONE **\n"},
    };
    for (const auto &r : table) {
        // Many entries share their first argument, so the expected text is added to tell the cases
        // apart in a failure.
        cli_case c{.name = r.args[0] + " " + r.out, .args = r.args, .files = song, .exit_code = r.exit_code,
                   .after = {{"tune_ton00.60hz", ton}}, .only_files = true};
        // Only the usage text ends with code 1 in this table; it is looked for within the output,
        // while the other messages must match the output in full.
        if (r.exit_code == 1)
            c.out_has = {head + r.out};
        else
            c.out = head + r.out;
        // This has to come after the assignment above, which it replaces: a run that gets as far
        // as looking for channels prints the rates first, and 50 / 30 gives the ratio 1.666667.
        if (r.out.rfind("0 channels", 0) == 0)
            c.out = head + "Source file at 50Hz\nDesired rate   30Hz\nRatio: 1.666667\n" + r.out;
        run_cli_case("retime", c);
    }

    // An existing backup is never overwritten. The rename to ".speed.old" fails with 17 (EEXIST on
    // Linux) before any "Writing" line, and both the song and the older backup keep their
    // contents.
    run_cli_case("retime", {.name = "second run", .args = {"-q", "tune_ton00.60hz", "30"},
                            .files = {{"tune_ton00.60hz", ton}, {"tune_ton00.60hz.speed.old", "old"}},
                            .exit_code = 1,
                            .out = head + "Error renaming 'tune_ton00.60hz' to 'tune_ton00.60hz.speed.old', code 17\n",
                            .after = {{"tune_ton00.60hz", ton}, {"tune_ton00.60hz.speed.old", "old"}},
                            .only_files = true});
}

// Channel 0 converts first and channel 1 then fails, so the run has finished work to undo when it
// stops.
TEST(retime, stops_when_an_output_does_not_open)
{
    temp_dir dir;
    const std::string ton = channel_text(numbered(4));
    dir.write("tune_ton00.60hz", ton);
    dir.write("tune_ton01.60hz", ton);
    // A directory under the output's name makes opening it for writing fail with 21 (EISDIR on
    // Linux), whatever the permissions of the user running the test.
    std::filesystem::create_directory(dir.path() / "tune_ton01.30hz");
    run_result r = run_tool("retime", {"-q", "tune_ton00.60hz", "30"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    // The second channel has no "Writing" line, because its output did not open.
    EXPECT_EQ(r.out, head + "Writing: tune_ton00.30hz\nFailed to open output file 'tune_ton01.30hz', err 21\n");
    // The channel converted before is undone too: its new file goes and both inputs are back.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"tune_ton00.60hz", "tune_ton01.30hz", "tune_ton01.60hz"}));
    EXPECT_EQ(*dir.read("tune_ton00.60hz"), ton);
}

// The loop file holds a row index, which must become the position of that row in the new sequence.
// Source row 6 is the sixth row taken from 60 to 50, so 6 becomes 5. Row 3 is dropped, so the loop
// moves to row 4, which sits at position 3. From 50 to 60, row 5 sits at position 6, which brings
// the first case back to where it began.
TEST(retime, takes_the_loop_row_to_the_new_rate)
{
    // 60 to 50 Hz takes rows 0 1 2 4 5 6 7 8 10 11; 50 to 60 Hz takes 0 1 2 3 3 4 5 6 7 8 8 9.
    auto song = [](int rate, int count, const std::string &loop) {
        const std::string r = std::to_string(rate);
        return std::map<std::string, std::string>{{"tune_ton00." + r + "hz", channel_text(numbered(count))},
                                                  {"tune_loop." + r + "hz", loop}};
    };
    // Here the target name is already in use by a loop file at 50 Hz; its "1" has to end up in a
    // backup while the new "5" takes its place.
    std::map<std::string, std::string> earlier = song(60, 12, "6\n");
    earlier["tune_loop.50hz"] = "1\n";
    const std::vector<cli_case> cases = {
        {.name = "a taken loop row", .args = {"-q", "tune_ton00.60hz", "50"}, .files = song(60, 12, "6\n"),
         .out_has = {"Writing: tune_loop.50hz\n"},
         .after = {{"tune_loop.50hz", "5\n"}, {"tune_loop.60hz", std::nullopt}, {"tune_loop.60hz.speed.old", "6\n"}}},
        {.name = "a dropped loop row goes to the row taken after it", .args = {"-q", "tune_ton00.60hz", "50"},
         .files = song(60, 12, "3\n"), .after = {{"tune_loop.50hz", "3\n"}}},
        {.name = "back to 60 Hz, the first row taking it", .args = {"-q", "tune_ton00.50hz", "60"},
         .files = song(50, 10, "5\n"), .after = {{"tune_loop.60hz", "6\n"}, {"tune_loop.50hz.speed.old", "5\n"}}},
        {.name = "a loop file already at the new rate is kept as a backup", .args = {"-q", "tune_ton00.60hz", "50"},
         .files = earlier, .after = {{"tune_loop.50hz", "5\n"}, {"tune_loop.50hz.speed.old", "1\n"}}},
    };
    for (const auto &c : cases)
        run_cli_case("retime", c);
}
