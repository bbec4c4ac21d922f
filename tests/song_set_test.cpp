// Show that a song set is found from any one channel name, loaded in set order with its row counts
// checked, and that the shared frame stops with its message and exit code before touching a file.
#include "song_set.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tamblo_test;

// One row of the parse table; prefix and rate are compared only when status is ok, so rows for
// refused names leave them out.
struct name_row {
    std::string name;
    song_name_status status;
    std::string prefix = "";
    int rate = 0;
};

// Each name goes through song_name_parse alone, and no file is created. The rows also pin the
// lenient cases: "tune_ton00.60" passes without its "hz", "tune_abc5.25hz" passes with another
// three-letter kind and a single digit, and a rate of -5 is handed back as it stands.
TEST(song_name_parse, finds_prefix_and_rate)
{
    // The two long names sit on either side of the length limit. With 1018 letters the first 1023
    // characters end in "_ton0", so no rate is left to find; with 1008 letters the whole name is
    // 1008 + 11 = 1019 characters and still fits.
    const std::vector<name_row> rows = {
        {"tune_ton00.60hz", song_name_status::ok, "tune_", 60},
        {"tune_noi02.60hz", song_name_status::ok, "tune_", 60},
        {"my_song_ton07.30hz", song_name_status::ok, "my_song_", 30},
        {"dir/x/tune_ton00.50hz", song_name_status::ok, "dir/x/tune_", 50},
        {"tune_ton00.60", song_name_status::ok, "tune_", 60},
        {"tune_abc5.25hz", song_name_status::ok, "tune_", 25},
        {"tune_ton00.-5hz", song_name_status::ok, "tune_", -5},
        {"tune", song_name_status::no_underscore},
        {"tune_tonXX.60hz", song_name_status::no_match},
        {"tune_ton00", song_name_status::no_match},
        {"tune_to", song_name_status::no_match},
        {"t%ne_ton00.60hz", song_name_status::illegal},
        // Only the first 1023 characters count: here the rate falls outside them.
        {std::string(1018, 'a') + "_ton00.60hz", song_name_status::no_match},
        {std::string(1008, 'a') + "_ton00.60hz", song_name_status::ok, std::string(1008, 'a') + "_", 60},
    };
    for (const auto &row : rows) {
        // Cut to 40 characters so that a failure in a row with a thousand-letter name stays
        // readable.
        SCOPED_TRACE(row.name.substr(0, 40));
        song_name got = song_name_parse(row.name);
        EXPECT_EQ(got.status, row.status);
        if (row.status == song_name_status::ok) {
            EXPECT_EQ(got.prefix, row.prefix);
            EXPECT_EQ(got.rate, row.rate);
        }
    }
}

// The prefix carries its folder and its closing underscore, so the function adds only the kind,
// the number padded to two digits and the rate: 3 at 60 gives "ton03.60hz".
TEST(song_channel_name, builds_kind_number_rate)
{
    EXPECT_EQ(song_channel_name("a/tune_", false, 3, 60), "a/tune_ton03.60hz");
    EXPECT_EQ(song_channel_name("tune_", true, 42, 25), "tune_noi42.25hz");
}

// Loads from a folder of channel files; each entry of `files` is a file name and its text.
static song_load_result load(const std::map<std::string, std::string> &files, song_load_options options = {})
{
    // The folder is removed when this function returns, so tests can look only at what the result
    // itself holds, not at the files.
    temp_dir dir;
    for (const auto &[name, text] : files)
        dir.write(name, text);
    // Set after the caller's options arrive, so a test can choose noise or channel_limit but
    // cannot turn the messages on.
    options.verbose = false;
    // Whatever the loader still prints is kept out of the test log. The capture has to be ended
    // before the next call, because googletest allows only one capture of a stream at a time.
    testing::internal::CaptureStdout();
    // Prefix and rate are fixed here, so only files named "tune_" at 60 can belong to the set;
    // tests use other prefixes and rates as decoys.
    song_load_result r = song_set_read((dir.path() / "tune_").string(), 60, options);
    testing::internal::GetCapturedStdout();
    return r;
}

