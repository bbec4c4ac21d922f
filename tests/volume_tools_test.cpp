// Show that the single-channel frame backs up, refuses, reads and rewrites as the volume tools need,
// and that levelcap, evenlevel and levelquant change volumes, count and fail exactly as documented.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Expected outputs given whole in .out start with one of these banners, even for usage and
// argument errors, so a change to a tool's banner has to be repeated here.
const std::string cap_banner = "Tamblo2 Volume Clamping Tool - v20201008\n\n";
const std::string smooth_banner = "Tamblo2 Volume Smoothing Tool - v20200919\n\n";
const std::string quant_banner = "Tamblo2 Volume Resolution Reduction Tool - v20200919\n\n";
const std::string f = "tune_ton00.60hz";

// Rows with the given volumes and a fixed tone word.
std::string volumes(const std::vector<int> &vs, int tone = 0x100)
{
    // The tone word is the same in every row, so a difference between the input and the expected
    // file lies in the volume column alone. Volumes may be negative or above 255, which the
    // clamping and clipping cases rely on.
    std::vector<std::pair<int, int>> rows;
    for (int v : vs)
        rows.emplace_back(tone, v);
    return channel_text(rows);
}

// Each row is 16 bytes long, so 25 rows make 400 bytes. The volume 0x10 is 16, below the cap of
// 100 used with levelcap, so the rows come back unchanged and only their number or a failed write
// can alter the file.
std::string many_rows(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "0x00000100,0x10\n";
    return s;
}

// The counts must end with their own newline, because the Writing line is joined straight on.
// evenlevel and levelquant pass two lines in one string.
std::string done_tail(const std::string &counts)
{
    return counts + "Writing: " + f + "\n** DONE **\n";
}

}  // namespace

// levelcap serves as the carrier for the shared behaviour: no volume in these inputs exceeds the
// cap of 100, so wherever a clip count is checked it is 0. The expected texts also fix the order
// of steps. The failed rename prints the Opened line but no Imported line, so the backup is made
// before the import is reported, and the counts come before the rewrite.
TEST(channel_tool_frame, backs_up_refuses_and_rewrites)
{
    const std::string opened = "Opened channel 0: " + f + "\n";
    const std::string rows3 = volumes({1, 2, 3});
    // Codes 2, 21 and 17 are the Linux errno values for no such entry, is a directory and already
    // exists. A line that fails to parse is reported but does not fail the run: three rows plus an
    // empty fourth line still give three rows. The binary input needs its explicit length of 4,
    // because a string built from the literal alone would stop at the leading zero byte and test
    // an empty file instead.
    const std::vector<cli_case> cases = {
        {.name = "usage without arguments",
         .exit_code = 1,
         .out = cap_banner + "levelcap <max> <channel input>\n"
                             "Clamps any volume louder than max (1-254). 0 is mute, 255 is maximum.\n"
                             "Original file is renamed to .levelcap.old\n"},
        {.name = "options use up the arguments", .args = {"-x", "-y"}, .exit_code = 1,
         .out = cap_banner + "out of arguments\n"},
        {.name = "no file after the number", .args = {"100"}, .exit_code = 1,
         .out = cap_banner + "Not enough arguments for filename.\n"},
        {.name = "missing file", .args = {"100", "nothing"}, .exit_code = 1,
         .out = cap_banner + "Failed to open file 'nothing' for channel 0, code 2\n"},
        {.name = "a folder is not a channel file", .args = {"100", "."}, .exit_code = 1,
         .out = cap_banner + "Failed to open file '.' for channel 0, code 21\n"},
        {.name = "backup name and decimal input rewritten in hex",
         .args = {"-skipped", "100", f, "ignored"},
         .files = {{f, "256,7\n  1,  -3\n"}},
         .out = cap_banner + opened + "Imported 2 rows\n" + done_tail("0 volumes clipped (lossy)\n"),
         .after = {{f, "0x00000100,0x07\n0x00000001,0xFFFFFFFD\n"}, {f + ".levelcap.old", "256,7\n  1,  -3\n"}},
         .only_files = true},
        {.name = "second run stops at the rename and changes nothing", .args = {"100", f},
         .files = {{f, rows3}, {f + ".levelcap.old", "old"}},
         .exit_code = 1,
         .out = cap_banner + opened + "Error renaming '" + f + "' to '" + f + ".levelcap.old', code 17\n",
         .after = {{f, rows3}, {f + ".levelcap.old", "old"}}},
        {.name = "trailing empty line", .args = {"100", f}, .files = {{f, rows3 + "\n"}},
         .out = cap_banner + opened + "Failed to parse line 4 for channel 0\nImported 3 rows\n" +
                done_tail("0 volumes clipped (lossy)\n"),
         .after = {{f, rows3}}},
        {.name = "empty file", .args = {"100", f}, .files = {{f, ""}},
         .out = cap_banner + opened + "Imported 0 rows\n" + done_tail("0 volumes clipped (lossy)\n"),
         .after = {{f, ""}, {f + ".levelcap.old", ""}}},
        {.name = "binary junk keeps nothing but is kept under its backup", .args = {"100", f},
         .files = {{f, std::string("\0\x01\xff\n", 4)}},
         .out = cap_banner + opened + "Failed to parse line 1 for channel 0\nImported 0 rows\n" +
                done_tail("0 volumes clipped (lossy)\n"),
         .after = {{f, ""}, {f + ".levelcap.old", std::string("\0\x01\xff\n", 4)}}},
        {.name = "cap of 432000 keeps exactly that many rows", .args = {"100", f},
         .files = {{f, many_rows(432001)}},
         .out_has = {"Maximum song length reached, truncating.\nImported 432000 rows\n"},
         .after = {{f, many_rows(432000)}}},
    };
    for (const auto &c : cases)
        run_cli_case("levelcap", c);
}

