// Show that hissmode and hisssnap rewrite only noise channels, forcing the noise type or snapping the rate
// while keeping the flags, and that hissfollow copies sounding tone periods into the noise channel alone.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Checks three command line tools that edit noise channel files: hissmode, hisssnap and
// hissfollow. Each case names the arguments and starting files, then the exit code, printed text
// and files expected afterwards, and goes to run_cli_case with the tool's name. Channel files come
// from channel_text as rows of a tone word, which is a period with flag bits above it, and a
// volume. A successful run leaves the changed rows under the old name and the input under a name
// ending in .old, while a refused run must leave its starting files as they were.
const std::string mode_banner = "Tamblo2 SN Noise Type Force Tool - v20201008\n\n";
const std::string snap_banner = "Tamblo2 SN Noise Fix Tool - v20201006\n\n";
const std::string follow_banner = "Tamblo2 HissFollow Tool - v20240414\n\n";

// Both flags lie above the period, so a test builds a tone word by OR-ing them on: P | 32 is
// 0x20020, a periodic row of period 32.
constexpr int P = 0x20000;  // periodic flag
constexpr int T = 0x10000;  // trigger flag

// The type is forced whatever the volume, so rows with volume 0 are checked beside sounding ones.
// The printed count covers only rows whose word really changes.
TEST(hissmode, forces_the_noise_type)
{
    // Two rows have P and two lack it, so either direction changes exactly two: -periodic alters
    // the first and third, -white the second and fourth. The T in the last row must survive both.
    const std::string mixed = channel_text({{32, 5}, {P | 32, 5}, {0, 0}, {T | P | 16, 0}});
    const cli_case cases[] = {
        {.name = "periodic: every row gets the flag, also tone word 0",
         .args = {"-periodic", "s_noi00.60hz"},
         .files = {{"s_noi00.60hz", mixed}},
         .out = mode_banner +
                "Opened channel 0: s_noi00.60hz\nImported 4 rows\n2 noises updated (lossy)\n"
                "Writing: s_noi00.60hz\n** DONE **\n",
         .after = {{"s_noi00.60hz", channel_text({{P | 32, 5}, {P | 32, 5}, {P, 0}, {T | P | 16, 0}})},
                   {"s_noi00.60hz.hissmode.old", mixed}},
         .only_files = true},
        {.name = "white, repeated: the flag is cleared, other flags stay",
         .args = {"-white", "-white", "s_noi00.60hz"},
         .files = {{"s_noi00.60hz", mixed}},
         .out_has = {"2 noises updated (lossy)\n"},
         .after = {{"s_noi00.60hz", channel_text({{32, 5}, {32, 5}, {0, 0}, {T | 16, 0}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("hissmode", c);
}

// None of these runs prints an "Opened channel" line after the banner, so the options are settled
// before the channel is opened.
TEST(hissmode, refuses_before_touching_the_file)
{
    const std::string text = channel_text({{32, 5}});
    // The two conflict messages differ by one exclamation mark, depending on which option came
    // first, so they can't share a string. An unknown option such as -x is not refused itself;
    // that run fails because no type was chosen. In the last row -white takes the only argument
    // and no file name is left.
    const cli_case cases[] = {
        {.name = "white after periodic",
         .args = {"-periodic", "-white", "s_noi00.60hz"},
         .out = mode_banner + "Can't specify both white and periodic noise!\n"},
        {.name = "periodic after white",
         .args = {"-white", "-periodic", "s_noi00.60hz"},
         .out = mode_banner + "Can't specify both white and periodic noise!!\n"},
        {.name = "no type",
         .args = {"-x", "s_noi00.60hz"},
         .out = mode_banner + "Must specify either -white or -periodic for noise type!\n"},
        {.name = "options use up the arguments", .args = {"-white"}, .out = mode_banner + "out of arguments\n"},
    };
    // Each case is copied because the table is const and the fields common to all refusals are
    // filled in here.
    for (cli_case c : cases) {
        c.files = {{"s_noi00.60hz", text}};
        c.exit_code = 1;
        c.after = {{"s_noi00.60hz", text}};
        c.only_files = true;
        run_cli_case("hissmode", c);
    }
}

// Covers hisssnap as well as hissmode. Leaving out args keeps the list empty, which makes either
// tool print its usage and end with code 1.
TEST(hissmode, usage_without_arguments)
{
    run_cli_case("hissmode", {.name = "usage",
                              .exit_code = 1,
                              .out = mode_banner + "hissmode <-white|-periodic> <noise channel input>\n"
                                                   "Forces all noise in a channel to either white noise or periodic noise.\n"
                                                   "Original file is renamed to .hissmode.old\n"});
    run_cli_case("hisssnap", {.name = "usage",
                              .exit_code = 1,
                              .out = snap_banner + "hisssnap <noise channel input>\n"
                                                   "Remaps noise frequencies to fixed SN rates.\n"
                                                   "Original file is renamed to .hisssnap.old\n"});
}

// Both single-channel noise tools refuse a name without "_noi" with code -1, before opening it.
TEST(hissmode, refuse_names_that_are_not_noise_channels)
{
    // Period 40 is not a rate that hisssnap produces, so a snap that went ahead would show up in
    // the text.
    const std::string text = channel_text({{40, 5}});
    // The third tuple names a file that the case doesn't create, yet expects the same message,
    // which shows that the name is checked before opening. The vectors are spelled out because a
    // braced list in a range-for needs elements of one type.
    for (const auto &[tool, banner, args] :
         {std::tuple{"hissmode", mode_banner, std::vector<std::string>{"-white", "s_ton00.60hz"}},
          std::tuple{"hisssnap", snap_banner, std::vector<std::string>{"s_ton00.60hz"}},
          std::tuple{"hisssnap", snap_banner, std::vector<std::string>{"missing.60hz"}}}) {
        // The file name, last in args, doubles as the case name. The tool's -1 arrives as 255
        // because an exit status keeps only the low 8 bits.
        run_cli_case(tool, {.name = args.back(),
                            .args = args,
                            .files = {{"s_ton00.60hz", text}},
                            .exit_code = 255,
                            .out = banner + " - Must be a NOISE channel.\n",
                            .after = {{"s_ton00.60hz", text}},
                            .only_files = true});
    }
}

// Sounding rows go to the nearest of 16, 32 and 64, and a period halfway between two goes to the
// lower: 24 gives 16 but 25 gives 32, and 48 gives 32 but 49 gives 64. Periods beyond the ends
// take the end rate, so 10 becomes 16 and 300 becomes 64. Rows with volume 0 or less keep their
// period.
TEST(hisssnap, snaps_sounding_rows_to_fixed_rates)
{
    const std::string in = channel_text({{10, 1},
                                         {24, 1},
                                         {25, 1},
                                         {48, 1},
                                         {49, 1},
                                         {300, 1},
                                         {32, 1},
                                         {300, 0},
                                         {300, -4},
                                         {T | P | 48, 9},
                                         {0xF000 | 32, 9},
                                         {0x7FF00000 | P | 16, 9}});
    // Seven rows are counted, those whose period moves: 10, 24, 25, 48, 49, the sounding 300 and
    // the 48 with flags. The last two rows are rewritten too, but lose only bits other than T and
    // P while their periods 32 and 16 stay, so they don't count. The option -x is passed over
    // without a message.
    run_cli_case("hisssnap",
                 {.name = "rates, silent rows, flags and meaningless bits",
                  .args = {"-x", "s_noi01.60hz"},
                  .files = {{"s_noi01.60hz", in}},
                  .out = snap_banner +
                         "Opened channel 0: s_noi01.60hz\nImported 12 rows\n7 noises remapped (lossy)\n"
                         "Writing: s_noi01.60hz\n** DONE **\n",
                  .after = {{"s_noi01.60hz", channel_text({{16, 1},
                                                           {16, 1},
                                                           {32, 1},
                                                           {32, 1},
                                                           {64, 1},
                                                           {64, 1},
                                                           {32, 1},
                                                           {300, 0},
                                                           {300, -4},
                                                           {T | P | 32, 9},
                                                           {32, 9},
                                                           {P | 16, 9}})},
                            {"s_noi01.60hz.hisssnap.old", in}},
                  .only_files = true});
}

// A moved row takes the tone's period but keeps the noise's own volume and, unless a mode is
// given, its flags. So the second row stays at volume 0 with its new period, and the T of the
// third tone row doesn't reach the noise.
TEST(hissfollow, copies_sounding_tone_periods)
{
    // Rows: tone sounds over a sounding noise of another period; over a silent noise;
    // over a noise of the same period with other flags; tone silent by volume; tone silent by period.
    const std::string noise = channel_text({{P | 32, 50}, {T | 64, 0}, {P | 428, 50}, {P | 32, 50}, {32, 50}});
    // The first three rows sound and are moved. Only the first costs a noise tone, 32 replaced by
    // 428 at volume 50; the second overwrites a silent row and the third already has period 428.
    const std::string tone = channel_text({{428, 100}, {428, 100}, {T | 428, 100}, {428, 0}, {7, 100}});
    // The type count covers moved rows whose P bit flips. With P only the second row lacks it,
    // giving 1; with W the first and third have it, giving 2, and the fourth keeps its P because
    // it isn't moved. Text after the mode letter is ignored, so Pxyz works as P.
    const cli_case cases[] = {
        {.name = "no mode",
         .args = {"n", "t"},
         .files = {{"n", noise}, {"t", tone}},
         .out = follow_banner +
                "Opened channel 0: n\nOpened channel 1: t\nImported 5 rows\n"
                "3 tones moved        (non-lossy)\n1 noise tones lost   (lossy)\n0 noise type changed (lossy)\n"
                "Writing: n\n** DONE **\n",
         .after = {{"n", channel_text({{P | 428, 50}, {T | 428, 0}, {P | 428, 50}, {P | 32, 50}, {32, 50}})},
                   {"n.hissfollow.old", noise},
                   {"t", tone}},
         .only_files = true},
        {.name = "periodic forced only on moved rows",
         .args = {"n", "t", "Pxyz"},
         .files = {{"n", noise}, {"t", tone}},
         .out = follow_banner +
                "Opened channel 0: n\nOpened channel 1: t\nWill force periodic noise\nImported 5 rows\n"
                "3 tones moved        (non-lossy)\n1 noise tones lost   (lossy)\n1 noise type changed (lossy)\n"
                "Writing: n\n** DONE **\n",
         .after = {{"n", channel_text({{P | 428, 50}, {T | P | 428, 0}, {P | 428, 50}, {P | 32, 50}, {32, 50}})}}},
        {.name = "white forced only on moved rows",
         .args = {"n", "t", "W"},
         .files = {{"n", noise}, {"t", tone}},
         .out_has = {"Opened channel 1: t\nWill force white noise\nImported 5 rows\n",
                     "2 noise type changed (lossy)\n"},
         .after = {{"n", channel_text({{428, 50}, {T | 428, 0}, {428, 50}, {P | 32, 50}, {32, 50}})}}},
        {.name = "the noise is cut to the shorter tone channel",
         .args = {"n", "t"},
         .files = {{"n", noise}, {"t", channel_text({{100, 1}})}},
         .out_has = {"Imported 1 rows\n"},
         .after = {{"n", channel_text({{P | 100, 50}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("hissfollow", c);
}

// Too few arguments bring the usage text before anything is opened. The mode is looked at only
// once both channels are open, so a bad one still follows two "Opened channel" lines.
TEST(hissfollow, failures)
{
    const std::string noise = channel_text({{32, 50}});
    const std::string usage = follow_banner +
                              "hissfollow <noise_chan> <tone_chan> [P|W]\n"
                              "Merges tone_chan into noise_chan when not muted.\n"
                              "Noise volume is preserved, as are flags.\n"
                              "Optionally, add a 'P' or 'W' to force periodic or\n"
                              "white noise when overwriting. Usually will want P\n"
                              "Original files are renamed to .hissfollow.old\n";
    const cli_case cases[] = {
        {.name = "no arguments", .exit_code = 1, .out = usage},
        {.name = "one argument", .args = {"n"}, .exit_code = 1, .out = usage},
        {.name = "unknown mode, lower case too",
         .args = {"n", "t", "p"},
         .exit_code = 1,
         .out = follow_banner + "Opened channel 0: n\nOpened channel 1: t\nUnknown argument 'p'\n"},
        {.name = "tone channel missing",
         .args = {"n", "missing"},
         .exit_code = 1,
         .out = follow_banner + "Opened channel 0: n\nFailed to open file 'missing' for channel 1, code 2\n"},
    };
    // Both channels exist in each case, also where the arguments don't name them, and must come
    // through unchanged.
    for (cli_case c : cases) {
        c.files = {{"n", noise}, {"t", noise}};
        c.after = {{"n", noise}, {"t", noise}};
        c.only_files = true;
        run_cli_case("hissfollow", c);
    }
}

}  // namespace
