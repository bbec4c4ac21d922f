// Show that loudnorm scales every volume of the song by one factor to the wanted maximum,
// rounding halves up and clipping to 0-255, and changes nothing when there is nothing to scale.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

// Printed before the options are checked, so the failure cases below expect it as well.
static const std::string head = "Tamblo2 Song Volume Maximize Tool - v20210707\n\n";

TEST(loudnorm, scales_to_the_wanted_maximum)
{
    // The loudest row, 170, sets the factor 255 / 170 = 1.5. The others show its effect: 100
    // becomes 150, 1 becomes 1.5 and rounds up to 2, and 0 stays 0. The word 0x10101 must keep its
    // flag bit.
    const std::string ton = channel_text({{0x100, 170}, {0x10101, 100}, {0x102, 1}, {0x103, 0}});
    // The noise file is scaled by the same factor although only the tone file is named: 3 becomes
    // 4.5 and rounds to 5, 2 becomes 3. The -1 scales below zero, is set to 0 and is the one
    // clipped note in the warning.
    const std::string noi = channel_text({{4, 3}, {5, -1}, {6, 0}, {7, 2}});
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", ton}, {"tune_noi00.60hz", noi}};
    // Going down, 128 / 255 = 0.501961 takes 1 to 0.50 and back up to 1, so a quiet note is not
    // lost. A 300 scaled by 0.85 lands on 255 exactly, hence no warning between the percentage and
    // "Writing", and 150 gives 127.5, rounded to 128. In the decimal case -2147483648 times 2 no
    // longer fits in 32 bits and must still end as 0; "200x" counts as 200. With -q the "Opened"
    // lines are missing.
    const std::vector<cli_case> cases = {
        {.name = "up by 1.5", .args = {"tune_ton00.60hz"}, .files = song,
         .out = head + "Opened channel 0: tune_ton00.60hz\nOpened channel 0: tune_noi00.60hz\nImported 4 rows...\n"
                       "Current maximum volume: 170\nDesired maximum volume: 255\nScale percentage: 1.500000\n"
                       "Warning: 1 notes clipped.\nWriting: tune_ton00.60hz\nWriting: tune_noi00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", channel_text({{0x100, 255}, {0x10101, 150}, {0x102, 2}, {0x103, 0}})},
                   {"tune_noi00.60hz", channel_text({{4, 5}, {5, 0}, {6, 0}, {7, 3}})},
                   {"tune_ton00.60hz.loudnorm.old", ton}, {"tune_noi00.60hz.loudnorm.old", noi}}},
        {.name = "down to 128", .args = {"-q", "-max", "128", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{0x100, 255}, {0x101, 255}, {0x102, 1}, {0x103, 0}})}},
         .out = head + "Imported 4 rows...\nCurrent maximum volume: 255\nDesired maximum volume: 128\n"
                       "Scale percentage: 0.501961\nWriting: tune_ton00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz", channel_text({{0x100, 128}, {0x101, 128}, {0x102, 1}, {0x103, 0}})}}},
        {.name = "a loudest row above 255 is no clip", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text({{0x100, 300}, {0x101, 150}})}},
         .out_has = {"Scale percentage: 0.850000\nWriting"},
         .after = {{"tune_ton00.60hz", channel_text({{0x100, 255}, {0x101, 128}})}}},
        {.name = "decimal input", .args = {"-q", "-max", "200x", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", "256,100\n257,-2147483648\n"}},
         .out_has = {"Desired maximum volume: 200\nScale percentage: 2.000000\nWarning: 1 notes clipped.\n"},
         .after = {{"tune_ton00.60hz", channel_text({{256, 200}, {257, 0}})}}},
    };
    for (const auto &c : cases)
        run_cli_case("loudnorm", c);
}

TEST(loudnorm, stops_before_any_backup)
{
    // Its maximum is already the default target of 255, so the factor would be 1.
    const std::string full = channel_text({{0x100, 255}, {0x101, 3}});
    // Zero and negative volumes only: the maximum stays 0 and no factor can be formed by dividing
    // by it.
    const std::string silent = channel_text({{0x100, 0}, {0x101, -5}});
    // The file text serves both as the input and as the expected content afterwards, so each row
    // states that the song is unchanged.
    struct row {
        std::vector<std::string> args;
        std::string file;
        int exit_code;
        std::string out;
    };
    // Having nothing to do is success, 0. A bad or missing -max value gives 1, with 0, 256 and -5
    // lying just outside or below the range 1-255. A missing file name, an unknown option and a
    // silent song give 255.
    const std::vector<row> table = {
        {{"tune_ton00.60hz"}, full, 0,
         "Opened channel 0: tune_ton00.60hz\nImported 2 rows...\nCurrent maximum volume: 255\n"
         "Desired maximum volume: 255\nNothing to do!\n"},
        {{"-q", "-max", "3", "tune_ton00.60hz"}, channel_text({{1, 3}}), 0,
         "Imported 1 rows...\nCurrent maximum volume: 3\nDesired maximum volume: 3\nNothing to do!\n"},
        {{"-q", "tune_ton00.60hz"}, silent, 255,
         "Imported 2 rows...\nCurrent maximum volume: 0\nDesired maximum volume: 255\n"
         "No volume above 0 in the song, nothing to scale.\n"},
        {{"-max"}, full, 1, "Not enough arguments for max\n"},
        {{"-max", "0", "tune_ton00.60hz"}, full, 1, "Invalid max percentage (1-255)\n"},
        {{"-max", "256", "tune_ton00.60hz"}, full, 1, "Invalid max percentage (1-255)\n"},
        {{"-max", "-5", "tune_ton00.60hz"}, full, 1, "Invalid max percentage (1-255)\n"},
        {{"-max", "100"}, full, 255, "Not enough arguments for filename.\n"},
        {{"-loud", "tune_ton00.60hz"}, full, 255, "Unrecognized option '-loud'\n"},
    };
    // The name is made from the first argument and the output, so each row needs at least one
    // argument. The after list holds the song file alone, and only_files is there so that a
    // .loudnorm.old backup would count as a difference.
    for (const auto &r : table)
        run_cli_case("loudnorm", {.name = r.args[0] + " " + r.out, .args = r.args,
                                  .files = {{"tune_ton00.60hz", r.file}}, .exit_code = r.exit_code,
                                  .out = head + r.out, .after = {{"tune_ton00.60hz", r.file}}, .only_files = true});
}
