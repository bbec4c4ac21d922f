// Show that bankpack refuses bad songs, bad options and outputs it must not write with a message and
// a non-zero exit code and leaves no file behind; that a bank it writes reports its size, passes
// bankinspect's table checks with a listing that adds up to the plain streams, sounds the same in
// logrender, cuebuild and the players in either back-reference form given the matching reader option,
// replaces an older bank, keeps a complete bank whose rename into place is refused under its fresh
// name, and serves as bankfit's compressor.
#include "sbf_pack.h"
#include "sbf_unpack.h"
#include "support/cli.h"
#include "support/psg_songs.h"
#include "tone_fit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using tamblo_test::cli_case;
using tamblo_test::psg_song_many_periods;
using tamblo_test::psg_song_musical;
using tamblo_test::psg_song_random;
using tamblo_test::psg_song_text;
using tamblo_test::run_cli_case;
using tamblo_test::run_tool;
using tamblo_test::temp_dir;

namespace {

// Banner that every exact-output check below puts first, because bankpack prints it on errors and
// under -q as well.
const std::string BANNER = "Tamblo2 Bank Compressor - v20261224\n\n";
const std::string LINE = "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x10004,0x3\n";

// A PSG file of `rows` rows over `tones` distinct periods on tone 1 (and one each on tones 2 and 3).
std::string tones_file(int rows, int tones)
{
    std::string text;
    // A formatted row is 48 characters with its newline, so 96 bytes leave room for the
    // terminator.
    char line[96];
    for (int r = 0; r < rows; ++r) {
        // The period cycles from 1 to `tones`, so `rows` must be at least `tones` for all of them
        // to appear. With `tones` below 512 none of them meets 0x200 or 0x300, and the file holds
        // `tones` + 2 distinct periods: 255 gives 257, one more than a bank's table takes.
        std::snprintf(line, sizeof line, "0x%05X,0x0,0x00200,0x1,0x00300,0x2,0x10004,0x3\n", 1 + r % tones);
        text += line;
    }
    return text;
}

// The size the bank's line reports.
int reported_size(const std::string &out)
{
    const size_t at = out.find("compressed to ");
    // Skips the 14 characters of "compressed to "; atoi then stops at the space before "bytes".
    // The -1 for a missing line can never equal a file size, so a comparison with the real size
    // fails instead of passing by accident.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 14);
}

}  // namespace

