// Show that rumbler moves the loudest bass note of each row into a new periodic noise channel,
// mutes or keeps the others, and numbers the new channel above every channel of the song.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// Run the rumbler tool on songs given as file names and channel texts, and compare output, exit
// code and files. Expected channels are written by hand as pairs of tone word and volume: a row
// moved out of its channel becomes {1, 0}, and the new channel gets its tone word divided by 15
// plus flag bits. Song files are rewritten under their own names after the input has gone to a
// name ending in .rumbler.old. The last test calls run_tool in its own temp_dir, since it needs a
// directory in the place of a file.
static const std::string head = "Tamblo2 Bass to SN Noise conversion Tool - v20201006\n\n";

// These flags sit above the period in a noise tone word. Each moved note carries periodic; trigger
// is added only where a note starts or its period changes.
constexpr int periodic = 0x20000;
constexpr int trigger = 0x10000;

TEST(rumbler, moves_bass_into_noise)
{
    // 1100 / 15 = 73.3 gives 73; 1125 / 15 = 75; 1024 / 15 = 68.3 gives 68; 1023 is no bass,
    // nor is a bass tone at volume 0.
    const rows ton = {{1100, 200}, {1100, 190}, {1125, 180}, {1023, 170}, {1024, 160}, {2000, 0}, {1024, 9}};
    // Row 5, {2000, 0}, stays as it was: the only bass tone of its row is silent, so nothing is
    // moved and nothing is muted. 1024 is the lowest bass period, so row 4 moves and row 3 does
    // not.
    const rows moved = {{1, 0}, {1, 0}, {1, 0}, {1023, 170}, {1, 0}, {2000, 0}, {1, 0}};
    // Row 1 repeats period 73 and has no trigger, while row 2 changes to 75 and has one. A silent
    // row also breaks the note: row 6 is triggered again although the last sounding period was 68
    // too.
    const rows noise = {{periodic | trigger | 73, 200}, {periodic | 73, 190}, {periodic | trigger | 75, 180},
                        {1, 0}, {periodic | trigger | 68, 160}, {1, 0}, {periodic | trigger | 68, 9}};
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(ton)}};
    // The total of 14 is 7 rows times 2 channels, the new one included; rows 0, 1, 2, 4 and 6 are
    // the five moved.
    run_cli_case("rumbler",
                 {.name = "one bass line", .args = {"tune_ton00.60hz"}, .files = song,
                  .out = head + "Opened channel 0: tune_ton00.60hz\n\n5/14 notes moved (non-lossy)\n\n"
                                "Writing: tune_ton00.60hz\nWriting NEW: tune_noi01.60hz\n** DONE **\n",
                  .after = {{"tune_ton00.60hz", channel_text(moved)}, {"tune_noi01.60hz", channel_text(noise)},
                            {"tune_ton00.60hz.rumbler.old", channel_text(ton)}},
                  .only_files = true});
}

TEST(rumbler, picks_the_loudest_and_mutes_the_rest)
{
    // Row 0: 100 in ton00, 150 in ton01; row 1 swapped; row 2 equal volumes, the first wins;
    // row 3: a flagged noise tone word is bass too (its period spills above 12 bits), and the silent
    // bass tone of ton00 is muted with the rest.
    const rows ton0 = {{1500, 100}, {1500, 150}, {1200, 50}, {1300, 0}};
    const rows ton1 = {{1800, 150}, {1800, 100}, {1800, 50}, {1400, 10}};
    const rows noi0 = {{4, 5}, {4, 5}, {4, 5}, {periodic | 4, 20}};
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(ton0)},
                                                     {"tune_ton01.60hz", channel_text(ton1)},
                                                     {"tune_noi00.60hz", channel_text(noi0)}};
    // The tone periods give 1800 / 15 = 120, 1500 / 15 = 100 and 1200 / 15 = 80. In the last row
    // the whole noise word is divided, flag included: (0x20000 + 4) / 15 = 8738.4 gives 8738,
    // which still lies below the trigger bit, so adding the flags equals combining them with |.
    const rows added = {{periodic | trigger | 120, 150}, {periodic | 100 | trigger, 150},
                        {periodic | trigger | 80, 50}, {periodic + trigger + 8738, 20}};
    // The total of 16 is 4 rows times 4 channels. The four muted notes are row 0 of ton00 and rows
    // 1 to 3 of ton01; the silent {1300, 0} also becomes {1, 0} but is not counted. With -nomute
    // those four remain and the warning again leaves out the silent one, while the new channel is
    // the same in both cases.
    const std::vector<cli_case> cases = {
        {.name = "muted", .args = {"tune_ton00.60hz"}, .files = song,
         .out_has = {"\n\n4/16 notes moved (non-lossy)\n4/16 notes muted (lossy).\n\nWriting: tune_ton00.60hz\n"
                     "Writing: tune_ton01.60hz\nWriting: tune_noi00.60hz\nWriting NEW: tune_noi02.60hz\n"},
         .after = {{"tune_ton00.60hz", channel_text({{1, 0}, {1, 0}, {1, 0}, {1, 0}})},
                   {"tune_ton01.60hz", channel_text({{1, 0}, {1, 0}, {1, 0}, {1, 0}})},
                   {"tune_noi00.60hz", channel_text({{4, 5}, {4, 5}, {4, 5}, {1, 0}})},
                   {"tune_noi02.60hz", channel_text(added)}}},
        {.name = "kept", .args = {"-nomute", "tune_ton00.60hz"}, .files = song,
         .out_has = {"\n\n4/16 notes moved (non-lossy)\n"
                     "WARNING:: 4 bass notes remain - run again or process with another tool.\n\n"},
         .after = {{"tune_ton00.60hz", channel_text({{1500, 100}, {1, 0}, {1, 0}, {1300, 0}})},
                   {"tune_ton01.60hz", channel_text({{1, 0}, {1800, 100}, {1800, 50}, {1400, 10}})},
                   {"tune_noi02.60hz", channel_text(added)}}},
        {.name = "quiet", .args = {"-q", "tune_ton00.60hz"}, .files = song,
         .out = head + "Writing: tune_ton00.60hz\nWriting: tune_ton01.60hz\nWriting: tune_noi00.60hz\n"
                       "Writing NEW: tune_noi02.60hz\n** DONE **\n"},
    };
    for (const auto &c : cases)
        run_cli_case("rumbler", c);
}

