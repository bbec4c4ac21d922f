// Show that pitchclamp, pitchgate and pitchmul fit tone words to a chip's period range or scale them,
// report their counts, and refuse bad options and scales before touching the file.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Runs three tone tools through tables of cases, each naming the arguments, the files before the
// run and what is expected after it. A case with `out` gives the whole text from the banner on, so
// refused runs show the banner too; `out_has` gives only pieces. Cases with `only_files` also list
// the renamed original. The words in `edges` serve both pitchclamp and pitchgate, so the same
// periods show clipping in one and muting in the other.
const std::string clamp_banner = "Tamblo2 Tone Clipping Tool - v20200924\n\n";
const std::string gate_banner = "Tamblo2 Tone Muting Tool - v20201004\n\n";
const std::string mul_banner = "Tamblo2 Pitch Scaling Tool - v20210707\n\n";

// Periods around every chip's bounds, all audible, plus a flagged word and a negative word.
const std::string edges = channel_text(
    {{0, 5}, {1, 5}, {20, 5}, {28, 5}, {29, 5}, {1023, 5}, {1024, 5}, {4095, 5}, {4096, 5}, {0x20010, 5}, {-1, 5}});

// The ranges, ends included, are 1 to 1023 for the SN, 1 to 4095 for the AY and 29 to 4095 for the
// SID. A word is compared whole and signed: 0x20000 | 100 lies above every range despite its low
// bits, so it becomes the maximum and loses its flag, while -1 becomes the minimum. Volumes stay.
TEST(pitchclamp, clamps_to_each_chip_range)
{
    // On the SN six edge words change: 0 and -1 rise to 1, and 1024, 4095, 4096 and 0x20010 drop
    // to 1023. A row of period 0 and volume 0 is neither changed nor counted, which is why the
    // first case reports 3 clipped notes.
    const cli_case cases[] = {
        {.name = "SN: both ends, flags dropped, the unused row kept",
         .args = {"-SN", "t_ton00.60hz"},
         .files = {{"t_ton00.60hz", channel_text({{0, 10}, {500, 1}, {1500, 5}, {0, 0}, {0x20000 | 100, 7}})}},
         .out = clamp_banner +
                "Opened channel 0: t_ton00.60hz\nImported 5 rows\n3 notes clipped (lossy)\n"
                "Writing: t_ton00.60hz\n** DONE **\n",
         .after = {{"t_ton00.60hz", channel_text({{1, 10}, {500, 1}, {1023, 5}, {0, 0}, {1023, 7}})},
                   {"t_ton00.60hz.pitchclamp.old",
                    channel_text({{0, 10}, {500, 1}, {1500, 5}, {0, 0}, {0x20000 | 100, 7}})}},
         .only_files = true},
        {.name = "SN edges",
         .args = {"-SN", "t"},
         .files = {{"t", edges}},
         .out_has = {"6 notes clipped (lossy)\n"},
         .after = {{"t", channel_text({{1, 5}, {1, 5}, {20, 5}, {28, 5}, {29, 5}, {1023, 5}, {1023, 5}, {1023, 5},
                                       {1023, 5}, {1023, 5}, {1, 5}})}}},
        {.name = "AY edges",
         .args = {"-AY", "t"},
         .files = {{"t", edges}},
         .out_has = {"4 notes clipped (lossy)\n"},
         .after = {{"t", channel_text({{1, 5}, {1, 5}, {20, 5}, {28, 5}, {29, 5}, {1023, 5}, {1024, 5}, {4095, 5},
                                       {4095, 5}, {4095, 5}, {1, 5}})}}},
        {.name = "SID edges",
         .args = {"-SID", "t"},
         .files = {{"t", edges}},
         .out_has = {"7 notes clipped (lossy)\n"},
         .after = {{"t", channel_text({{29, 5}, {29, 5}, {29, 5}, {29, 5}, {29, 5}, {1023, 5}, {1024, 5}, {4095, 5},
                                       {4095, 5}, {4095, 5}, {29, 5}})}}},
        {.name = "the same chip twice and unknown options are accepted",
         .args = {"-SN", "-x", "-SN", "t"},
         .files = {{"t", channel_text({{2000, 1}})}},
         .out_has = {"1 notes clipped (lossy)\n"},
         .after = {{"t", channel_text({{1023, 1}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("pitchclamp", c);
}

// The chip option rules are shared by pitchclamp and pitchgate; each tool gets one run of each error.
TEST(pitchclamp, chip_option_errors_leave_the_file)
{
    // Period 2000 is above the SN maximum, so a run that went on with -SN would write 1023. With
    // -AY it would fit, and there only the renamed original would give such a run away.
    const std::string text = channel_text({{2000, 1}});
    for (const auto &[tool, banner] : {std::pair{"pitchclamp", clamp_banner}, std::pair{"pitchgate", gate_banner}}) {
        // An unknown option such as -x is passed over, so the second case fails for want of a
        // chip. In the last case -SID is taken as an option and nothing remains for the file name,
        // which has its own message.
        const cli_case cases[] = {
            {.name = "two chips",
             .args = {"-SN", "-AY", "t"},
             .files = {{"t", text}},
             .exit_code = 1,
             .out = banner + "Specify only one chip type\n",
             .after = {{"t", text}},
             .only_files = true},
            {.name = "no chip",
             .args = {"-x", "t"},
             .files = {{"t", text}},
             .exit_code = 1,
             .out = banner + "Must specify -SN, -AY or -SID for target range.\n",
             .after = {{"t", text}},
             .only_files = true},
            {.name = "options use up the arguments",
             .args = {"-SID"},
             .exit_code = 1,
             .out = banner + "out of arguments\n"},
        };
        for (const auto &c : cases)
            run_cli_case(tool, c);
    }
}

// A run without arguments ends with exit code 1 and the help after the banner. The suffix in each
// help text is the one the renamed original gets, so both must change together; pitchmul uses
// .pitch.old, not its full name.
TEST(tone_range_tools, usage_without_arguments)
{
    run_cli_case("pitchclamp", {.name = "usage",
                                .exit_code = 1,
                                .out = clamp_banner + "pitchclamp (-SN|-AY|-SID) <channel input>\n"
                                                      "Based on the specified output chip, clips any out-of-range\n"
                                                      "tones to the minimum or maximum permitted.\n"
                                                      "Original file is renamed to .pitchclamp.old\n"});
    run_cli_case("pitchgate", {.name = "usage",
                               .exit_code = 1,
                               .out = gate_banner + "pitchgate (-SN|-AY|-SID) <channel input>\n"
                                                    "Based on the specified output chip, mutes any out-of-range tones.\n"
                                                    "Original file is renamed to .pitchgate.old\n"});
    run_cli_case("pitchmul", {.name = "usage",
                              .exit_code = 1,
                              .out = mul_banner + "pitchmul <scale> <channel input>\n"
                                                  "Scales the frequency of the input channel. Whole octaves are\n"
                                                  "usually double (2.0, which on most chips is lower), or half\n"
                                                  "(0.5, which on most chips is higher).\n"
                                                  "Original file is renamed to .pitch.old\n"});
}

// Muting sets the volume to 0 and the period to the chip's lowest, whichever end was missed: on
// the SN, 1024 at volume 200 becomes period 1, not 1023. Unlike pitchclamp, pitchgate also
// rewrites and counts a silent row of period 0, so the first case mutes 3 notes.
TEST(pitchgate, mutes_rows_outside_the_range)
{
    const cli_case cases[] = {
        {.name = "SN: out-of-range, silent and flagged rows are muted to the lowest period",
         .args = {"-SN", "t_ton01.50hz"},
         .files = {{"t_ton01.50hz", channel_text({{1024, 200}, {0, 0}, {500, 9}, {0x20020, 50}, {1023, 3}})}},
         .out = gate_banner +
                "Opened channel 0: t_ton01.50hz\nImported 5 rows\n3 notes muted (lossy)\n"
                "Writing: t_ton01.50hz\n** DONE **\n",
         .after = {{"t_ton01.50hz", channel_text({{1, 0}, {1, 0}, {500, 9}, {1, 0}, {1023, 3}})},
                   {"t_ton01.50hz.pitchgate.old",
                    channel_text({{1024, 200}, {0, 0}, {500, 9}, {0x20020, 50}, {1023, 3}})}},
         .only_files = true},
        {.name = "SID edges",
         .args = {"-SID", "t"},
         .files = {{"t", edges}},
         .out_has = {"7 notes muted (lossy)\n"},
         .after = {{"t", channel_text({{29, 0}, {29, 0}, {29, 0}, {29, 0}, {29, 5}, {1023, 5}, {1024, 5}, {4095, 5},
                                       {29, 0}, {29, 0}, {29, 0}})}}},
        {.name = "AY edges",
         .args = {"-AY", "t"},
         .files = {{"t", edges}},
         .out_has = {"4 notes muted (lossy)\n"},
         .after = {{"t", channel_text({{1, 0}, {1, 5}, {20, 5}, {28, 5}, {29, 5}, {1023, 5}, {1024, 5}, {4095, 5},
                                       {1, 0}, {1, 0}, {1, 0}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("pitchgate", c);
}

// Only the low 12 bits are scaled: 0x12345 halves 0x345, or 837, to 418.5, rounds to 419 and keeps
// 0x12000. Doubling 2048 passes 4095 and is clipped, while 2047 gives 4094. A result below 1
// becomes 1 and counts as zeroed; 1 halved rounds up to 1 and does not count.
TEST(pitchmul, scales_periods_in_single_precision)
{
    // The blank in " -2" keeps it from being taken as an option, and 300 times -2 then falls below
    // 1. Infinity times 300 is clipped, but infinity times 0 is not a number and ends as period 1,
    // as with the nan scale.
    const cli_case cases[] = {
        {.name = "double: clipped above 4095, bits above the period kept",
         .args = {"2.0", "t"},
         .files = {{"t", channel_text({{300, 9}, {2048, 9}, {2047, 9}, {0x30000 | 100, 0}})}},
         .out = mul_banner +
                "Opened channel 0: t\nImported 4 rows, scaling by 2.000000\n1 notes clipped (lossy)\n"
                "0 notes zeroed (lossy)\nWriting: t\n** DONE **\n",
         .after = {{"t", channel_text({{600, 9}, {4095, 9}, {4094, 9}, {0x30000 | 200, 0}})},
                   {"t.pitch.old", channel_text({{300, 9}, {2048, 9}, {2047, 9}, {0x30000 | 100, 0}})}},
         .only_files = true},
        {.name = "half: rounding half up, 0 becomes 1 and counts as zeroed",
         .args = {"0.5", "t"},
         .files = {{"t", channel_text({{3, 9}, {1, 9}, {0, 0}, {0x12345, 9}})}},
         .out_has = {"scaling by 0.500000\n0 notes clipped (lossy)\n1 notes zeroed (lossy)\n"},
         .after = {{"t", channel_text({{2, 9}, {1, 9}, {1, 0}, {0x12000 | 419, 9}})}}},
        // 45 * 0.7f rounds up to 31.5 in single precision; a product in double precision gives 31.
        {.name = "the product is rounded to single precision before adding 0.5",
         .args = {"0.7", "t"},
         .files = {{"t", channel_text({{45, 9}, {5, 9}})}},
         .after = {{"t", channel_text({{32, 9}, {4, 9}})}}},
        {.name = "a negative scale after a blank gives period 1, counted as zeroed",
         .args = {" -2", "t"},
         .files = {{"t", channel_text({{300, 9}, {0x20000 | 5, 9}})}},
         .out_has = {"scaling by -2.000000\n0 notes clipped (lossy)\n2 notes zeroed (lossy)\n"},
         .after = {{"t", channel_text({{1, 9}, {0x20000 | 1, 9}})}}},
        {.name = "a scale that is not a number gives period 1",
         .args = {"nan", "t"},
         .files = {{"t", channel_text({{300, 9}})}},
         .out_has = {"0 notes clipped (lossy)\n1 notes zeroed (lossy)\n"},
         .after = {{"t", channel_text({{1, 9}})}}},
        {.name = "an infinite scale clips every period but 0",
         .args = {"inf", "t"},
         .files = {{"t", channel_text({{300, 9}, {0, 9}})}},
         .out_has = {"1 notes clipped (lossy)\n1 notes zeroed (lossy)\n"},
         .after = {{"t", channel_text({{4095, 9}, {1, 9}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("pitchmul", c);
}

// The expected text has no "Opened channel" line, so the refusal comes first. With -2 taken as an
// option, t is read as the scale and fails to parse.
TEST(pitchmul, refuses_bad_scales_before_opening)
{
    const std::string text = channel_text({{300, 9}});
    const cli_case cases[] = {
        {.name = "zero", .args = {"0", "t"}, .out = mul_banner + "Scale of 0 is illegal\n"},
        {.name = "not a number", .args = {"abc", "t"}, .out = mul_banner + "Failed to parse scale factor.\n"},
        {.name = "a leading minus is an option, the file name becomes the scale",
         .args = {"-2", "t"},
         .out = mul_banner + "Failed to parse scale factor.\n"},
        {.name = "no file name", .args = {"2"}, .out = mul_banner + "Not enough arguments for filename.\n"},
    };
    // Copied because the table is const and the fields common to these refusals are filled in
    // here. An applied scale would change period 300 or leave a .pitch.old file.
    for (cli_case c : cases) {
        c.files = {{"t", text}};
        c.exit_code = 1;
        c.after = {{"t", text}};
        c.only_files = true;
        run_cli_case("pitchmul", c);
    }
}

}  // namespace
