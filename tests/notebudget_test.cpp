// Show that notebudget refuses bad options before reading, checks the period limit before any
// rename, and runs its passes with the stated arithmetic, flags and counts.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// Runs notebudget on small tunes and checks its printed progress and the channel files it leaves.
// Tunes are lists of tone word and volume, put together by repeat and join and turned into file
// text by channel_text. The tool counts distinct periods, then runs passes at step 2, 3 and so on
// until the count is within the wanted number, so expected output alternates lines from counting
// and adjusted and ends with a count. Further tests cover which channels are loaded, the limit on
// periods and the options.
static const std::string head = "Tamblo2 Tone Count reduction Tool - v20210701\n\n";

// Gives a period n uses. Passes take rarely used periods first, so a long enough run keeps its
// period out of them.
static rows repeat(int tone, int n)
{
    return rows(static_cast<size_t>(n), {tone, 15});
}

// Row order is kept, so an input and its expected result line up row for row.
static rows join(std::initializer_list<rows> parts)
{
    rows all;
    for (const rows &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The number found is of distinct periods, not rows: merge_in has 12 rows and gives 4.
static std::string counting(int found, int want)
{
    return "Counting number of frequencies..." + std::to_string(found) + " frequencies used (want " +
           std::to_string(want) + ").\n";
}

// The ticks are the rows a pass takes, including those already on a multiple of the step, whose
// period doesn't move.
static std::string adjusted(int ticks, int step)
{
    return "-Popularity adjusted " + std::to_string(ticks) + " ticks at step " + std::to_string(step) + "\n";
}

// Rounding goes to the nearest multiple of the step, and each pass works on the result of the one
// before. In merge_in 2001 becomes 2002 at step 2, and at step 3 both 2002 and 2000 go to 667 * 3
// = 2001.
TEST(notebudget, runs_its_passes)
{
    // 2001 rounds up to 2002 at step 2; 2000 stays 2000 but counts; at step 3 both meet at 2001.
    // Adjusted rows keep their flag nibble and lose every other bit above the period.
    const rows merge_in = join({{{0x10000 | 0x3000 | 0x100000 | 2001, 15}, {0x20000 | 2000, 15}},
                                repeat(0x7000 | 3000, 5), repeat(3500, 5)});
    // The rows of 3000 are used too often to be adjusted, so their 0x7000 stays.
    const rows merge_out = join({{{0x10000 | 2001, 15}, {0x20000 | 2001, 15}}, repeat(0x7000 | 3000, 5),
                                 repeat(3500, 5)});
    // Period 1 used twice survives step 2 and falls to 0 at step 3; period 0 is never adjusted.
    const rows zero_in = join({{{0x5000, 15}}, repeat(0x13001, 2), repeat(3000, 9), repeat(3500, 9)});
    // The pass at step 2 takes 0 ticks, leaving period 1 alone. At step 3 it is nearer to 0 than
    // to 3, and its two rows join the existing period 0, so 0, 3000 and 3500 remain.
    const rows zero_out = join({{{0x5000, 15}}, repeat(0x10000, 2), repeat(3000, 9), repeat(3500, 9)});
    // Near the top, rounding up would leave 12 bits: 4095 goes down to 4094 instead.
    const rows top_in = join({{{4095, 15}, {4094, 15}}, repeat(3000, 5)});
    // 4095 lies halfway between 4094 and 4096, and 4096 would need a 13th bit. Going down merges
    // the two periods in the first pass, which meets the wanted count of 2.
    const rows top_out = join({{{4094, 15}, {4094, 15}}, repeat(3000, 5)});
    // 1017 (the note A2) is favoured within the tolerance; 1018 is not with tolerance 0.
    const rows tune_in = join({{{1017, 15}, {2001, 15}, {2002, 15}}, repeat(3000, 5)});
    const rows tune_out = join({{{1017, 15}, {2002, 15}, {2002, 15}}, repeat(3000, 5)});
    // With the period one off, three single-use periods enter the pass, so it takes 3 ticks
    // instead of 2. At step 2 the even 1018 still keeps its value.
    const rows off_in = join({{{1018, 15}, {2001, 15}, {2002, 15}}, repeat(3000, 5)});
    const std::string opened = "Opened channel 0: tune_ton00.60hz\n";
    const std::string written = "Writing: tune_ton00.60hz\n** DONE **\n";
    // The first case gives no options and so shows the defaults, 256 periods and tolerance 1. It
    // needs no pass, yet the channel is written again and the input kept as .notebudget.old.
    // Totals such as 4/12 add up the ticks of all passes over the number of rows, so a row taken
    // in two passes counts twice.
    const std::vector<cli_case> cases = {
        {.name = "already within the count", .args = {"tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(merge_in)}},
         .out = head + "Using musical note tolerance of 1\n" + opened + counting(4, 256) +
                "4 frequencies in final.\n" + written,
         .after = {{"tune_ton00.60hz", channel_text(merge_in)},
                   {"tune_ton00.60hz.notebudget.old", channel_text(merge_in)}}},
        {.name = "rounding and merging", .args = {"-notes", "3", "-notetol", "0", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(merge_in)}},
         .out = head + "Using musical note tolerance of 0\n" + opened + counting(4, 3) + adjusted(2, 2) +
                counting(4, 3) + adjusted(2, 3) + counting(3, 3) + "4/12 notes adjusted\n3 frequencies in final.\n" +
                written,
         .after = {{"tune_ton00.60hz", channel_text(merge_out)}}},
        {.name = "period 1 falls to 0", .args = {"-notetol", "0", "-notes", "3", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(zero_in)}},
         .out_has = {counting(4, 3) + adjusted(0, 2) + counting(4, 3) + adjusted(2, 3) + counting(3, 3) +
                     "2/21 notes adjusted\n3 frequencies in final.\n"},
         .after = {{"tune_ton00.60hz", channel_text(zero_out)}}},
        {.name = "top period stays in 12 bits", .args = {"-q", "-notes", "2", "-notetol", "0", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(top_in)}},
         .out = head + written, .after = {{"tune_ton00.60hz", channel_text(top_out)}}},
        {.name = "in-tune period favoured", .args = {"-notes", "3", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(tune_in)}},
         .out_has = {counting(4, 3) + adjusted(2, 2) + counting(3, 3) +
                     "1 notes snapped\n2/8 notes adjusted\n3 frequencies in final.\n"},
         .after = {{"tune_ton00.60hz", channel_text(tune_out)}}},
        {.name = "outside the tolerance", .args = {"-notetol", "0", "-notes", "3", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(off_in)}},
         .out_has = {adjusted(3, 2) + counting(3, 3) + "3/8 notes adjusted\n"}, .out_lacks = {"snapped"}},
    };
    for (const auto &c : cases)
        run_cli_case("notebudget", c);
}