TEST(channel_tool_frame, write_failure_is_reported_and_the_input_is_put_back)
{
    // Files may not grow past 100 bytes, so the rewrite of a 400-byte channel fails part way.
    const std::string rows = many_rows(25);
    // With 16 bytes a row, the limit of 100 falls inside the seventh row, after 96 bytes. The
    // Writing line is therefore already out when error 27, file too large, arrives. Listing only
    // the input under .after together with .only_files demands that neither the partial output nor
    // the .levelcap.old backup remains.
    auto r = run_cli_case("levelcap", {.name = "file size limit", .args = {"100", f}, .files = {{f, rows}},
                                       .exit_code = 1,
                                       .out_has = {"Writing: " + f + "\nFailed to write output file '" + f +
                                                   "', err 27\n"},
                                       .out_lacks = {"** DONE **"},
                                       .after = {{f, rows}},
                                       .only_files = true,
                                       .file_size_limit = 100});
    (void)r;
}

// The comparison is strict and signed: with a cap of 100, the volumes 101, 255 and 511 become 100
// and make the count 3, while 100 itself and -5 stay. Compared as unsigned, -5 would look huge and
// be clipped too.
TEST(levelcap, clamps_above_the_maximum_only)
{
    // Cases with a refused maximum expect no such line, because the number is checked before the
    // channel is opened; most of them do not even supply a file.
    const std::string opened = "Opened channel 0: " + f + "\n";
    // 4294967297 is 2 to the power 32 plus 1, so cutting it to 32 bits would give 1, a valid
    // maximum; the case demands a refusal instead. Refusals print the argument as typed, as with
    // "loud". Leading blanks and trailing text are accepted, so " 50abc" acts as 50 and turns 60
    // into 50.
    const std::vector<cli_case> cases = {
        {.name = "clamps louder rows and leaves equal and negative ones", .args = {"100", f},
         .files = {{f, volumes({0, 100, 101, 255, -5, 511})}},
         .out = cap_banner + opened + "Imported 6 rows\n" + done_tail("3 volumes clipped (lossy)\n"),
         .after = {{f, volumes({0, 100, 100, 100, -5, 100})}}},
        {.name = "255 touches only hand-made volumes above 255", .args = {"255", f},
         .files = {{f, volumes({255, 256})}},
         .out_has = {"1 volumes clipped (lossy)\n"}, .after = {{f, volumes({255, 255})}}},
        {.name = "zero", .args = {"0", f}, .files = {{f, "1,2\n"}}, .exit_code = 1,
         .out = cap_banner + "MaxVol of 0 doesn't make sense.\n", .after = {{f, "1,2\n"}}},
        {.name = "256", .args = {"256", f}, .exit_code = 1, .out = cap_banner + "MaxVol of 256 doesn't make sense.\n"},
        {.name = "not a number", .args = {"loud", f}, .exit_code = 1,
         .out = cap_banner + "MaxVol of loud doesn't make sense.\n"},
        {.name = "huge number does not wrap into range", .args = {"4294967297", f}, .exit_code = 1,
         .out = cap_banner + "MaxVol of 4294967297 doesn't make sense.\n"},
        {.name = "leading blank and digits then text", .args = {" 50abc", f}, .files = {{f, volumes({60})}},
         .after = {{f, volumes({50})}}},
    };
    for (const auto &c : cases)
        run_cli_case("levelcap", c);
}