// Each row is one bankpack run that must fail. The rows give only the command, the input files and
// the message; the loop at the end adds the shared expectation about which files may exist
// afterwards.
TEST(bankpack, usage_options_and_bad_input_leave_no_bank)
{
    // A fixed seed, so the generator feeds the oversized song the same numbers on each run.
    std::mt19937 rng(5);
    const std::string usage = BANNER +
        "bankpack [-sn|-ay] [-absolute|-relative] [-fit] [-loop] [-q] <song1.psg> [<song2.psg> ...] <output.sbf>\n"
        " -sn - the songs are SN PSG files, as target76489 writes them (default)\n"
        " -ay - the songs are AY PSG files, as target8910 writes them\n"
        " -relative - back-references count from their own field, as the players and bankinspect read them (default)\n"
        " -absolute - back-references hold bank positions, as logrender and cuebuild read them\n"
        " -fit - merge the nearest tone periods until the songs' periods fit the bank's table of 256\n"
        " -loop - a looping song (a loop file beside its PSG file) becomes two songs, its intro and its body\n"
        " -q - quiet: only errors, the output's name and the size line\n";
    // A name mapped to nullopt must not exist after the run, while a name mapped to text must
    // exist with that content.
    const std::map<std::string, std::optional<std::string>> no_bank = {{"out.sbf", std::nullopt}};
    // `out` is the whole expected output, `out_has` only pieces of it. Exit code 255 goes with an
    // unknown option and with too few names left after the options; the other refusals give 1. The
    // codes in the messages are Linux errno values: 2 no such file, 21 is a directory, 27 file too
    // large, the last forced by a 16-byte file size limit. In the row of 257 periods a.psg adds
    // none of its own: its 1 to 200 lie within b.psg's 1 to 255, and both share 0x200 and 0x300.
    std::vector<cli_case> rows = {
        {.name = "no arguments", .exit_code = 1, .out = usage},
        {.name = "one argument", .args = {"a.psg"}, .exit_code = 1, .out = usage},
        {.name = "unknown option", .args = {"-x", "a.psg", "out.sbf"}, .files = {{"a.psg", LINE}}, .exit_code = 255,
         .out = BANNER + "Unrecognized option '-x'\n"},
        {.name = "both chips", .args = {"-sn", "-ay", "a.psg", "out.sbf"}, .files = {{"a.psg", LINE}}, .exit_code = 1,
         .out = BANNER + "Invalid to specify both -sn and -ay\n"},
        {.name = "both forms", .args = {"-relative", "-absolute", "a.psg", "out.sbf"}, .files = {{"a.psg", LINE}},
         .exit_code = 1, .out = BANNER + "Invalid to specify both -absolute and -relative\n"},
        {.name = "options leave one name", .args = {"-q", "-sn", "a.psg"}, .files = {{"a.psg", LINE}}, .exit_code = 255,
         .out = BANNER + "Not enough arguments.\n"},
        {.name = "missing song", .args = {"gone.psg", "out.sbf"}, .exit_code = 1,
         .out = BANNER + "Failed to open 'gone.psg', code 2\n"},
        {.name = "a folder as song", .args = {".", "out.sbf"}, .exit_code = 1,
         .out = BANNER + "Failed to open '.', code 21\n"},
        {.name = "a folder as output", .args = {"a.psg", "."}, .files = {{"a.psg", LINE}}, .exit_code = 1,
         .out = BANNER + "Can't open output file '.'\n"},
        {.name = "an output in a missing folder", .args = {"a.psg", "gone/out.sbf"}, .files = {{"a.psg", LINE}},
         .exit_code = 1, .out_has = {"Failed to open output file 'gone/out.sbf', err 2\n"}},
        {.name = "the output is an input", .args = {"a.psg", "a.psg"}, .files = {{"a.psg", LINE}}, .exit_code = 1,
         .out = BANNER + "The output 'a.psg' is also an input\n", .after = {{"a.psg", LINE}}},
        {.name = "empty song", .args = {"a.psg", "e.psg", "out.sbf"}, .files = {{"a.psg", LINE}, {"e.psg", ""}},
         .exit_code = 1, .out_has = {"'e.psg' has no rows\n"}},
        {.name = "junk line", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", LINE + "hello\n"}}, .exit_code = 1,
         .out_has = {"Error parsing line 2 of 'a.psg'\n"}},
        {.name = "empty line", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", LINE + "\n" + LINE}}, .exit_code = 1,
         .out_has = {"Error parsing line 2 of 'a.psg'\n"}},
        {.name = "too few columns", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", "1,2,3,4,5,6,7\n"}},
         .exit_code = 1, .out_has = {"Error parsing line 1 of 'a.psg'\n"}},
        {.name = "too many columns", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", "1,2,3,4,5,6,7,8,9\n"}},
         .exit_code = 1, .out_has = {"Line 1 of 'a.psg' has text after its eight columns\n"}},
        {.name = "junk after the last number", .args = {"a.psg", "out.sbf"},
         .files = {{"a.psg", "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x10004,0x3junk\n"}}, .exit_code = 1,
         .out_has = {"Line 1 of 'a.psg' has text after its eight columns\n"}},
        {.name = "SN period past 10 bits", .args = {"a.psg", "out.sbf"},
         .files = {{"a.psg", LINE + "0x00400,0x0,0x00200,0x1,0x00300,0x2,0x10004,0x3\n"}}, .exit_code = 1,
         .out_has = {"Line 2 of 'a.psg': tone value 0x400 is not a period from 0 to 1023\n"}},
        {.name = "huge tone value", .args = {"-ay", "a.psg", "out.sbf"},
         .files = {{"a.psg", "0x7FFFFFFF,0x0,0x00200,0x1,0x00300,0x2,0x00004,0xE\n"}}, .exit_code = 1,
         .out_has = {"Line 1 of 'a.psg': tone value 0x7FFFFFFF is not a period from 0 to 4095\n"}},
        {.name = "negative volume", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", "100,-1,200,1,300,2,4,3\n"}},
         .exit_code = 1, .out_has = {"Line 1 of 'a.psg': volume value 0xFFFFFFFF is not from 0 to 15\n"}},
        {.name = "volume past a nibble", .args = {"a.psg", "out.sbf"},
         .files = {{"a.psg", "0x00100,0x10,0x00200,0x1,0x00300,0x2,0x10004,0x3\n"}}, .exit_code = 1,
         .out_has = {"Line 1 of 'a.psg': volume value 0x10 is not from 0 to 15\n"}},
        {.name = "an AY noise period read as SN", .args = {"a.psg", "out.sbf"},
         .files = {{"a.psg", "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x0001F,0xE\n"}}, .exit_code = 1,
         .out_has = {"Line 1 of 'a.psg': noise value 0x1F is not from 0 to 7\n"}},
        {.name = "257 tone periods", .args = {"a.psg", "b.psg", "out.sbf"},
         .files = {{"a.psg", tones_file(200, 200)}, {"b.psg", tones_file(300, 255)}}, .exit_code = 1,
         .out_has = {"257 distinct tone periods over the songs, but a bank holds at most 256: merge the nearest with -fit, "
                     "or reduce them with notebudget\n"}},
        {.name = "a bank past 64 KB", .args = {"-ay", "a.psg", "out.sbf"},
         .files = {{"a.psg", psg_song_text(psg_song_random(rng, psg_chip::ay, 24000, 250))}}, .exit_code = 1,
         .out_has = {"The bank does not fit in 65536 bytes\n"}},
        {.name = "a write that fails", .args = {"a.psg", "out.sbf"}, .files = {{"a.psg", LINE}}, .exit_code = 1,
         .out_has = {"Failed to write output file 'out.sbf', err 27\n"}, .file_size_limit = 16},
    };
    // Taken by non-const reference because each row's expected files are completed here before it
    // runs.
    for (cli_case &row : rows) {
        // Inputs must survive a refused run unchanged. emplace leaves an entry the row has already
        // set, so a row's own expectation wins.
        for (const auto &[name, text] : row.files)
            row.after.emplace(name, text);
        row.after.insert(no_bank.begin(), no_bank.end());
        // Nothing beyond the listed files may remain, which also catches a half-written bank left
        // under a temporary name.
        row.only_files = true;
        run_cli_case("bankpack", row);
    }
}