// Text of n equal rows, for tests where only the count matters; n = 0 gives an empty file. A row
// is 16 bytes long, for example "0x00000100,0x0F" and its line end, which the write failure case
// below relies on.
static std::string rows_of(int n, int tone = 0x100, int volume = 15)
{
    return channel_text(std::vector<std::pair<int, int>>(static_cast<size_t>(n), {tone, volume}));
}

// The numbers have gaps and the files are listed out of order, so the search may neither stop at
// the first missing number nor keep the order it was given. The two decoys hold 5 rows instead of
// 3: if either were taken into the set, the load would end as inconsistent.
TEST(song_set_read, discovers_every_number_in_set_order)
{
    const std::string r3 = rows_of(3);
    song_load_result r = load({{"tune_noi01.60hz", r3},
                               {"tune_ton02.60hz", r3},
                               {"tune_noi00.60hz", r3},
                               {"tune_ton00.60hz", r3},
                               {"tune_ton99.60hz", r3},
                               {"tune_ton00.50hz", rows_of(5)},
                               {"other_ton01.60hz", rows_of(5)}});
    ASSERT_EQ(r.status, song_load_status::ok);
    // Reduced to (noise, number) pairs so that one comparison covers both the order and the
    // membership: tones by number first, then noises by number.
    std::vector<std::pair<bool, int>> order;
    for (const auto &ch : r.set.channels)
        order.push_back({ch.noise, ch.number});
    EXPECT_EQ(order, (std::vector<std::pair<bool, int>>{{false, 0}, {false, 2}, {false, 99}, {true, 0}, {true, 1}}));
    EXPECT_EQ(r.set.row_count, 3);

    // With noise switched off the noise file is passed over although it exists, leaving the one
    // tone channel.
    r = load({{"tune_ton00.60hz", r3}, {"tune_noi00.60hz", r3}}, {.noise = false});
    ASSERT_EQ(r.status, song_load_status::ok);
    EXPECT_EQ(r.set.channels.size(), 1u);
}

