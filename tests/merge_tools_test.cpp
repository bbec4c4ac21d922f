// Show that the merge tools combine channels row by row by their own rules (arpeggio phases, priority,
// duplicate culling, louder noise with trigger marks), and rename and write back exactly their own files.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Each tool prints its banner before the usage text, before errors and before normal output, so
// all exact transcripts start with one of these five.
const std::string arp_banner = "Tamblo2 Arpeggio Tool - v20201005\n\n";
const std::string arp3_banner = "Tamblo2 Arpeggio3 Tool - v20201005\n\n";
const std::string underlay_banner = "Tamblo2 Underlay Tool - v20240414\n\n";
const std::string dupes_banner = "Tamblo2 Duplicates Tool - v20201005\n\n";
const std::string blend_banner = "Tamblo2 Noise Merge Tool - v20210707\n\n";

constexpr int P = 0x20000;  // periodic flag
constexpr int T = 0x10000;  // trigger flag

// Covers the first two files; interleave3 adds the line for its third. The file names a and b are
// therefore fixed for the cases that use it.
const std::string opened2 = "Opened channel 0: a\nOpened channel 1: b\n";

TEST(interleave2, alternates_where_both_sound)
{
    // The hundreds digit of a period names the source channel and the last digit the row, so a
    // merged row shows where it came from.
    const std::string a = channel_text({{100, 10}, {101, 10}, {102, 10}, {103, 10}});
    const std::string b = channel_text({{200, 20}, {201, 20}, {202, 20}, {203, 20}});
    // The three silent forms are volume 0, period 0 and a period as low as 7 with a volume of 50.
    // The last two rows sound, to meet a silent chan2.
    const std::string a_quiet = channel_text({{0, 0}, {7, 50}, {100, 0}, {100, 10}, {100, 10}});
    // The volume of -1 in row 2 is not 0 and so counts as sounding: the row is moved as it is,
    // sign included. Rows 3 and 4 are silent by period 7 and by volume 0.
    const std::string b_some = channel_text({{200, 20}, {201, 20}, {202, -1}, {7, 20}, {300, 0}});
    // Only rows taken from chan2 while both sound count as arped, 2 of 4 here. Row 3 of the second
    // case is odd but keeps chan1, since its chan2 is silent. After the run b exists only under
    // its backup name, because both files are renamed and just the first is written again. A third
    // argument has no effect.
    const cli_case cases[] = {
        {.name = "both sound: odd rows take chan2; chan2 survives only as its backup",
         .args = {"a", "b", "ignored"},
         .files = {{"a", a}, {"b", b}},
         .out = arp_banner + opened2 +
                "Imported 4 rows\n0 tones moved   (non-lossy)\n2 tones arped   (lossy)\n"
                "Writing: a\n** DONE **\n",
         .after = {{"a", channel_text({{100, 10}, {201, 20}, {102, 10}, {203, 20}})},
                   {"a.arp.old", a},
                   {"b.arp.old", b},
                   {"b", std::nullopt}},
         .only_files = true},
        {.name = "chan1 silent by volume or period takes chan2; a silent chan2 is ignored",
         .args = {"a", "b"},
         .files = {{"a", a_quiet}, {"b", b_some}},
         .out_has = {"3 tones moved   (non-lossy)\n0 tones arped   (lossy)\n"},
         .after = {{"a", channel_text({{200, 20}, {201, 20}, {202, -1}, {100, 10}, {100, 10}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("interleave2", c);
}

TEST(interleave3, cycles_through_the_sounding_channels)
{
    // Six rows go through the three phases twice.
    const std::string a = channel_text({{100, 1}, {101, 1}, {102, 1}, {103, 1}, {104, 1}, {105, 1}});
    const std::string b = channel_text({{200, 2}, {201, 2}, {202, 2}, {203, 2}, {204, 2}, {205, 2}});
    const std::string c = channel_text({{300, 3}, {301, 3}, {302, 3}, {303, 3}, {304, 3}, {305, 3}});
    // Row by row (phase = row mod 3): none sounds; chan1+chan3 at phase 1; chan3 alone twice;
    // chan1 alone; chan1+chan2 at phase 2; chan2+chan3 at phase 0.
    const std::string a_mix = channel_text({{0, 0}, {101, 1}, {0, 0}, {0, 0}, {104, 1}, {105, 1}, {0, 0}});
    // Row 5 pairs this channel with chan1 at phase 2, chan3's turn. chan3 is silent there, so the
    // choice goes round to chan1 and 105 stays.
    const std::string b_mix = channel_text({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {205, 2}, {206, 2}});
    // Row 1 is chan2's turn, but chan2 is silent and chan3 supplies 301. Row 6 is chan1's turn
    // with chan1 silent, so chan2 supplies 206 and this channel's 306 is dropped.
    const std::string c_mix = channel_text({{0, 0}, {301, 3}, {302, 3}, {303, 3}, {0, 0}, {0, 0}, {306, 3}});
    // Unlike interleave2, a row counts as arped whenever two or more channels sound, even if chan1
    // keeps its own note: all 6 rows in the first case, and rows 1, 5 and 6 in the second. Rows 2
    // and 3 are moves from chan3 alone, and row 4, with only chan1 sounding, is counted nowhere.
    const cli_case cases[] = {
        {.name = "all sound: own, chan2, chan3, own, chan2, chan3",
         .args = {"a", "b", "c"},
         .files = {{"a", a}, {"b", b}, {"c", c}},
         .out = arp3_banner + opened2 +
                "Opened channel 2: c\nImported 6 rows\n0 tones moved   (non-lossy)\n6 tones arped   (lossy)\n"
                "Writing: a\n** DONE **\n",
         .after = {{"a", channel_text({{100, 1}, {201, 2}, {302, 3}, {103, 1}, {204, 2}, {305, 3}})},
                   {"a.arp3.old", a},
                   {"b.arp3.old", b},
                   {"c.arp3.old", c}},
         .only_files = true},
        {.name = "phases decide the supplier; one sounding channel is a move",
         .args = {"a", "b", "c"},
         .files = {{"a", a_mix}, {"b", b_mix}, {"c", c_mix}},
         .out_has = {"2 tones moved   (non-lossy)\n3 tones arped   (lossy)\n"},
         .after = {{"a", channel_text({{0, 0}, {301, 3}, {302, 3}, {303, 3}, {104, 1}, {105, 1}, {206, 2}})}}},
    };
    for (const auto &row : cases)
        run_cli_case("interleave3", row);
}

// chan2 is only read, so it gets neither a backup nor a rewrite, unlike in the other four tools.
TEST(backfill, chan1_keeps_priority_and_chan2_is_left_alone)
{
    // Rows 1 and 3 are silent, by zeros and by the low period 7, and are the two that chan2 may
    // fill.
    const std::string a = channel_text({{100, 10}, {0, 0}, {100, 10}, {7, 9}});
    // Row 0 is lost because chan1 sounds there. Row 2 has a volume but period 0, so it counts as
    // silent and is not reported as lost.
    const std::string b = channel_text({{200, 20}, {200, 20}, {0, 20}, {201, 5}});
    run_cli_case("backfill", {.name = "lost where both sound, moved where chan1 is silent",
                              .args = {"a", "b"},
                              .files = {{"a", a}, {"b", b}},
                              .out = underlay_banner + opened2 +
                                     "Imported 4 rows\n2 tones moved   (non-lossy)\n1 tones lost    (lossy)\n"
                                     "Writing: a\n** DONE **\n",
                              .after = {{"a", channel_text({{100, 10}, {200, 20}, {100, 10}, {201, 5}})},
                                        {"a.underlay.old", a},
                                        {"b", b}},
                              .only_files = true});
}

TEST(twincull, mutes_chan2_on_equal_tone_words)
{
    // Equal words with chan2 louder, chan1 louder, both silent; then words differing in a flag, and in period.
    const std::string a = channel_text({{428, 50}, {428, 80}, {428, 0}, {T | 428, 10}, {300, 5}});
    // A mute sets only the volume to 0 and keeps the word 428. Row 0 first hands its 80 to chan1;
    // row 1 is muted with chan1 unchanged; row 2 is silent on both sides and still counts, which
    // makes 3 mutes but 1 volume update. In row 3 the trigger flag alone makes the words differ,
    // so both notes stay.
    const std::string b = channel_text({{428, 80}, {428, 50}, {428, 0}, {428, 90}, {301, 60}});
    run_cli_case("twincull", {.name = "volume moves to chan1 when chan2 was louder; both files rewritten",
                              .args = {"a", "b"},
                              .files = {{"a", a}, {"b", b}},
                              .out = dupes_banner + opened2 +
                                     "Imported 5 rows\n1 volume updates to channel 1\n3 mutes on channel 2\n"
                                     "Writing: a\nWriting: b\n** DONE **\n",
                              .after = {{"a", channel_text({{428, 80}, {428, 80}, {428, 0}, {T | 428, 10}, {300, 5}})},
                                        {"b", channel_text({{428, 0}, {428, 0}, {428, 0}, {428, 90}, {301, 60}})},
                                        {"a.dupes.old", a},
                                        {"b.dupes.old", b}},
                              .only_files = true});
}

// A trigger is set when the period of the merged noise differs from that of the row before,
// whichever channel supplied it. The first row triggers as well, having nothing before it.
TEST(hissblend, louder_noise_wins_and_rate_changes_trigger)
{
    // Rows: chan1 silent twice at one period; equal volumes; chan2 louder; chan2 silent at the same period;
    // chan2 with a negative volume; chan1 already carrying a trigger at the same period.
    const std::string a = channel_text({{32, 0}, {32, 0}, {32, 50}, {P | 32, 40}, {P | 64, 40}, {64, 10}, {T | 64, 5}});
    // Row 2 is a tie at 50 and chan1 keeps it; row 3 is louder, 90 against 40, and is the one
    // override.
    const std::string b = channel_text({{64, 100}, {64, 100}, {64, 50}, {64, 90}, {16, 0}, {16, -3}, {0, 0}});
    // Row 1 repeats period 64 and gets no trigger; rows 2 and 3 change to 32 and back, and get one
    // each. Row 4 becomes P | 64 after 64 without a trigger, so the periodic flag is not part of
    // the comparison. The last row keeps the trigger it came with, although its period did not
    // change.
    run_cli_case("hissblend",
                 {.name = "moves, overrides and trigger marks",
                  .args = {"a", "b"},
                  .files = {{"a", a}, {"b", b}},
                  .out = blend_banner + opened2 +
                         "Imported 7 rows\n2 tones moved      (non-lossy)\n1 tones overridden (lossy)\n"
                         "Writing: a\n** DONE **\n",
                  .after = {{"a", channel_text({{T | 64, 100},
                                                {64, 100},
                                                {T | 32, 50},
                                                {T | 64, 90},
                                                {P | 64, 40},
                                                {64, 10},
                                                {T | 64, 5}})},
                            {"a.merge.old", a},
                            {"b.merge.old", b}},
                  .only_files = true});
}

// Each tool is given fewer names than it needs: none at all for backfill, two for interleave3.
// Everything but the exit code and the text must stay as it was.
TEST(merge_tools, usage_with_too_few_arguments)
{
    const struct {
        const char *tool;
        std::vector<std::string> args;
        std::string out;
    } usages[] = {
        {"interleave2", {"a"},
         arp_banner + "interleave2 <chan1> <chan2>\n"
                      "Performs an arpeggio where appropriate of two channels.\n"
                      "chan2 is merged into chan1, alternating when conflicting.\n"
                      "Original files are renamed to .arp.old\n"},
        {"interleave3", {"a", "b"},
         arp3_banner + "interleave3 <chan1> <chan2> <chan3>\n"
                       "Performs an arpeggio where appropriate of three channels.\n"
                       "chan3 and chan2 are merged into chan1, alternating when conflicting.\n"
                       "Original files are renamed to .arp3.old\n"},
        {"backfill", {},
         underlay_banner + "backfill <chan1> <chan2>\n"
                           "Merges chan2 into chan1, but chan1 always gets priority.\n"
                           "Original files are renamed to .underlay.old\n"},
        {"twincull", {"a"},
         dupes_banner + "twincull <chan1> <chan2>\n"
                        "Mutes channel 2 any time both channels have the same note.\n"
                        "If chan2 was louder, its volume is transfered to chan1.\n"
                        "Original files are renamed to .dupes.old\n"},
        {"hissblend", {"a"},
         blend_banner + "hissblend <chan1> <chan2>\n"
                        "Merges chan2 into chan 1 by taking the louder of the two channels.\n"
                        "Original files are renamed to .merge.old\n"},
    };
    // Both files exist with valid content, so the failure can come only from the number of
    // arguments, and any rename would show.
    const std::string a = channel_text({{100, 1}});
    for (const auto &u : usages)
        run_cli_case(u.tool, {.name = "usage",
                              .args = u.args,
                              .files = {{"a", a}, {"b", a}},
                              .exit_code = 1,
                              .out = u.out,
                              .after = {{"a", a}, {"b", a}},
                              .only_files = true});
}

// The steps every merge tool shares: opening in order, the lockstep row count, renames in channel order
// (undone when a later one fails).
TEST(merge_tools, shared_frame)
{
    const std::string a = channel_text({{100, 1}, {101, 1}, {102, 1}});
    // One row against three in a, and a word that differs from a's, so twincull has nothing to
    // mute and only the cut is visible.
    const std::string b = channel_text({{428, 9}});
    // Differs from any channel text, so an overwritten backup could not go unnoticed.
    const std::string old = "earlier backup\n";
    // All files are opened before the first rename. The missing second file therefore leaves a
    // under its own name, with no .arp.old beside it.
    run_cli_case("interleave2", {.name = "second file missing: nothing renamed",
                                 .args = {"a", "missing"},
                                 .files = {{"a", a}},
                                 .exit_code = 1,
                                 .out = arp_banner + "Opened channel 0: a\n"
                                                     "Failed to open file 'missing' for channel 1, code 2\n",
                                 .after = {{"a", a}},
                                 .only_files = true});
    // Code 17 means that the file exists: an earlier backup is never replaced. By then a has
    // already become a.merge.old, so it has to be renamed back for the run to leave no trace.
    run_cli_case("hissblend", {.name = "second backup name taken: the first is put back",
                               .args = {"a", "b"},
                               .files = {{"a", a}, {"b", b}, {"b.merge.old", old}},
                               .exit_code = 1,
                               .out = blend_banner + opened2 + "Error renaming 'b' to 'b.merge.old', code 17\n",
                               .after = {{"a", a}, {"b", b}, {"b.merge.old", old}},
                               .only_files = true});
    // Rows 1 and 2 of a are dropped from the rewritten file, as the merge runs only while both
    // files still have a row.
    run_cli_case("twincull", {.name = "both files are cut to the shorter one",
                              .args = {"a", "b"},
                              .files = {{"a", a}, {"b", b}},
                              .out_has = {"Imported 1 rows\n"},
                              .after = {{"a", channel_text({{100, 1}})}, {"b", b}}});
    // Zero rows is a success: the backup is made and an empty a is written, with both counters at
    // 0.
    run_cli_case("backfill", {.name = "empty files",
                              .args = {"a", "b"},
                              .files = {{"a", ""}, {"b", ""}},
                              .out = underlay_banner + opened2 +
                                     "Imported 0 rows\n0 tones moved   (non-lossy)\n0 tones lost    (lossy)\n"
                                     "Writing: a\n** DONE **\n",
                              .after = {{"a", ""}, {"a.underlay.old", ""}, {"b", ""}},
                              .only_files = true});
}

}  // namespace
