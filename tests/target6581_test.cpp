// Shows that target6581 turns each period into the SID's frequency register value, holds values
// above the register's range at its top and mutes those notes, maps volumes to sixteen linear
// levels, labels noise files, and writes the unused fourth column pair as constants.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Runs the target6581 program on small channel files and compares its console text, exit code and
// PSG output with literals held in tables. Each table entry is a cli_case, which the loop at the
// end of its test hands to run_cli_case, so a new case is just a new entry. The channel texts of
// the first case are namespace constants, and its expected rows are worked out from them, so the
// two must change together.
const std::string banner = "Tamblo2 SID Prep Tool - v20201006\n\n";
const std::string usage =
    "target6581 <tone1|noise1> <tone2|noise2> <tone3|noise3> <output>\n"
    "  You must specify 3 channels to prepare - any combination of tone and/or noise.\n"
    "  It is up to you to ensure that you are placing the correct data.\n"
    "  You may leave a channel blank by passing '-' instead of a filename.\n"
    "  The output file is ready for compression with tamblo2.\n";

// Periods 29 and 28 sit on both sides of the register's limit: 29 gives 0xFCCA, while 28 would
// pass 0xFFFF, so it is held there and muted. That row and the last one, period 0 at volume 255,
// make the two muted notes; period 20 is silent already and is not counted.
const std::string tune_tone = channel_text({{428, 255}, {4095, 9}, {29, 8}, {28, 255}, {20, 0}, {0, 255}});
// The flag bit of 0x20064 takes part in the conversion as if it belonged to the period, which
// gives the low value 0x0000E. The rows after the first are silent, so 0x0000E stays although the
// words change to 0x200 and 0.
const std::string tune_noise = channel_text({{0x20064, 255}, {0x20064, 0}, {0x200, 0}, {0, 0}, {0, 0}, {0, 0}});

}  // namespace

TEST(Target6581, FrequenciesVolumesAndLabels)
{
    // A blank slot is written as 0x0FFFF,0x0, the same pair as a muted note, but adds nothing to
    // the muted count. In the second case 0x300 comes on a silent row, so 0x01CA3, the value for
    // 0x100, is repeated.
    const cli_case cases[] = {
        {.name = "frequency values, overflow held at 0xFFFF and muted, periodic flag converted as it is",
         .args = {"tune_ton00.60hz", "-", "tune_noi00.60hz", "out.psg"},
         .files = {{"tune_ton00.60hz", tune_tone}, {"tune_noi00.60hz", tune_noise}},
         .out = banner +
                "Opened SID channel 0 (tone ): tune_ton00.60hz\nChannel 1 free\n"
                "Opened SID channel 2 (noise): tune_noi00.60hz\nImported 6 rows\n"
                "2 notes muted (lossy)\n** DONE **\n",
         .after = {{"out.psg", "0x01121,0xF,0x0FFFF,0x0,0x0000E,0xF,0x00001,0x0\n"
                               "0x001CA,0x1,0x0FFFF,0x0,0x0000E,0x0,0x00001,0x0\n"
                               "0x0FCCA,0x1,0x0FFFF,0x0,0x0000E,0x0,0x00001,0x0\n"
                               "0x0FFFF,0x0,0x0FFFF,0x0,0x0000E,0x0,0x00001,0x0\n"
                               "0x0FFFF,0x0,0x0FFFF,0x0,0x0000E,0x0,0x00001,0x0\n"
                               "0x0FFFF,0x0,0x0FFFF,0x0,0x0000E,0x0,0x00001,0x0\n"},
                   {"tune_ton00.60hz", tune_tone},
                   {"tune_noi00.60hz", tune_noise}},
         .only_files = true},
        {.name = "a silent row keeps the note before it; a tone word of 0 is muted",
         .args = {"a", "b", "-", "out.psg"},
         .files = {{"a", channel_text({{0x100, 255}, {0x300, 0}})}, {"b", channel_text({{0, 17}, {0, 17}})}},
         .out_has = {"2 notes muted (lossy)\n"},
         .after = {{"out.psg", "0x01CA3,0xF,0x0FFFF,0x0,0x0FFFF,0x0,0x00001,0x0\n"
                               "0x01CA3,0x0,0x0FFFF,0x0,0x0FFFF,0x0,0x00001,0x0\n"}}},
        {.name = "every slot blank: empty file",
         .args = {"-", "-", "-", "out.psg"},
         .out = banner + "Channel 0 free\nChannel 1 free\nChannel 2 free\nImported 0 rows\n"
                         "0 notes muted (lossy)\n** DONE **\n",
         .after = {{"out.psg", ""}}},
    };
    for (const cli_case &c : cases)
        run_cli_case("target6581", c);
}

TEST(Target6581, CommandLine)
{
    // Slots are opened in order and the first failure ends the run, so no line for channel 2
    // follows. Code 2 is ENOENT. The Linux device /dev/full opens but refuses data with ENOSPC,
    // 28, so that error comes after the counts.
    const cli_case cases[] = {
        {.name = "no arguments", .exit_code = 1, .out = banner + usage},
        {.name = "three arguments are too few", .args = {"-", "-", "-"}, .exit_code = 1, .out = banner + usage},
        {.name = "a channel file that does not open",
         .args = {"-", "missing_noi00.60hz", "-", "out.psg"},
         .exit_code = 1,
         .out = banner + "Channel 0 free\nFailed to open file 'missing_noi00.60hz' for channel 1, code 2\n",
         .only_files = true},
        {.name = "an output that cannot be written is no success",
         .args = {"a", "-", "-", "/dev/full"},
         .files = {{"a", channel_text({{0x100, 255}})}},
         .exit_code = 1,
         .out_has = {"0 notes muted (lossy)\nFailed to write output file '/dev/full', err 28\n"},
         .out_lacks = {"** DONE **"}},
    };
    for (const cli_case &c : cases)
        run_cli_case("target6581", c);
}