// Smoothing runs in place from row 2, counting from 0, to the third row from the end, so later
// rows see earlier results. Five rows leave just row 2 to change, and four rows leave none. The
// two rows at each end are muted instead, and muting does not add to the updated count.
TEST(evenlevel, smooths_mutes_and_counts)
{
    const std::string opened = "Opened channel 0: " + f + "\n";
    // With a single row only this warning is expected: once the start is muted, the same row is
    // already 0 when the end is looked at.
    const std::string start_warn = "Warning: Channel does not start at 0 volume, muting start\n";
    const std::string end_warn = "Warning: Channel does not end at 0 volume, muting end\n";
    // In the last case, cubic row 3 is (0 + 0 + 0 - 255)/8, below 0, and row 8 is (-210 + 6*232 +
    // 4*255 - 0)/8 = 275.25, above 255, so both limits are hit. The test for a nonzero count looks
    // for the absence of "0 volumes clipped", which a count of 10 would also contain; 11 rows
    // allow at most 7 changes, so that cannot arise here.
    const std::vector<cli_case> cases = {
        {.name = "usage", .exit_code = 1,
         .out = smooth_banner + "evenlevel [-hermite|-cubic] <channel input>\n"
                                "Performs a smoothing function on the volume component.\n"
                                "Original file is renamed to .smooth.old\n"
                                "-hermite - Use a Hermite interpolation instead of average\n"
                                "-cubic - use a cubic interpolation instead of average\n"},
        {.name = "average of a single spike", .args = {f}, .files = {{f, volumes({0, 0, 90, 0, 0})}},
         .out = smooth_banner + opened + "Imported 5 rows\n" + done_tail("1 volumes updated\n0 volumes clipped\n"),
         .after = {{f, volumes({0, 0, 30, 0, 0})}, {f + ".smooth.old", volumes({0, 0, 90, 0, 0})}}},
        {.name = "average uses already smoothed rows", .args = {f},
         .files = {{f, volumes({0, 0, 90, 90, 90, 0, 0})}},
         // row 2: (0+90+90)/3 = 60; row 3: (60+90+90)/3 = 80; row 4: (80+90+0)/3 = 56.67 -> 57
         .out_has = {"3 volumes updated\n0 volumes clipped\n"}, .after = {{f, volumes({0, 0, 60, 80, 57, 0, 0})}}},
        {.name = "start and end muting, four rows only muted", .args = {f}, .files = {{f, volumes({200, 1, 2, 3})}},
         .out = smooth_banner + opened + "Imported 4 rows\n" + start_warn + end_warn +
                done_tail("0 volumes updated\n0 volumes clipped\n"),
         .after = {{f, volumes({0, 0, 0, 0})}}},
        {.name = "one row", .args = {f}, .files = {{f, volumes({9})}},
         .out_has = {"Imported 1 rows\n" + start_warn + "0 volumes updated"}, .after = {{f, volumes({0})}}},
        {.name = "hermite then cubic: the last wins, both announced", .args = {"-hermite", "-cubic", f},
         .files = {{f, volumes({0, 0, 255, 255, 0, 0, 0})}},
         // cubic, row 2: (-0 + 0 + 4*255 - 255)/8 = 95.6 -> 96; row 3: (-0 + 6*96 + 4*255 - 0)/8 = 199.5 -> 200;
         // row 4: (-96 + 6*200 + 0 - 0)/8 = 138
         .out = smooth_banner + "Using Hermite interpolation\nUsing Cubic interpolation\n" + opened +
                "Imported 7 rows\n" + done_tail("3 volumes updated\n0 volumes clipped\n"),
         .after = {{f, volumes({0, 0, 96, 200, 138, 0, 0})}}},
        {.name = "hermite", .args = {"-hermite", f}, .files = {{f, volumes({0, 0, 160, 0, 0})}},
         // (-0 + 0 + 9*160 - 0)/16 = 90
         .out_has = {"Using Hermite interpolation\n"}, .after = {{f, volumes({0, 0, 90, 0, 0})}}},
        {.name = "cubic undershoot and overshoot are clipped and counted", .args = {"-cubic", f},
         .files = {{f, volumes({0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0})}},
         .out_has = {"volumes clipped\n"}, .out_lacks = {"0 volumes clipped\n"}},
    };
    for (const auto &c : cases)
        run_cli_case("evenlevel", c);
}