// Packs two songs, then rebuilds the plain streams with the packer's own functions and holds
// bankinspect's listing against them, byte by byte and in total.
TEST(bankpack, a_bank_reports_its_size_and_its_listing_adds_up)
{
    std::mt19937 rng(9);
    // Both songs draw from one generator. A braced list is evaluated left to right, so the draws
    // come in a fixed order and the songs do not depend on the compiler.
    const std::vector<std::vector<psg_row>> songs = {psg_song_musical(rng, psg_chip::sn, 12),
                                                     psg_song_random(rng, psg_chip::sn, 300, 20)};
    // The periods come from both songs together because one table serves the whole bank. Streams
    // built from one song's periods alone could number the tones differently and would not match
    // the listing.
    const auto periods = sbf_pack_periods(songs);
    for (const char *form : {"-relative", "-absolute"}) {
        SCOPED_TRACE(form);
        temp_dir dir;
        dir.write("a.psg", psg_song_text(songs[0]));
        dir.write("b.psg", psg_song_text(songs[1]));
        const auto r = run_tool("bankpack", {"-q", form, "a.psg", "b.psg", "out.sbf"}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string bank = dir.read("out.sbf").value_or("");
        // The whole output is compared, so this also shows that -q leaves just the output's name
        // and the size line after the banner.
        EXPECT_EQ(r.out, BANNER + "Writing: out.sbf\n2 song(s) compressed to " + std::to_string(bank.size()) + " bytes\n");
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.psg", "b.psg", "out.sbf"}));

        // Every stream lists as commands that stand for its plain bytes and its end marker.
        long long stored = 0;
        // bankinspect numbers the streams through the whole bank, nine to a song: index 13 is
        // stream 4 of song 1.
        for (int index = 0; index < 2 * SBF_STREAMS_PER_SONG; ++index) {
            const auto song = sbf_pack_song_streams(songs[static_cast<size_t>(index / 9)], periods, psg_chip::sn);
            const std::vector<uint8_t> &plain = *song[static_cast<size_t>(index % 9)];
            std::vector<std::string> args = {"out.sbf", std::to_string(index)};
            // bankinspect takes back-references as relative unless told otherwise, so only the
            // absolute bank needs the option.
            if (std::string(form) == "-absolute")
                args.push_back("-absolute");
            const auto listing = run_tool("bankinspect", args, dir.path());
            ASSERT_EQ(listing.exit_code, 0) << listing.out;
            std::istringstream lines(listing.out);
            std::string line;
            // Position in the plain stream reached by the commands listed so far.
            size_t at = 0;
            while (std::getline(lines, line)) {
                // Command lines start with a hexadecimal position; headings and other text are
                // passed over.
                if (line.size() < 9 || line.compare(0, 2, "0x") != 0)
                    continue;
                const int n = std::atoi(line.c_str() + 17);
                // The end marker is not among the plain bytes, so the walk stops before anything
                // is added for it.
                if (line.find("--END--") != std::string::npos)
                    break;
                // Skips the 7 characters of "bytes: " and reads hexadecimal values until the text
                // runs out or no longer parses.
                std::istringstream shown(line.substr(line.find("bytes: ") + 7));
                unsigned byte;
                for (size_t k = 0; shown >> std::hex >> byte; ++k) {
                    // The bound is asserted before the byte is read, so a listing that runs too
                    // long fails here instead of reading past the end of `plain`.
                    ASSERT_LT(at + k, plain.size()) << "stream " << index << ": " << line;
                    ASSERT_EQ(byte, plain[at + k]) << "stream " << index << ": " << line;
                }
                // Advances by the count the line prints, not by the number of bytes compared, so
                // the final total checks those counts too.
                at += static_cast<size_t>(n);
            }
            EXPECT_EQ(at, plain.size()) << "stream " << index;
            const auto from = listing.out.find("Stream size ");
            ASSERT_NE(from, std::string::npos);
            // Both start at 0 so that a line sscanf cannot read fails the next check, where the
            // expected value is at least 4.
            int data = 0, size = 0;
            std::sscanf(listing.out.c_str() + from, "Stream size %d -> %d", &data, &size);
            // The listed plain size is 4 more than the stream's own bytes: a stream of 100 bytes
            // must show 104.
            EXPECT_EQ(data, static_cast<int>(plain.size()) + 4) << "stream " << index;
            stored += size;
        }

        // The streams fill the bank between its header and its song table.
        EXPECT_EQ(stored, ((static_cast<uint8_t>(bank[0]) << 8) | static_cast<uint8_t>(bank[1])) - 4);
    }
}

// Packs the same songs in both forms and requires each reader to produce identical files from the
// two banks. No expected sound is stored; the two forms check each other.
TEST(bankpack, every_reader_hears_the_bank_in_its_form)
{
    std::mt19937 rng(11);
    for (const char *chip : {"-sn", "-ay"}) {
        SCOPED_TRACE(chip);
        const psg_chip c = std::string(chip) == "-sn" ? psg_chip::sn : psg_chip::ay;
        temp_dir dir;
        dir.write("a.psg", psg_song_text(psg_song_musical(rng, c, 8)));
        dir.write("b.psg", psg_song_text(psg_song_musical(rng, c, 8)));
        ASSERT_EQ(run_tool("bankpack", {chip, "a.psg", "b.psg", "rel.sbf"}, dir.path()).exit_code, 0);
        ASSERT_EQ(run_tool("bankpack", {chip, "-absolute", "a.psg", "b.psg", "abs.sbf"}, dir.path()).exit_code, 0);
        // Song 1 is the second in the bank, so its streams lie further in. logrender and cuebuild
        // read absolute banks by default and need -relative for the other form.
        ASSERT_EQ(run_tool("logrender", {chip, "-sbfsong", "1", "abs.sbf", "abs.vgm"}, dir.path()).exit_code, 0);
        ASSERT_EQ(run_tool("logrender", {chip, "-relative", "-sbfsong", "1", "rel.sbf", "rel.vgm"}, dir.path()).exit_code, 0);
        EXPECT_EQ(dir.read("abs.vgm"), dir.read("rel.vgm"));
        if (c == psg_chip::sn) {
            ASSERT_EQ(run_tool("cuebuild", {"-sbfsong", "1", "abs.sbf", "abs.bin"}, dir.path()).exit_code, 0);
            ASSERT_EQ(run_tool("cuebuild", {"-relative", "-sbfsong", "1", "rel.sbf", "rel.bin"}, dir.path()).exit_code, 0);
            // Rules out two outputs that agree only because both are missing or nearly empty.
            EXPECT_GT(dir.read("rel.bin").value_or("").size(), 100u);
            EXPECT_EQ(dir.read("abs.bin"), dir.read("rel.bin"));
        }

        // The players play the first song of either bank alike, given the matching form.
        const std::string player = c == psg_chip::sn ? "previewti" : "previewgi";
        ASSERT_EQ(run_tool(player, {"-wav", "rel.wav", "rel.sbf"}, dir.path()).exit_code, 0);
        ASSERT_EQ(run_tool(player, {"-wav", "abs.wav", "-absolute", "abs.sbf"}, dir.path()).exit_code, 0);
        // A plain WAV header takes 44 bytes, so a size above 1000 means that samples were written.
        EXPECT_GT(dir.read("rel.wav").value_or("").size(), 1000u);
        EXPECT_EQ(dir.read("rel.wav"), dir.read("abs.wav"));

        // Read in the other form, the relative bank does not give the same song.
        const auto wrong = run_tool("logrender", {chip, "-sbfsong", "1", "rel.sbf", "wrong.vgm"}, dir.path());
        EXPECT_NE(dir.read("wrong.vgm"), dir.read("abs.vgm")) << wrong.out;
    }
}

TEST(bankpack, replaces_an_older_bank_and_serves_bankfit)
{
    temp_dir dir;
    dir.write("a.psg", LINE);
    dir.write("b.psg", LINE + LINE);
    // The old content is not a bank at all, so matching the reported size with the file below
    // shows that it was replaced.
    dir.write("out.sbf", "an older bank");
    const auto first = run_tool("bankpack", {"a.psg", "out.sbf"}, dir.path());
    ASSERT_EQ(first.exit_code, 0) << first.out;
    EXPECT_EQ(reported_size(first.out), static_cast<int>(dir.read("out.sbf").value_or("").size()));
    // Neither the temporary name nor a moved-aside copy of the older file may be left over.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.psg", "b.psg", "out.sbf"}));

    // The first -q is for bankfit itself; the one after -args is handed on to the packer, as the
    // command line expected below shows.
    const auto fit = run_tool("bankfit", {"-q", "-packer", tamblo_test::tool_path("bankpack"), "-args", "-q", "a.psg",
                                          "b.psg"},
                              dir.path());
    ASSERT_EQ(fit.exit_code, 0) << fit.out;
    // Packing the same two songs directly gives the size bankfit should report. If this run
    // failed, reported_size would give -1 and the search below would not match.
    const auto both = run_tool("bankpack", {"a.psg", "b.psg", "both.sbf"}, dir.path());
    const std::string size = std::to_string(reported_size(both.out));
    EXPECT_NE(fit.out.find("Placed b.psg...\n* Search finished. 1 commandlines found.\n@rem Output size: " + size +
                           " bytes\n" + tamblo_test::tool_path("bankpack") + " -q a.psg b.psg OutFile00.sbf\n"),
              std::string::npos)
        << fit.out;
}

// A bank is written under a fresh name beside the output and renamed into place; when that rename
// is refused the complete bank stays under the fresh name, the message names it, and an older bank
// stays under the output's name as it was.
TEST(bankpack, a_bank_that_cannot_take_the_output_name_is_kept)
{
    // A normal run in its own folder supplies the exact bytes that the kept bank must have in the
    // refused runs.
    temp_dir clean;
    clean.write("a.psg", LINE);
    ASSERT_EQ(run_tool("bankpack", {"-q", "a.psg", "out.sbf"}, clean.path()).exit_code, 0);
    const std::string bank = clean.read("out.sbf").value_or("");
    // Code 13 is EACCES, permission denied. The kept name is the output's name with .tmp0 added.
    const std::string refused = "Writing: out.sbf\nError renaming 'out.sbf.tmp0' to 'out.sbf', code 13\n"
                                "The bank is kept as 'out.sbf.tmp0'\n";

    // The first rename is the bank's own; with an older bank it is the second, after the older bank
    // moved aside, which then comes back.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older bank" : "a new bank");
        std::map<std::string, std::string> files = {{"a.psg", LINE}};
        std::map<std::string, std::optional<std::string>> after = {{"a.psg", LINE}, {"out.sbf.tmp0", bank}};
        if (older)
            files["out.sbf"] = "an older bank";
        // The explicit optional gives both branches of the conditional a common type. Without an
        // older bank, nullopt demands that the output's name stays unused.
        after["out.sbf"] = older ? std::optional<std::string>("an older bank") : std::nullopt;
        // The fault setting makes the rename with that number fail. With an older bank,
        // `only_files` also proves that its moved-aside copy went back and was not left under a
        // third name.
        run_cli_case("bankpack", {.args = {"-q", "a.psg", "out.sbf"}, .files = files, .exit_code = 1,
                                  .out = BANNER + refused, .after = after, .only_files = true,
                                  .fault = older ? "rename=2" : "rename=1"});
    }
}