// On a mismatch, previous_rows is the count of the earlier channel in set order and rows that of
// the channel that broke the match, so the tests check which is which.
TEST(song_set_read, checks_row_counts_against_the_channel_before)
{
    song_load_result r = load({{"tune_ton00.60hz", rows_of(100)}, {"tune_ton01.60hz", rows_of(101)}});
    EXPECT_EQ(r.status, song_load_status::inconsistent);
    EXPECT_EQ(r.previous_rows, 100);
    EXPECT_EQ(r.rows, 101);

    // An empty channel after one with rows is a mismatch of 3 against 0; padding is only for empty
    // channels that come first.
    r = load({{"tune_ton00.60hz", rows_of(3)}, {"tune_noi00.60hz", ""}});
    EXPECT_EQ(r.status, song_load_status::inconsistent);
    EXPECT_EQ(r.previous_rows, 3);
    EXPECT_EQ(r.rows, 0);

    // Empty channels before the first with rows are padded with silent rows.
    r = load({{"tune_ton00.60hz", ""}, {"tune_ton01.60hz", ""}, {"tune_ton02.60hz", rows_of(2, 0x123, 9)}});
    // The assertion has to stop the test on failure, since the lines below index three channels.
    ASSERT_EQ(r.status, song_load_status::ok);
    EXPECT_EQ(r.set.row_count, 2);
    EXPECT_EQ(r.set.channels[0].rows.tone, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(r.set.channels[1].rows.volume, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(r.set.channels[2].rows.tone, (std::vector<int32_t>{0x123, 0x123}));

    // A line that does not parse ends that channel's rows, usually making the counts differ.
    r = load({{"tune_ton00.60hz", rows_of(3)}, {"tune_ton01.60hz", rows_of(1) + "junk\n" + rows_of(1)}});
    // The second file has a good row, a bad line and another good row. Only the row before the bad
    // line counts, so the loader compares 3 with 1, not with 2.
    EXPECT_EQ(r.status, song_load_status::inconsistent);
    EXPECT_EQ(r.rows, 1);
    // A blank line at the very end has no rows after it to lose, so the count stays 2 and the load
    // succeeds.
    r = load({{"tune_ton00.60hz", rows_of(2) + "\n"}});
    ASSERT_EQ(r.status, song_load_status::ok);
    EXPECT_EQ(r.set.row_count, 2);
}

// Walks the limit from both sides: 99 channels load by default, the same 99 fail once the limit is
// 98, and a hundredth fails by default.
TEST(song_set_read, limits_the_channel_count)
{
    std::map<std::string, std::string> files;
    // Values 0 to 49 become tones 00 to 49 and values 50 to 98 become noises 00 to 48, which makes
    // 99 different names.
    for (int i = 0; i < 99; ++i)
        files[song_channel_name("tune_", i >= 50, i % 50, 60)] = rows_of(1);
    EXPECT_EQ(load(files).status, song_load_status::ok);
    EXPECT_EQ(load(files, {.channel_limit = 98}).status, song_load_status::too_many);
    // Noise 99 is not among the names made by the loop, so this adds a file instead of replacing
    // one.
    files["tune_noi99.60hz"] = rows_of(1);
    EXPECT_EQ(load(files).status, song_load_status::too_many);
    EXPECT_EQ(load({}).status, song_load_status::none_found);
}

// Here song_set_read is called directly, because the load helper can only create files and this
// test needs a folder that bears a channel's name.
TEST(song_set_read, skips_a_folder_with_a_channel_name)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "tune_ton00.60hz");
    dir.write("tune_ton01.60hz", rows_of(2));
    song_load_result r = song_set_read((dir.path() / "tune_").string(), 60, {.verbose = false});
    ASSERT_EQ(r.status, song_load_status::ok);
    // The size is asserted before the first channel is read, so an empty set ends the test instead
    // of indexing past the end.
    ASSERT_EQ(r.set.channels.size(), 1u);
    EXPECT_EQ(r.set.channels[0].number, 1);

    // A set whose only name is a folder is no set, and the folder is left alone.
    std::filesystem::remove(dir.path() / "tune_ton01.60hz");
    // The bare file name works because run_tool changes into the given folder before starting the
    // program.
    run_result run = run_tool("cropquiet", {"tune_ton00.60hz"}, dir.path());
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_NE(run.out.find("No channels found!\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "tune_ton00.60hz"));
    // The listing includes folders as well as files, so this also shows that no renamed copy or
    // new output was left beside it.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"tune_ton00.60hz"});
}

// The frame as every song tool runs it, shown through cropquiet.
TEST(song_tool_frame, stops_with_message_and_code)
{
    // Exact outputs in the table start with this text, so a changed title or version in the
    // program must be changed here too.
    const std::string banner = "Tamblo2 Silence Trimming Tool - v20201008\n\n";
    const std::string r2 = rows_of(2);
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}};
    // The same contents as song, in the optional form that the after field takes. Together with
    // only_files it proves that a refused run neither changed, renamed nor added a file.
    const std::map<std::string, std::optional<std::string>> untouched = {{"tune_ton00.60hz", r2},
                                                                         {"tune_noi00.60hz", r2}};
    // Codes in the expected messages are Linux errno values: 17 is EEXIST, for a backup name
    // already taken, and 27 is EFBIG, for a write past the size limit. Two rows take 32 bytes, so
    // a limit of 20 makes the very first output fail, and the second channel must then never be
    // announced.
    const std::vector<cli_case> cases = {
        {.name = "usage", .args = {}, .exit_code = 1, .out_has = {banner + "cropquiet [-q] [-skipstart]"}},
        {.name = "unknown option", .args = {"-Q", "tune_ton00.60hz"}, .files = song, .exit_code = 255,
         .out = banner + "Unrecognized option '-Q'\n", .after = untouched, .only_files = true},
        {.name = "options use up the arguments", .args = {"-q", "-skipend"}, .exit_code = 255,
         .out = banner + "Not enough arguments for filename.\n"},
        {.name = "no underscore", .args = {"tune"}, .files = song, .exit_code = 255,
         .out = banner + "Please enter the full name of a single channel, not the prefix. We'll find the rest!\n",
         .after = untouched, .only_files = true},
        {.name = "no channel number", .args = {"tune_tonXX.60hz"}, .files = song, .exit_code = 255,
         .out = banner + "Failed to parse filename, can not find _ton00.60hz (or equivalent)\n", .after = untouched},
        {.name = "percent in prefix", .args = {"t%d_ton00.60hz"}, .exit_code = 255,
         .out = banner + "Illegal filename.\n"},
        {.name = "no channels", .args = {"tune_ton00.50hz"}, .files = song, .exit_code = 255,
         .out = banner + "No channels found!\n", .after = untouched},
        {.name = "mixed lengths", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", rows_of(100)}, {"tune_ton01.60hz", rows_of(101)}}, .exit_code = 255,
         .out = banner + "Inconsistent row length (100 vs 101) found. Please correct.\n",
         .after = {{"tune_ton00.60hz", rows_of(100)}, {"tune_ton01.60hz", rows_of(101)}}, .only_files = true},
        {.name = "named by a missing channel of the set", .args = {"tune_noi05.60hz"}, .files = song,
         .out = banner + "Opened channel 0: tune_ton00.60hz\nOpened channel 0: tune_noi00.60hz\n"
                         "Imported 2 rows...\n\n0 rows trimmed from start\n0 rows trimmed from end\n\n"
                         "Writing: tune_ton00.60hz\nWriting: tune_noi00.60hz\n** DONE **\n",
         .after = {{"tune_ton00.60hz.cropquiet.old", r2}, {"tune_noi00.60hz.cropquiet.old", r2}}},
        {.name = "quiet keeps the imported, writing and done lines", .args = {"-q", "tune_noi00.60hz"},
         .files = song,
         .out = banner + "Imported 2 rows...\nWriting: tune_ton00.60hz\nWriting: tune_noi00.60hz\n** DONE **\n"},
        {.name = "second run stops at the first rename", .args = {"tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}, {"tune_ton00.60hz.cropquiet.old", "old"},
                   {"tune_noi00.60hz.cropquiet.old", "old"}},
         .exit_code = 1,
         .out_has = {"Imported 2 rows...\nError renaming 'tune_ton00.60hz' to 'tune_ton00.60hz.cropquiet.old', "
                     "code 17\n"},
         .out_lacks = {"Writing"},
         .after = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}, {"tune_ton00.60hz.cropquiet.old", "old"},
                   {"tune_noi00.60hz.cropquiet.old", "old"}},
         .only_files = true},
        {.name = "a rename failing midway puts the channels before it back", .args = {"-q", "tune_ton00.60hz"},
         .files = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}, {"tune_noi00.60hz.cropquiet.old", "old"}},
         .exit_code = 1,
         .out_has = {"Error renaming 'tune_noi00.60hz' to 'tune_noi00.60hz.cropquiet.old', code 17\n"},
         .after = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}, {"tune_noi00.60hz.cropquiet.old", "old"}},
         .only_files = true},
        {.name = "a failed write stops the writing and puts the song back", .args = {"-q", "tune_ton00.60hz"},
         .files = song, .exit_code = 1,
         .out_has = {"Writing: tune_ton00.60hz\nFailed to write output file 'tune_ton00.60hz', err 27\n"},
         .out_lacks = {"tune_noi00.60hz\n", "DONE", "restore"},
         .after = {{"tune_ton00.60hz", r2}, {"tune_noi00.60hz", r2}},
         .only_files = true,
         .file_size_limit = 20},
    };
    // Every row gets its own folder, so rows do not depend on each other or on their order.
    for (const auto &c : cases)
        run_cli_case("cropquiet", c);
}

// The same limit seen from the program: it must give its message and leave the song as it was.
TEST(song_tool_frame, refuses_a_hundredth_channel)
{
    std::map<std::string, std::string> files;
    // One more than the 99 allowed: tones 00 to 49 and noises 00 to 49.
    for (int i = 0; i < 100; ++i)
        files[song_channel_name("tune_", i >= 50, i % 50, 60)] = rows_of(1);
    // Only the first and last channel are compared afterwards; only_files stays off because the
    // other 98 files are not listed.
    run_cli_case("cropquiet", {.name = "100 channels", .args = {"-q", "tune_ton00.60hz"}, .files = files,
                               .exit_code = 255, .out = "Tamblo2 Silence Trimming Tool - v20201008\n\nToo many channels!\n",
                               .after = {{"tune_ton00.60hz", rows_of(1)}, {"tune_noi49.60hz", rows_of(1)}}});
}
