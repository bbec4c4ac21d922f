// Show that deadscan reports the notes of each channel as it loads it, renames and writes nothing,
// and stops at the first row-count error after the reports of the channels before it.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

using rows = std::vector<std::pair<int, int>>;

// Each expected output starts with this banner, with or without -q.
static const std::string head = "Tamblo2 Mute Channel Finding Tool - v20201006\n\n";

TEST(deadscan, reports_each_channel)
{
    // Notes: tone word above 7 and volume not 0, in noise channels too.
    const rows three_of_seven = {{8, 1}, {7, 255}, {0x100, 0}, {0x100, -2}, {0, 5}, {0x20010, 9}, {1, 0}};
    const rows one_of_seven = {{0x100, 5}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}};
    // Loud rows whose tone words stop at 7, the highest value that does not count, so the channel
    // must come out as having no data.
    const rows noise_low_tone = {{4, 15}, {7, 15}, {0, 15}, {1, 15}, {2, 15}, {3, 15}, {5, 15}};
    const rows all_notes = {{9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}};
    // The map sorts noi names before ton names, yet the expected reports put tone channels first,
    // so that order has to come from the program. Number 01 is left out of the tone channels to
    // show that a gap does not end the loading.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", channel_text(three_of_seven)},
                                                     {"tune_ton02.60hz", channel_text(one_of_seven)},
                                                     {"tune_noi00.60hz", channel_text(noise_low_tone)},
                                                     {"tune_noi01.60hz", channel_text(all_notes)}};
    // Percentages are cut, not rounded: 3 of 7 is 42.86 and prints 42. The three are tones 8,
    // 0x100 with volume -2, and 0x20010.
    const std::string reports[] = {"3 notes / 7 total (42 %)\n", "1 notes / 7 total (14 %)\n",
                                   "No data - can be deleted.\n", "7 notes / 7 total (100 %)\n"};
    const std::vector<cli_case> cases = {
        {.name = "verbose", .args = {"tune_noi01.60hz"}, .files = song,
         .out = head + "tune_ton00.60hz:" + reports[0] + "tune_ton02.60hz:" + reports[1] + "tune_noi00.60hz:" +
                reports[2] + "tune_noi01.60hz:" + reports[3] + "** DONE **\n"},
        {.name = "quiet", .args = {"-q", "tune_ton00.60hz"}, .files = song,
         .out = head + reports[0] + reports[1] + reports[2] + reports[3] + "** DONE **\n",
         .after = {song.begin(), song.end()}, .only_files = true},
        {.name = "percent below ten is padded", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(rows(19, {1, 0})) + channel_text({{0x100, 1}})}},
         .out = head + "1 notes / 20 total ( 5 %)\n** DONE **\n"},
        {.name = "empty leading channel", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", ""}, {"tune_ton01.60hz", channel_text(one_of_seven)}},
         .out = head + "No data - can be deleted.\n" + reports[1] + "** DONE **\n"},
        {.name = "stops at a row-count error", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", channel_text(one_of_seven)},
                   {"tune_ton01.60hz", channel_text(three_of_seven) + "junk\n"},
                   {"tune_ton02.60hz", channel_text(one_of_seven) + channel_text(one_of_seven)},
                   {"tune_ton03.60hz", channel_text(one_of_seven)}},
         .exit_code = 255,
         .out = head + reports[1] + "Failed to parse line 8 for channel 1\n" + reports[0] +
                "Inconsistent row length (7 vs 14) found. Please correct.\n"},
    };
    for (const auto &c : cases)
        run_cli_case("deadscan", c);
}

TEST(deadscan, stops_at_the_hundredth_channel_after_its_report)
{
    std::map<std::string, std::string> files;
    std::string out = head;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        // Gives ton00 to ton59 for i below 60, then noi00 to noi39, so both kinds count toward the
        // same limit.
        std::snprintf(name, sizeof name, "tune_%s%02d.60hz", i < 60 ? "ton" : "noi", i % 60);
        // One row each keeps the row counts equal, so the channel limit is the only error that can
        // stop the run.
        files[name] = channel_text({{0x100, 0}});
        out += "No data - can be deleted.\n";
    }
    run_cli_case("deadscan", {.name = "100 channels", .args = {"-q", "tune_ton00.60hz"}, .files = files,
                              .exit_code = 255, .out = out + "Too many channels!\n"});
}