TEST(rumbler, numbers_the_new_channel)
{
    // Both periods lie below 1024, so nothing moves, yet the new channel is still written, silent
    // and as long as the song.
    const std::string quiet = channel_text({{0x100, 5}, {0x200, 5}});
    const std::string silent_noise = channel_text({{1, 0}, {1, 0}});
    std::map<std::string, std::string> ninety_nine;
    for (int i = 0; i < 99; ++i)
        ninety_nine["tune_ton" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".60hz"] = quiet;
    // Dropping tones 97 and 98 and adding noise 05 makes 98 channels with 96 as the highest
    // number, so the new one is 97. The full set of 99 ends at 98 and would leave number 99 free:
    // it is refused for its count, not for its numbers.
    std::map<std::string, std::string> ninety_eight = ninety_nine;
    ninety_eight.erase("tune_ton97.60hz");
    ninety_eight.erase("tune_ton98.60hz");
    ninety_eight["tune_noi05.60hz"] = quiet;
    // Tone and noise share one numbering, and the new channel takes the highest number plus one:
    // tones up to 02 beside noise 00 give 03, and noise 07 gives 08. With 99 taken, the next
    // number would need three digits, so the run ends before it changes a file.
    const std::vector<cli_case> cases = {
        {.name = "above tone and noise numbers", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", quiet}, {"tune_ton01.60hz", quiet}, {"tune_ton02.60hz", quiet},
                   {"tune_noi00.60hz", quiet}},
         .out_has = {"Writing NEW: tune_noi03.60hz\n"},
         .after = {{"tune_noi03.60hz", silent_noise}, {"tune_ton02.60hz.rumbler.old", quiet}}},
        {.name = "a noise number counts", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", quiet}, {"tune_noi07.60hz", quiet}},
         .after = {{"tune_noi08.60hz", silent_noise}}},
        {.name = "channel 99 taken", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", quiet}, {"tune_noi99.60hz", quiet}}, .exit_code = 255,
         .out = head + "Highest channel index is too high, please make room at 99 or lower.\n",
         .after = {{"tune_ton00.60hz", quiet}, {"tune_noi99.60hz", quiet}}, .only_files = true},
        {.name = "98 channels load", .args = {"-q", "tune_ton00.60hz"}, .files = ninety_eight,
         .out_has = {"Writing NEW: tune_noi97.60hz\n"}},
        {.name = "99 channels are too many", .args = {"-q", "tune_ton00.60hz"}, .files = ninety_nine,
         .exit_code = 255, .out = head + "Too many channels!\n", .after = {{"tune_ton00.60hz", quiet}}},
        {.name = "an empty song", .args = {"-q", "tune_ton00.60hz"}, .files = {{"tune_ton00.60hz", ""}},
         .after = {{"tune_ton00.60hz", ""}, {"tune_noi01.60hz", ""}, {"tune_ton00.60hz.rumbler.old", ""}},
         .only_files = true},
    };
    for (const auto &c : cases)
        run_cli_case("rumbler", c);
}

TEST(rumbler, stops_when_the_new_channel_does_not_open)
{
    // A folder with the new channel's name is no channel of the song, and cannot be written.
    temp_dir dir;
    // 1100 is bass, so a finished run would turn this row into {1, 0}; finding the same text at
    // the end shows that the input was put back.
    const std::string ton = channel_text({{1100, 9}});
    dir.write("tune_ton00.60hz", ton);
    std::filesystem::create_directory(dir.path() / "tune_noi01.60hz");
    run_result r = run_tool("rumbler", {"-q", "tune_ton00.60hz"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    // The song's own channel is written before the new one is opened, so there is already a change
    // to undo when the opening fails.
    EXPECT_EQ(r.out, head + "Writing: tune_ton00.60hz\nFailed to open output file 'tune_noi01.60hz', err 21\n");
    EXPECT_EQ(*dir.read("tune_ton00.60hz"), ton);
    EXPECT_FALSE(dir.read("tune_ton00.60hz.rumbler.old"));
}