namespace {

// A PSG file whose tone 1 plays periods 1 to 254 a row each, then each (period, rows) of `more`;
// tones 2 and 3 hold period 1. Periods 1 to 254 lie 6.8 cents or more apart.
std::string periods_file(const std::vector<std::pair<int, int>> &more)
{
    std::vector<int> tones;
    // 254 periods leave exactly two free places in a table of 256, so each distinct period in
    // `more` beyond the second forces one merge.
    for (int p = 1; p <= 254; ++p)
        tones.push_back(p);
    // Each pair adds its period once per row: {4000, 3} gives three rows and makes 4000 count as
    // used three times.
    for (const auto &[p, n] : more)
        tones.insert(tones.end(), static_cast<size_t>(n), p);
    std::string text;
    char line[96];
    for (int p : tones) {
        std::snprintf(line, sizeof line, "0x%05X,0x0,0x00001,0x1,0x00001,0x2,0x10004,0xE\n", p);
        text += line;
    }
    return text;
}

}  // namespace

// Counts worked out by hand: the nearest pair merges first, onto the more used of the two.
TEST(bankpack, fit_reports_the_rows_it_moved)
{
    struct fit_case {
        std::string name;
        const char *chip;
        std::vector<std::pair<int, int>> more;
        std::string line;
    };
    // In "one pair", 254 + 3 periods make 257, and 254 + 5 rows of three tones make 777 tone rows.
    // 4001 moves to 4000, a step of 0.433 cents. The figures are rounded up to a tenth, hence 0.5,
    // so no move exceeds the printed one. In "a chain" the largest move is taken from the file's
    // period to the final one: 4002 to 4000 is 0.865 cents, printed as 0.9, not the size of the
    // last single merge.
    const std::vector<fit_case> cases = {
        {"one pair", "-ay", {{3000, 1}, {4000, 3}, {4001, 1}},
         "257 distinct tone periods merged into 256: 1 of 777 tone rows moved, the largest move 0.5 cents (lossy)\n"},
        {"two pairs", "-ay", {{3000, 1}, {3002, 5}, {4000, 2}, {4001, 1}},
         "258 distinct tone periods merged into 256: 2 of 789 tone rows moved, the largest move 1.2 cents (lossy)\n"},
        // 4001 and 4002 are the nearest; the two then move onto the more used 4000.
        {"a chain", "-ay", {{3000, 1}, {4000, 5}, {4001, 1}, {4002, 1}},
         "258 distinct tone periods merged into 256: 2 of 786 tone rows moved, the largest move 0.9 cents (lossy)\n"},
        // 1001 is nearer 1002 than 1000, and moves there although 1000 is used more.
        {"SN, the nearer neighbour", "-sn", {{1000, 4}, {1001, 1}, {1002, 2}},
         "257 distinct tone periods merged into 256: 1 of 783 tone rows moved, the largest move 1.8 cents (lossy)\n"},
    };
    for (const fit_case &c : cases) {
        run_cli_case("bankpack", {.name = c.name, .args = {c.chip, "-fit", "a.psg", "out.sbf"},
                                  .files = {{"a.psg", periods_file(c.more)}}, .out_has = {c.line}});
    }

    // Songs that fit are packed as they are, and -q keeps the line to itself.
    temp_dir dir;
    // 254 periods and two more fill the table exactly, so -fit has nothing to merge and must give
    // the same bytes as a run without it.
    dir.write("a.psg", periods_file({{1000, 2}, {1001, 1}}));
    const auto plain = run_tool("bankpack", {"a.psg", "plain.sbf"}, dir.path());
    const auto fit = run_tool("bankpack", {"-fit", "a.psg", "fit.sbf"}, dir.path());
    ASSERT_EQ(fit.exit_code, 0) << fit.out;
    EXPECT_NE(fit.out.find("256 distinct tone periods\n"), std::string::npos) << fit.out;
    EXPECT_EQ(dir.read("fit.sbf"), dir.read("plain.sbf"));
    // One period more, 257 in all, so a merge does take place here and its report must still be
    // absent under -q.
    dir.write("b.psg", periods_file({{1000, 2}, {1001, 1}, {1002, 1}}));
    const auto quiet = run_tool("bankpack", {"-fit", "-q", "b.psg", "q.sbf"}, dir.path());
    EXPECT_EQ(quiet.out, BANNER + "Writing: q.sbf\n1 song(s) compressed to " +
                             std::to_string(dir.read("q.sbf").value_or("").size()) + " bytes\n");
}