TEST(evenlevel, clips_to_the_volume_range)
{
    // Cubic on 0,0,0,255,0,0: row 2 = (-0 + 0 + 0 - 255)/8 = -31.9 -> -31, clipped to 0;
    // row 3 = (-0 + 0 + 4*255 - 0)/8 = 127.5 -> 128.
    auto r = run_cli_case("evenlevel", {.name = "undershoot", .args = {"-cubic", f},
                                        .files = {{f, volumes({0, 0, 0, 255, 0, 0})}},
                                        .after = {{f, volumes({0, 0, 0, 128, 0, 0})}}});
    // The file alone cannot show that a clip was counted, so the printed text is searched as well.
    // Only rows 2 and 3 are smoothed here, so a longer number ending in 1 cannot match by
    // accident.
    EXPECT_NE(r.out.find("1 volumes clipped\n"), std::string::npos) << r.out;
}

// The file argument comes before the count here, so the Opened line precedes any complaint about
// the count. A bad count must still be refused before the rename, which the cases show by
// expecting the input alone in the folder.
TEST(levelquant, quantises_counts_and_checks_before_the_backup)
{
    const std::string opened = "Opened channel 0: " + f + "\n";
    // The cases expect this for 16 as well as for 255, between the Opened and Imported lines.
    const std::string warn = "Warning: New size greater than 16 will probably not impact final output.\n";
    std::vector<int> all;
    for (int v = 0; v <= 255; ++v)
        all.push_back(v);
    std::vector<int> q2;
    // Asking for two levels yields three: 0 to 127 become 0, 128 to 254 become 128, and 255 keeps
    // its full volume. Hence the expected count of 3.
    for (int v = 0; v <= 255; ++v)
        q2.push_back(v < 128 ? 0 : v < 255 ? 128 : 255);
    // The level count is taken from the output and counts distinct values, so 5, 5, 7, 255 gives
    // 3. With 13 levels 19 drops to 0 but 20 rises to 21, so the result is not a plain rounding
    // down. The row cap here is 431996, four fewer than for levelcap, and an input of 432000 rows
    // is enough to pass it.
    const std::vector<cli_case> cases = {
        {.name = "usage", .exit_code = 1,
         .out = quant_banner + "levelquant <channel input> <new cnt>\n"
                               "Reduces the number of distinct volume levels from 256 to 'new cnt'\n"
                               "Note that values greater than or equal to 16 are unlikely to affect the final file.\n"
                               "Original file is renamed to .levelquant.old\n"},
        {.name = "two levels", .args = {f, "2"}, .files = {{f, volumes(all)}},
         .out = quant_banner + opened + "Imported 256 rows\n" +
                done_tail("3 volume levels in output\n0 volumes clipped\n"),
         .after = {{f, volumes(q2)}, {f + ".levelquant.old", volumes(all)}}},
        {.name = "13 gives 12 steps", .args = {f, "13"}, .files = {{f, volumes({19, 20, 255, 128})}},
         .out_has = {"4 volume levels in output\n"}, .after = {{f, volumes({0, 21, 255, 128})}}},
        {.name = "255 changes nothing and counts distinct volumes", .args = {f, "255"},
         .files = {{f, volumes({5, 5, 7, 255})}},
         .out = quant_banner + opened + warn + "Imported 4 rows\n" +
                done_tail("3 volume levels in output\n0 volumes clipped\n"),
         .after = {{f, volumes({5, 5, 7, 255})}}},
        {.name = "16 warns and goes on", .args = {f, "16"}, .files = {{f, volumes({1})}}, .out_has = {warn}},
        {.name = "out of range volumes are clipped", .args = {f, "255"}, .files = {{f, volumes({-5, 300})}},
         .out_has = {"2 volume levels in output\n2 volumes clipped\n"}, .after = {{f, volumes({0, 255})}}},
        {.name = "missing count leaves the file", .args = {f}, .files = {{f, "1,2\n"}}, .exit_code = 1,
         .out = quant_banner + opened + "Missing count argument.\n", .after = {{f, "1,2\n"}},
         .only_files = true},
        {.name = "one level", .args = {f, "1"}, .files = {{f, "1,2\n"}}, .exit_code = 1,
         .out = quant_banner + opened + "New size of 1 is meaningless, must be 2-255\n", .after = {{f, "1,2\n"}},
         .only_files = true},
        {.name = "256 levels", .args = {f, "256"}, .files = {{f, "1,2\n"}}, .exit_code = 1,
         .out_has = {"New size of 256 is meaningless, must be 2-255\n"}, .after = {{f, "1,2\n"}},
         .only_files = true},
        {.name = "row cap 431996", .args = {f, "2"}, .files = {{f, many_rows(432000)}},
         .out_has = {"Maximum song length reached, truncating.\n", "Imported 431996 rows\n"}},
    };
    for (const auto &c : cases)
        run_cli_case("levelquant", c);
}
