// Show that cropquiet trims the rows in which no channel sounds, from the start and from the end,
// by the audible row rule of each channel kind, and rewrites every channel.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// The tool prints the banner even with -q, so it opens the expected text of the quiet case too.
static const std::string head = "Tamblo2 Silence Trimming Tool - v20201008\n\n";

// The counts keep the plural even for 1, as in "1 rows trimmed from end". With -q the tool leaves
// these lines out.
static std::string trimmed(int start, int end)
{
    return "\n" + std::to_string(start) + " rows trimmed from start\n" + std::to_string(end) +
           " rows trimmed from end\n\n";
}

TEST(cropquiet, trims_to_the_sounding_rows)
{
    // Volume 0 silences a row whatever its tone word, so this noise channel sets no bound on the
    // trimming and is cut to the same rows as the tones.
    const rows silent = {{0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}, {0x100, 0}};
    // Tone channel 00 sounds from row 2, tone channel 01 from row 3 to row 3; row 5 is silent.
    const rows ton0 = {{0x100, 0}, {5, 9}, {0x100, 9}, {0x100, 0}, {0x200, 9}, {0x300, 0}};
    // In ton0, row 1 has volume 9 but a tone word of 5, too low to sound, so the song starts at
    // row 2. Its last sounding row is 4, and ton1 sounds inside that span. Rows 2 to 4 stay, the
    // silent row 3 of ton0 included: 2 rows go from the start and 1 from the end.
    const rows ton1 = {{0x100, 0}, {0x100, 0}, {0x100, 0}, {0x200, 4}, {0x100, 0}, {0x100, 0}};
    // A case names one tone channel, yet the whole song is opened and rewritten: the first case
    // passes ton01 and still expects channel 0 first.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(ton0)},
                                                     {"tune_ton01.60hz", channel_text(ton1)},
                                                     {"tune_noi00.60hz", channel_text(silent)}};
    // With -skipend rows 2 to 5 stay, so ton01 keeps four rows; with -skipstart row 5 alone goes.
    // With both options no row goes, but the file is still written: "256,0" comes back in the
    // format of channel_text, and the .cropquiet.old copy holds the old text.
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

// The tone limit lies between 7 and 8: word 7 with volume 255 is trimmed, word 8 with volume 1
// stays. In the noise case rows 1 and 2 sound, so the tone channel, silent throughout, is cut from
// four rows to the same two.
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
    // The third row has volume 99 but tone word 3, so it is silent too.
    const std::string silent = channel_text({{1, 0}, {0x200, 0}, {3, 99}});
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", silent}, {"tune_ton03.60hz", silent}};
    // Trimming from the start takes the three rows and leaves none for the end, hence 3 and 0;
    // with -skipstart the end takes them instead. In the last case the row count of 2 comes from
    // the longer channel, and the empty one is written with a {0, 0} row for the one row that is
    // left.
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