// A song of 335 periods, as a real one has, and a second song beside it in the same bank: the rows
// unpacked from the bank hold only periods of its table of 256, each moved row within the largest
// move printed, as many moved as printed, and every volume and noise as in the files.
TEST(bankpack, fit_packs_a_song_of_335_periods)
{
    std::mt19937 rng(21);
    for (const psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
        SCOPED_TRACE(chip == psg_chip::sn ? "SN" : "AY");
        const std::vector<std::vector<psg_row>> songs = {psg_song_many_periods(rng, chip, 64, 335),
                                                         psg_song_musical(rng, chip, 8)};
        // Checks the test's own input first: the song must really have 335 periods for the later
        // counts to mean anything.
        ASSERT_EQ(sbf_pack_periods({songs[0]}).size(), 335u);
        temp_dir dir;
        dir.write("a.psg", psg_song_text(songs[0]));
        dir.write("b.psg", psg_song_text(songs[1]));
        const auto r = run_tool("bankpack", {chip == psg_chip::sn ? "-sn" : "-ay", "-fit", "-absolute", "a.psg", "b.psg",
                                             "out.sbf"},
                                dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        int before = 0, after = 0;
        long long moved = 0, total = 0;
        double largest = 0;
        const size_t at = r.out.find(" distinct tone periods merged");
        ASSERT_NE(at, std::string::npos) << r.out;
        // Steps back from the match to the start of its line, where the first number stands. If no
        // newline came before it, rfind gives npos, and adding 1 wraps to 0, the start of the
        // output.
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.rfind('\n', at) + 1,
                              "%d distinct tone periods merged into %d: %lld of %lld tone rows moved, the largest move "
                              "%lf cents",
                              &before, &after, &moved, &total, &largest),
                  5)
            << r.out;
        // At least 335 rather than exactly, because the second song may add periods of its own to
        // the shared table.
        EXPECT_GE(before, 335);
        EXPECT_EQ(after, SBF_TONES_MAX);
        // Each row counts three times, once per tone; the noise column is not a tone row.
        EXPECT_EQ(total, 3 * static_cast<long long>(songs[0].size() + songs[1].size()));

        const std::string text = dir.read("out.sbf").value_or("");
        const std::vector<uint8_t> bank(text.begin(), text.end());
        ASSERT_GT(bank.size(), 4u);
        // The word at offset 2 is the position of the tone table, which runs to the end of the
        // bank with two bytes per period: 512 bytes for 256 periods.
        const int tones_at = sbf_read16(bank.data(), 2);
        ASSERT_EQ(static_cast<int>(bank.size()) - tones_at, 2 * after);
        std::set<int32_t> table;
        // SN entries keep the low four bits in the first byte and the rest in the second: 0x03
        // 0x12 is 0x123. AY entries keep the low byte first and the top four bits second: 0xA1
        // 0x0F is 0xFA1.
        for (size_t i = static_cast<size_t>(tones_at); i + 1 < bank.size(); i += 2)
            table.insert(chip == psg_chip::sn ? (bank[i] & 0x0F) | (bank[i + 1] << 4)
                                              : ((bank[i + 1] & 0x0F) << 8) | bank[i]);
        // A set drops duplicates, so equal sizes show that no table place is spent on a repeated
        // period.
        ASSERT_EQ(static_cast<int>(table.size()), after);

        long long counted = 0;
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE("song " + std::to_string(n));
            const std::string name = (dir.path() / (n == 0 ? "a.psg" : "b.psg")).string();
            // The deleter closes the file on every way out, including an ASSERT that returns
            // early.
            std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(name.c_str(), "rb"), std::fclose);
            ASSERT_TRUE(f);
            channel_table want, got;
            // Captures what the readers print. No ASSERT may stand between this and the matching
            // GetCapturedStdout, since an early return would leave the capture open for later
            // tests.
            testing::internal::CaptureStdout();
            // The columns go in pairs starting at 0, 2, 4 and 6; the last pair is the noise and
            // its volume.
            for (int pair = 0; pair < 4; ++pair)
                psg_read_column(f.get(), 2 * pair, pair == 3, true, chip, want);
            const auto unpacked = sbf_unpack_bank(bank.data(), static_cast<int>(bank.size()), n, chip, got);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(unpacked.status, sbf_unpack_status::loaded);
            // The unpacked song has one row more than the file, so the comparison below runs over
            // the file's rows only.
            ASSERT_EQ(got.row_count, want.row_count + 1);
            for (int row = 0; row < want.row_count; ++row) {
                for (int s = 0; s < 3; ++s) {
                    const int32_t wt = channel_table_tone(want, s, row), gt = channel_table_tone(got, s, row);
                    ASSERT_TRUE(table.count(gt)) << "period " << gt << " of slot " << s << " at row " << row;
                    if (gt != wt) {
                        // Counts single tones, as the printed total does: a row whose three tones
                        // all moved adds 3.
                        ++counted;
                        // Holds without a tolerance only because the printed figure is rounded up;
                        // rounded to nearest, it could fall below the real largest move.
                        ASSERT_LE(tone_fit_cents(wt, gt), largest) << wt << " to " << gt << " at row " << row;
                    }
                }
                // For AY the noise is compared only in the bits of TONE_PERIOD_MASK; for SN the
                // mask of -1 keeps every bit.
                const int32_t mask = chip == psg_chip::ay ? TONE_PERIOD_MASK : -1;
                ASSERT_EQ(channel_table_tone(got, 3, row) & mask, channel_table_tone(want, 3, row) & mask) << row;
                for (int s = 0; s < 4; ++s)
                    ASSERT_EQ(channel_table_volume(got, s, row), channel_table_volume(want, s, row)) << row;
            }
        }
        EXPECT_EQ(counted, moved);
        EXPECT_GT(moved, 0);
    }
}