// One file name stands for the whole song: naming the noise channel still gets the tone channel
// processed, and naming the tone channel brings in the noise.
TEST(notebudget, loads_noise_channels_unless_told)
{
    // The tone channel has three distinct periods and the noise two more. Without noise one merge
    // is enough, 2001 going to 2002 at step 2; with noise the count starts at 5, as both channels
    // share one budget.
    const std::string ton = channel_text({{2001, 15}, {2002, 15}, {3000, 15}, {3000, 15}});
    const std::string noi = channel_text({{5, 15}, {6, 15}, {5, 15}, {6, 15}});
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}, {"tune_noi00.60hz", noi}};
    const std::vector<cli_case> cases = {
        {.name = "without noise", .args = {"-q", "-nonoise", "-notes", "2", "tune_noi00.60hz"}, .files = song,
         .out = head + "Writing: tune_ton00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", channel_text({{2002, 15}, {2002, 15}, {3000, 15}, {3000, 15}})},
                   {"tune_ton00.60hz.notebudget.old", ton}, {"tune_noi00.60hz", noi}},
         .only_files = true},
        {.name = "with noise", .args = {"-notes", "2", "tune_ton00.60hz"}, .files = song,
         .out_has = {"Opened channel 0: tune_noi00.60hz\n" + counting(5, 2)},
         .after = {{"tune_noi00.60hz.notebudget.old", noi}}},
    };
    for (const auto &c : cases)
        run_cli_case("notebudget", c);
}