TEST(bankpack, loop_packs_a_looping_song_as_its_intro_and_its_body)
{
    // Six rows, the loop from row 2: the intro is rows 0 and 1, the body rows 2 to 5.
    std::string song, intro, body;
    char line[96];
    for (int r = 0; r < 6; ++r) {
        // Period and volume both change with the row, from 0x100 and 0 to 0x150 and 5, so a split
        // one row off or a lost row changes what is rendered.
        std::snprintf(line, sizeof line, "0x%05X,0x%X,0x00200,0x1,0x00300,0x2,0x10004,0x3\n", 0x100 + 16 * r, r);
        song += line;
        (r < 2 ? intro : body) += line;
    }
    // The number in the loop file is a row counted from 0. Of six rows, 0 to 5 are valid starts; 6
    // is the first one past the end and draws the message, yet the song is still packed.
    const cli_case cases[] = {
        {.name = "two songs in a row", .args = {"-loop", "s.psg", "out.sbf"}, .files = {{"s.psg", song}, {"s.psg.loop", "2\n"}},
         .out_has = {"Song 0: the intro of 's.psg', 2 rows; song 1: its body, 4 rows\n", "2 song(s) compressed to "}},
        {.name = "a loop from the first row has an intro of no rows", .args = {"-loop", "s.psg", "out.sbf"},
         .files = {{"s.psg", song}, {"s.psg.loop", "0\n"}},
         .out_has = {"Song 0: the intro of 's.psg', 0 rows; song 1: its body, 6 rows\n", "2 song(s) compressed to "}},
        {.name = "a song without a loop file stays one song", .args = {"-loop", "s.psg", "out.sbf"},
         .files = {{"s.psg", song}}, .out_has = {"1 song(s) compressed to "}, .out_lacks = {"intro"}},
        {.name = "without -loop the loop file is not read", .args = {"s.psg", "out.sbf"},
         .files = {{"s.psg", song}, {"s.psg.loop", "2\n"}}, .out_has = {"1 song(s) compressed to "}},
        {.name = "a loop row past the end leaves one song", .args = {"-loop", "s.psg", "out.sbf"},
         .files = {{"s.psg", song}, {"s.psg.loop", "6\n"}},
         .out_has = {"Loop row 6 lies past the end (6 rows) - the song no longer loops\n", "1 song(s) compressed to "}},
    };
    for (const cli_case &c : cases)
        run_cli_case("bankpack", c);

    // The two songs give the intro's rows and the body's, as banks of each alone do.
    temp_dir dir;
    dir.write("s.psg", song);
    dir.write("s.psg.loop", "2\n");
    dir.write("intro.psg", intro);
    dir.write("body.psg", body);
    // Packed as absolute because the logrender calls below give no -relative.
    ASSERT_EQ(run_tool("bankpack", {"-loop", "-absolute", "s.psg", "loop.sbf"}, dir.path()).exit_code, 0);
    for (const char *part : {"intro", "body"}) {
        SCOPED_TRACE(part);
        const std::string alone = std::string(part) + ".sbf";
        ASSERT_EQ(run_tool("bankpack", {"-absolute", std::string(part) + ".psg", alone}, dir.path()).exit_code, 0);
        // The intro is packed before the body, so it has the lower song number.
        const std::string number = std::string(part) == "intro" ? "0" : "1";
        ASSERT_EQ(run_tool("logrender", {"-sn", "-sbfsong", number, "loop.sbf", "from_loop.vgm"}, dir.path()).exit_code, 0);
        // Without -sbfsong, logrender renders the bank's only song. Equal files mean that the
        // split gave the same rows as packing each part by itself.
        ASSERT_EQ(run_tool("logrender", {"-sn", alone, "alone.vgm"}, dir.path()).exit_code, 0);
        EXPECT_EQ(dir.read("from_loop.vgm"), dir.read("alone.vgm"));
    }
}