// The limit falls between 4094 distinct periods, which are processed, and 4095, which are refused
// with the tune left under its own name.
TEST(notebudget, refuses_too_many_periods_before_renaming)
{
    // One row for each period from 0 to 4094. The second case drops the first row and so has
    // periods 1 to 4094, just few enough.
    rows all;
    for (int p = 0; p < 4095; ++p)
        all.push_back({p, 1});
    const std::string text = channel_text(all);
    const std::vector<cli_case> cases = {
        {.name = "4095 periods", .args = {"tune_ton00.60hz"}, .files = {{"tune_ton00.60hz", text}}, .exit_code = 255,
         .out = head + "Using musical note tolerance of 1\nOpened channel 0: tune_ton00.60hz\n"
                       "Counting number of frequencies...\rToo many frequencies to process tune (>4096!)\n",
         .after = {{"tune_ton00.60hz", text}}, .only_files = true},
        {.name = "4094 periods", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({all.begin() + 1, all.end()})}},
         .after = {{"tune_ton00.60hz.notebudget.old", channel_text({all.begin() + 1, all.end()})}}},
    };
    for (const auto &c : cases)
        run_cli_case("notebudget", c);
}

// Options take effect from left to right, so -accept helps only those after it: behind -notes 300
// it comes too late and the run stops at the warning.
TEST(notebudget, checks_options_before_reading)
{
    // A tune with a single period needs no pass, so the accepted runs have nothing to reduce.
    const std::string ton = channel_text({{0x100, 15}});
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}};
    const std::string note_warning = "WARNING: note count of 300 is more than a song can accept (max 256)\n";
    const std::string tol_warning = "WARNING: note tolerance of 26 doesn't make much sense... (max 25)\n";
    const std::string assuming = "Assuming you know what you are doing...\n";
    struct row {
        std::vector<std::string> args;
        int exit_code;
        std::string out;  // after the banner, or its start when the run goes on
    };
    // The text x is read as 0 and refused as that count. 256 and 25 are the highest values taken
    // without a warning; the row that gives both fails only for want of a file name.
    const std::vector<row> table = {
        {{"-notes"}, 255, "Not enough arguments for -notes\n"},
        {{"-notetol"}, 255, "Not enough arguments for -notetol\n"},
        {{"-notes", "1", "tune_ton00.60hz"}, 255, "Invalid -notes count of 1\n"},
        {{"-notes", "x", "tune_ton00.60hz"}, 255, "Invalid -notes count of 0\n"},
        {{"-notetol", "-1", "tune_ton00.60hz"}, 255, "Invalid -notetol count of -1\n"},
        {{"-notes", "300", "tune_ton00.60hz"}, 255, note_warning},
        {{"-notes", "300", "-accept", "tune_ton00.60hz"}, 255, note_warning},
        {{"-accept", "-notes", "300", "tune_ton00.60hz"}, 0, note_warning + assuming},
        {{"-notetol", "26", "tune_ton00.60hz"}, 255, tol_warning},
        {{"-accept", "-notetol", "26", "tune_ton00.60hz"}, 0, tol_warning + assuming + "Using musical note tolerance of 26\n"},
        {{"-notes", "256", "-notetol", "25"}, 255, "Not enough arguments for filename.\n"},
        {{"-nosnap", "tune_ton00.60hz"}, 255, "Unrecognized option '-nosnap'\n"},
    };
    for (const auto &r : table) {
        // Several rows share their first argument, so the expected text is added to tell the case
        // names apart.
        cli_case c{.name = r.args[0] + " " + r.out, .args = r.args, .files = song, .exit_code = r.exit_code};
        if (r.exit_code == 0) {
            // An accepted run goes on to load and write the tune, so only the start of its output
            // is looked for.
            c.out_has = {head + r.out};
        } else {
            c.out = head + r.out;
            // A refused run must leave the tune as it was, without an .old copy beside it.
            c.after = {{"tune_ton00.60hz", ton}};
            c.only_files = true;
        }
        run_cli_case("notebudget", c);
    }
}
