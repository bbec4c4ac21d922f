// Show that bankfit grows each bank with the candidate that keeps it smallest (the later one on a tie),
// skips candidates without a size, fails seeds over the limit, aborts on runs that cannot start or a
// seed without a size, passes song names to the compressor untouched, prints the same with "-j" as
// without (also when the compressor crashes, hangs past "-timeout" or floods its output, leaving no
// process or scratch file behind), and fails when its output cannot be written. The compressor is a stand-in that reads
// sizes from the song files.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using tamblo_test::cli_case;
using tamblo_test::run_cli_case;
using tamblo_test::run_tool;
using tamblo_test::temp_dir;

namespace {

// Ends in an empty line, so the text a row adds after it starts on a line of its own. Error rows
// expect this and their message, without the line from `going`.
const std::string BANNER = "Tamblo2 'Best' Packing Tool - v20210704\n\n";

// Expected output up to the point where the search starts; `files` counts the names left after the
// options. A failing seed still counts, so the row with A, B, C and D under a limit of 1000
// expects 4.
std::string going(int files, int max_size)
{
    return BANNER + "Going to work with " + std::to_string(files) + " filenames, maximum output size of " +
           std::to_string(max_size) + " bytes\n";
}

std::string size(int n) { return "size " + std::to_string(n) + "\n"; }

// Puts the stand-in compressor first on PATH for every test here; `path_only` replaces PATH for a while.
class bankfit : public ::testing::Test {
protected:
    // The environment is inherited by child processes, so setting PATH once here reaches each
    // bankfit run and the compressor it looks up by name.
    static void SetUpTestSuite()
    {
        // getenv returns null when PATH is unset, and building a std::string from null is
        // undefined, hence the fallback to an empty string.
        const char *old = std::getenv("PATH");
        // The text is copied before setenv below, because changing the variable may invalidate the
        // pointer that getenv returned.
        saved_path = old ? old : "";
        setenv("PATH", (std::string(TAMBLO_FAKE_DIR) + ":" + saved_path).c_str(), 1);
    }
    static void TearDownTestSuite() { setenv("PATH", saved_path.c_str(), 1); }

    struct path_only {
        explicit path_only(const std::string &dir) : before(std::getenv("PATH")) { setenv("PATH", dir.c_str(), 1); }
        ~path_only() { setenv("PATH", before.c_str(), 1); }
        std::string before;
    };

    // Static because the suite's set-up and tear-down are static functions without a fixture
    // object; inline lets it be defined inside the class.
    static inline std::string saved_path;
};

}  // namespace

// Exit code 255 is how a status of -1 reads back, because a parent sees just the low eight bits.
// The two rows with 255 therefore differ from the ones that exit with 1.
TEST_F(bankfit, usage_and_option_errors)
{
    // Expected for fewer than two arguments. Two arguments get past this check even when both are
    // options: "-q -q" ends in "Not enough arguments." instead.
    const std::string usage =
        BANNER +
        "bankfit [-maxsize <n>] [-args \"<args for tamblo2>\"] filename1 filename2 [...]\n"
        "Tries all your songs and outputs a set of lists resulting in best packing\n"
        "(This is a good one for -deepdive, if you are going to walk away from it)\n"
        "-maxsize - pass in the maximum size in bytes, used to make it fit in bank switching (default 65536)\n"
        "-args - make sure the arguments for tamblo2 are in quotation marks! You usually need at least -sn\n"
        "-q - quiet verbose output\n"
        "Warning: test output file 'dummyxyzx.xxx' will be overwritten if it exists.\n";
    // These songs exist in the option rows, so a failure there comes from the option and not from
    // a file that cannot be opened.
    std::map<std::string, std::string> songs = {{"A", size(10)}, {"B", size(20)}};
    // An option with a value wants that value and at least two more words after it: "-maxsize 100
    // A" leaves one name and is refused. In the last row both gone1 and gone2 are missing, and
    // naming gone2 proves the order of the check.
    const std::vector<cli_case> rows = {
        {.name = "no arguments", .args = {}, .exit_code = 1, .out = usage},
        {.name = "one argument", .args = {"A"}, .files = songs, .exit_code = 1, .out = usage},
        {.name = "-q without a file", .args = {"-q", "-q"}, .exit_code = 255, .out = BANNER + "Not enough arguments.\n"},
        {.name = "-maxsize needs two more", .args = {"-maxsize", "100", "A"}, .files = songs, .exit_code = 1,
         .out = BANNER + "Not enough arguments for maxsize!\n"},
        {.name = "-args needs two more", .args = {"-q", "-args", "-sn", "A"}, .files = songs, .exit_code = 1,
         .out = BANNER + "Not enough arguments for args!\n"},
        {.name = "-packer needs two more", .args = {"-packer", "bankpack", "A"}, .files = songs, .exit_code = 1,
         .out = BANNER + "Not enough arguments for packer!\n"},
        {.name = "-j needs two more", .args = {"-j", "2", "A"}, .files = songs, .exit_code = 1,
         .out = BANNER + "Not enough arguments for j!\n"},
        {.name = "-j needs a count", .args = {"-j", "2x", "A", "B"}, .files = songs, .exit_code = 1,
         .out = BANNER + "Bad count for -j: '2x'\n"},
        {.name = "unknown option", .args = {"-sn", "A"}, .files = songs, .exit_code = 255,
         .out = BANNER + "Unrecognized option '-sn'\n"},
        {.name = "files are checked from the last", .args = {"A", "gone1", "B", "gone2"}, .files = songs, .exit_code = 1,
         .out = BANNER + "** FAILED TO OPEN FILE gone2\n", .after = {{"dummyxyzx.xxx", std::nullopt}}},
    };
    for (const auto &row : rows)
        run_cli_case("bankfit", row);
}

// Whole outputs are compared, so the order of runs is tested along with the result. The two spaces
// in "tamblo2  A" are the gap around an empty "-args"; with "-sn" the same command reads "tamblo2
// -sn A".
TEST_F(bankfit, search_places_the_smallest_and_reports_every_bank)
{
    // Second row traced: seed A is 20000, B makes 40000, C lowers that to 39000, D gives 50000 and
    // prints nothing, so C is placed. Next B gives 59000 while D gives 69000, over 65536, so B is
    // placed. D would then make 89000, so the bank closes and D seeds its own. In the tie row B
    // and C both give 15000 and both print "reduced", so an equal size replaces the best one. The
    // limit itself is allowed: 1000 fits in 1000.
    const std::vector<cli_case> rows = {
        {.name = "one song exactly at the limit",
         .args = {"-maxsize", "1000", "-q", "A"},
         .files = {{"A", size(1000)}},
         .out = going(1, 1000) + "* Search finished. 1 commandlines found.\n@rem Output size: 1000 bytes\n"
                                 "tamblo2  A OutFile00.sbf\n\n**DONE**\n",
         .after = {{"A", size(1000)}, {"dummyxyzx.xxx", "tamblo2\nA\ndummyxyzx.xxx\n"}},
         .only_files = true},
        {.name = "smallest pair first, then the rest against it",
         .args = {"-args", "-sn", "A", "B", "C", "D"},
         .files = {{"A", size(20000)}, {"B", size(20000)}, {"C", size(19000)}, {"D", size(30000)}},
         .out = going(4, 65536) +
                "Testing A (with 3 files left)...\n"
                ">> Execute tamblo2 -sn A dummyxyzx.xxx\n"
                ">> Execute tamblo2 -sn A B dummyxyzx.xxx\n"
                "File B reduced bestSize to 40000\n"
                ">> Execute tamblo2 -sn A C dummyxyzx.xxx\n"
                "File C reduced bestSize to 39000\n"
                ">> Execute tamblo2 -sn A D dummyxyzx.xxx\n"
                "Placed C...\n"
                ">> Execute tamblo2 -sn A C B dummyxyzx.xxx\n"
                "File B reduced bestSize to 59000\n"
                ">> Execute tamblo2 -sn A C D dummyxyzx.xxx\n"
                "Placed B...\n"
                ">> Execute tamblo2 -sn A C B D dummyxyzx.xxx\n"
                "Finished command string 'tamblo2 -sn A C B' with best size 59000 bytes\n"
                "Testing D (with 0 files left)...\n"
                ">> Execute tamblo2 -sn D dummyxyzx.xxx\n"
                "Finished command string 'tamblo2 -sn D' with best size 30000 bytes\n"
                "* Search finished. 2 commandlines found.\n"
                "@rem Output size: 59000 bytes\ntamblo2 -sn A C B OutFile00.sbf\n"
                "@rem Output size: 30000 bytes\ntamblo2 -sn D OutFile01.sbf\n\n**DONE**\n"},
        {.name = "quiet keeps only the placements and the result",
         .args = {"-q", "A", "B", "C", "D"},
         .files = {{"A", size(20000)}, {"B", size(20000)}, {"C", size(19000)}, {"D", size(30000)}},
         .out = going(4, 65536) +
                "Placed C...\nPlaced B...\n* Search finished. 2 commandlines found.\n"
                "@rem Output size: 59000 bytes\ntamblo2  A C B OutFile00.sbf\n"
                "@rem Output size: 30000 bytes\ntamblo2  D OutFile01.sbf\n\n**DONE**\n"},
        {.name = "a tie goes to the later song",
         .args = {"A", "B", "C"},
         .files = {{"A", size(10000)}, {"B", size(5000)}, {"C", size(5000)}},
         .out = going(3, 65536) +
                "Testing A (with 2 files left)...\n"
                ">> Execute tamblo2  A dummyxyzx.xxx\n"
                ">> Execute tamblo2  A B dummyxyzx.xxx\n"
                "File B reduced bestSize to 15000\n"
                ">> Execute tamblo2  A C dummyxyzx.xxx\n"
                "File C reduced bestSize to 15000\n"
                "Placed C...\n"
                ">> Execute tamblo2  A C B dummyxyzx.xxx\n"
                "File B reduced bestSize to 20000\n"
                "Placed B...\n"
                "Finished command string 'tamblo2  A C B' with best size 20000 bytes\n"
                "* Search finished. 1 commandlines found.\n"
                "@rem Output size: 20000 bytes\ntamblo2  A C B OutFile00.sbf\n\n**DONE**\n"},
        {.name = "a candidate without a size is skipped and seeds later",
         .args = {"A", "B", "C"},
         .files = {{"A", size(1000)}, {"B", size(100) + "alone-only\n"}, {"C", size(200)}},
         .out = going(3, 65536) +
                "Testing A (with 2 files left)...\n"
                ">> Execute tamblo2  A dummyxyzx.xxx\n"
                ">> Execute tamblo2  A B dummyxyzx.xxx\n"
                ">> Execute tamblo2  A C dummyxyzx.xxx\n"
                "File C reduced bestSize to 1200\n"
                "Placed C...\n"
                ">> Execute tamblo2  A C B dummyxyzx.xxx\n"
                "Finished command string 'tamblo2  A C' with best size 1200 bytes\n"
                "Testing B (with 0 files left)...\n"
                ">> Execute tamblo2  B dummyxyzx.xxx\n"
                "Finished command string 'tamblo2  B' with best size 100 bytes\n"
                "* Search finished. 2 commandlines found.\n"
                "@rem Output size: 1200 bytes\ntamblo2  A C OutFile00.sbf\n"
                "@rem Output size: 100 bytes\ntamblo2  B OutFile01.sbf\n\n**DONE**\n"},
        {.name = "a seed over the limit fails and gets no bank line",
         .args = {"-maxsize", "1000", "A", "B", "C", "D"},
         .files = {{"A", size(1200)}, {"B", size(500)}, {"C", size(400)}, {"D", size(300)}},
         .out = going(4, 1000) +
                "Testing A (with 3 files left)...\n"
                ">> Execute tamblo2  A dummyxyzx.xxx\n"
                "***** Can't match maxSize of 1000 bytes on just A (got 1200 bytes), failing this file.\n"
                "Testing B (with 2 files left)...\n"
                ">> Execute tamblo2  B dummyxyzx.xxx\n"
                ">> Execute tamblo2  B C dummyxyzx.xxx\n"
                "File C reduced bestSize to 900\n"
                ">> Execute tamblo2  B D dummyxyzx.xxx\n"
                "File D reduced bestSize to 800\n"
                "Placed D...\n"
                ">> Execute tamblo2  B D C dummyxyzx.xxx\n"
                "Finished command string 'tamblo2  B D' with best size 800 bytes\n"
                "Testing C (with 0 files left)...\n"
                ">> Execute tamblo2  C dummyxyzx.xxx\n"
                "Finished command string 'tamblo2  C' with best size 400 bytes\n"
                "* Search finished. 2 commandlines found.\n"
                "@rem Output size: 800 bytes\ntamblo2  B D OutFile00.sbf\n"
                "@rem Output size: 400 bytes\ntamblo2  C OutFile01.sbf\n"
                "** WARNING **\nFailed files:\n - A\n\n**DONE**\n"},
        {.name = "a size past the int range reads as the largest int",
         .args = {"-q", "A", "B"},
         .files = {{"A", "size 99999999999\n"}, {"B", size(10)}},
         .out = going(2, 65536) +
                "***** Can't match maxSize of 65536 bytes on just A (got 2147483647 bytes), failing this file.\n"
                "* Search finished. 1 commandlines found.\n@rem Output size: 10 bytes\ntamblo2  B OutFile00.sbf\n"
                "** WARNING **\nFailed files:\n - A\n\n**DONE**\n"},
        {.name = "1.5 MB of compressor output wraps once and still yields the size",
         .args = {"-q", "A"},
         .files = {{"A", size(1000) + "flood 1572864\n"}},
         .out = going(1, 65536) +
                "** Out of text buffer - preserving first 5k and wrapping the rest.\n"
                "* Search finished. 1 commandlines found.\n"
                "@rem Output size: 1000 bytes\ntamblo2  A OutFile00.sbf\n\n**DONE**\n"},
        {.name = "a seed without a size aborts with the compressor's text",
         .args = {"-q", "A", "B"},
         .files = {{"A", "silent\n"}, {"B", size(10)}},
         .exit_code = 1,
         .out = going(2, 65536) + "******\nPacking 1 songs\n\n***** Can't find compression result ON FIRST FILE - ABORTING.\n"},
    };
    for (const auto &row : rows)
        run_cli_case("bankfit", row);
}

// The printed command and the arguments the compressor receives are checked separately: the first
// keeps the text of "-args" with its two spaces, the second has "-sn" and "-deepdive" as two
// arguments and each song name as one.
TEST_F(bankfit, song_names_reach_the_compressor_untouched)
{
    // If a shell parsed these names, the `touch` commands would leave an extra file in the folder,
    // and `only_files` would make the row fail.
    const std::string a = "my song.psg", b = "b;touch pwned #.psg", c = "c $(touch pwned) `touch pwned` \"q\" 'r' *|>x.psg";
    // Sizes 100, 200 and 300 fix the order: b gives 300 against 400 for c, so b goes first and the
    // bank ends at 600. The last run holds all three songs, and its argument list is what remains
    // in dummyxyzx.xxx.
    cli_case row{
        .name = "spaces and shell characters",
        .args = {"-q", "-args", "-sn  -deepdive", a, b, c},
        .files = {{a, size(100)}, {b, size(200)}, {c, size(300)}},
        .out = going(3, 65536) + "Placed " + b + "...\nPlaced " + c + "...\n* Search finished. 1 commandlines found.\n"
               "@rem Output size: 600 bytes\ntamblo2 -sn  -deepdive " + a + " " + b + " " + c + " OutFile00.sbf\n\n**DONE**\n",
        .after = {{a, size(100)}, {b, size(200)}, {c, size(300)},
                  {"dummyxyzx.xxx", "tamblo2\n-sn\n-deepdive\n" + a + "\n" + b + "\n" + c + "\ndummyxyzx.xxx\n"}},
        .only_files = true,
    };
    run_cli_case("bankfit", row);
}

// The expected text is the same with and without "-j 8": a failed start is reported for the seed A
// alone, even when several workers could have tried.
TEST_F(bankfit, compressor_that_cannot_start_aborts)
{
    // An empty folder as the whole PATH leaves no tamblo2 to find; return code 2 in the expected
    // text is ENOENT, "no such file".
    temp_dir empty;
    path_only path(empty.path().string());
    // The empty string stands for a run without "-j" at all, not for "-j" with an empty count.
    for (const char *jobs : {"", "8"}) {
        cli_case row{
            .name = std::string("missing compressor, -j ") + jobs,
            .args = {"A", "B"},
            .files = {{"A", size(10)}, {"B", size(20)}},
            .exit_code = 1,
            .out = going(2, 65536) +
                   "Testing A (with 1 files left)...\n"
                   ">> Execute tamblo2  A dummyxyzx.xxx\n"
                   "Failed to create process using path tamblo2  A dummyxyzx.xxx, return code 2\n"
                   "******\ntamblo2  A dummyxyzx.xxx\n\n***** EXECUTE FAILED ON FIRST FILE - ABORTING.\n",
            .after = {{"A", size(10)}, {"B", size(20)}},
            .only_files = true,
        };
        // The option goes ahead of the song names, and "-j 8" still leaves the two names that must
        // follow it.
        if (*jobs)
            row.args.insert(row.args.begin(), {"-j", jobs});
        run_cli_case("bankfit", row);
    }
}

TEST_F(bankfit, candidate_that_cannot_start_aborts)
{
    // The seed's run removes the compressor, so the first candidate's run cannot start.
    temp_dir dir, bin;
    std::filesystem::copy_file(std::string(TAMBLO_FAKE_DIR) + "/tamblo2", bin.path() / "tamblo2");
    // PATH holds this folder alone. With the old folders behind it, the lookup could find another
    // tamblo2 after the copy is gone.
    path_only path(bin.path().string());
    // The size line lets the seed succeed, so the search goes on to B before the missing
    // compressor is noticed.
    dir.write("A", size(10) + "vanish\n");
    dir.write("B", size(20));
    dir.write("C", size(30));
    auto r = run_tool("bankfit", {"A", "B", "C"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    // The abort names the candidate, "ON B FILE", where a failing seed gives "ON FIRST FILE". C is
    // not reached, so no line for it may appear.
    EXPECT_EQ(r.out, going(3, 65536) +
                         "Testing A (with 2 files left)...\n"
                         ">> Execute tamblo2  A dummyxyzx.xxx\n"
                         ">> Execute tamblo2  A B dummyxyzx.xxx\n"
                         "Failed to create process using path tamblo2  A B dummyxyzx.xxx, return code 2\n"
                         "******\ntamblo2  A B dummyxyzx.xxx\n\n***** EXECUTE FAILED ON B FILE - ABORTING.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(bankfit, parallel_runs_print_exactly_what_one_at_a_time_prints)
{
    // Ties, a song over the limit, songs that only size alone, and pairs that pack better together.
    const std::vector<std::string> songs = {
        size(1500), size(900),  size(6000), size(900) + "with -600 s07\n", size(1200), size(300) + "alone-only\n",
        size(700),  size(700),  size(2500), size(400) + "alone-only\n",    size(1100), size(800),
    };
    // Runs of 10 ms keep several going at once, so that the pool also runs guessed next passes.
    std::vector<std::string> names, args = {"-maxsize", "5000", "-args", "-sn -delay 10"};
    // Kept apart from the folder so that each run can write the same songs into a fresh one.
    std::map<std::string, std::string> files;
    for (size_t k = 0; k < songs.size(); k++) {
        // Two digits keep index order and alphabetical order the same: s2 would sort after s10,
        // but s02 does not. The name must also match the "s07" written inside one of the songs
        // above.
        names.push_back("s" + std::string(k < 10 ? "0" : "") + std::to_string(k));
        files[names.back()] = songs[k];
    }
    // Names follow the options in index order, which decides the seeds and who wins a tie.
    args.insert(args.end(), names.begin(), names.end());

    // Runs bankfit once in a new folder, returns its output and replaces `left` with the files
    // found afterwards. The checks inside are EXPECT because ASSERT returns without a value, which
    // does not compile in a function that returns a string.
    auto run = [&](const std::vector<std::string> &jobs, std::vector<std::string> &left) {
        temp_dir dir;
        for (const auto &[name, content] : files)
            dir.write(name, content);
        // "-j" goes in front, as options have to precede the song names.
        std::vector<std::string> all = jobs;
        all.insert(all.end(), args.begin(), args.end());
        auto r = run_tool("bankfit", all, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        left = dir.files();
        return r.out;
    };
    // "dummyxyzx.xxx" comes first because it sorts before the names starting with "s"; the list is
    // compared without sorting it here.
    std::vector<std::string> left, expected_left = {"dummyxyzx.xxx"};
    expected_left.insert(expected_left.end(), names.begin(), names.end());
    // The run without "-j" is the reference for all the others.
    std::string expected = run({}, left);
    // Guards the songs themselves: equal outputs would prove little if these cases did not occur.
    // s02 is 6000, over the limit of 5000, so it fails as a seed.
    ASSERT_NE(expected.find("Failed files:\n - s02\n"), std::string::npos) << expected;
    // With seed s00 at 1500, s06 and s07 both give 2200, the smallest pair, and the later one must
    // win.
    ASSERT_NE(expected.find("Placed s07...\n"), std::string::npos) << expected;

    // Only the songs and the usual test output remain: the extra output files are gone.
    for (const char *jobs : {"1", "8", "0"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        // This call fills `left`, so it has to come before the comparison of the files.
        EXPECT_EQ(run({"-j", jobs}, left), expected);
        EXPECT_EQ(left, expected_left);
    }
}

// /dev/full accepts an open but fails writes with "no space left", which gives an output error
// without filling a disk.
TEST_F(bankfit, output_that_cannot_be_written_is_a_failure)
{
    temp_dir dir;
    // Both songs are valid and fit together, so the output is the one thing that can make this run
    // fail.
    dir.write("A", size(10));
    dir.write("B", size(20));
    std::string program = tamblo_test::tool_path("bankfit");
    // Forked by hand because standard output must be replaced before bankfit starts.
    pid_t pid = fork();
    if (pid == 0) {
        // Set-up errors leave with 126 and a failed exec with 127, so neither can pass for the
        // expected exit code 1. _exit is used because exit would flush output buffers copied from
        // the test process and run its exit handlers a second time.
        int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0 || chdir(dir.path().c_str()) != 0)
            _exit(126);
        // The list needs a null pointer at its end; the cast matters because a variadic call does
        // not convert a plain 0 or NULL to a pointer.
        execl(program.c_str(), program.c_str(), "-q", "A", "B", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit, so a death by signal has to be ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

namespace {

// Processes whose working folder is `dir`: a compressor run that outlived bankfit would be one.
std::vector<std::string> processes_in(const std::filesystem::path &dir)
{
    // Process ids as text, taken from the folder names in /proc, so a failed check shows which
    // processes are left.
    std::vector<std::string> found;
    // With an error code the iterator's constructor yields an empty range when /proc cannot be
    // opened, instead of throwing.
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/proc", ec)) {
        // Many entries in /proc are not processes, and a process can end or belong to another user
        // while the loop runs. Reading such a link fails, and the entry is passed over.
        std::error_code link_ec;
        auto cwd = std::filesystem::read_symlink(e.path() / "cwd", link_ec);
        // The kernel gives the resolved absolute path, so `dir` matches only when it is absolute
        // and free of symbolic links.
        if (!link_ec && cwd == dir)
            found.push_back(e.path().filename().string());
    }
    return found;
}

}  // namespace

TEST_F(bankfit, a_compressor_that_crashes_hangs_or_floods_gives_the_result_of_one_run_at_a_time)
{
    struct scenario {
        std::string name;
        // A map sorts by name, so the order of the songs on the command line is set separately
        // below.
        std::map<std::string, std::string> songs;
        std::vector<std::string> options = {};
        // Pieces that must appear in the output; the rest of the text is checked by comparing the
        // runs with each other.
        std::vector<std::string> out_has = {};
    };
    // First scenario traced: A seeds with 100, A with C crashes and has no size, A with B gives
    // 300, so B is placed. C then seeds a bank of its own at 50, since it misbehaves only when
    // shared. The last one floods 1024 * 1024 * 1024 bytes and must still yield 100 + 50 = 150.
    const std::vector<scenario> scenarios = {
        {"a run that crashes is a run without a size",
         {{"A", size(100)}, {"C", size(50) + "crash-shared\n"}, {"B", size(200)}},
         {},
         {"Placed B...\n", "tamblo2  A B OutFile00.sbf\n", "tamblo2  C OutFile01.sbf\n"}},
        {"a run past the time limit is stopped and counts as one without a size",
         {{"A", size(100)}, {"H", size(50) + "hang-shared\n"}, {"B", size(200)}},
         {"-timeout", "1"},
         {"** Stopped after 1 seconds: tamblo2  A H dummyxyzx.xxx\n", "tamblo2  A B OutFile00.sbf\n",
          "tamblo2  H OutFile01.sbf\n"}},
        {"a gigabyte of output is read through and wrapped",
         {{"A", size(100)}, {"F", size(50) + "flood 1073741824\n"}},
         {},
         {"** Out of text buffer - preserving first 5k and wrapping the rest.\n", "@rem Output size: 150 bytes\n"}},
    };
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        std::string expected;
        // The run without "-j" comes first because its output becomes `expected` for the other
        // two.
        for (const char *jobs : {"", "1", "4"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            temp_dir dir;
            std::vector<std::string> args = s.options, expected_left = {"dummyxyzx.xxx"};
            if (*jobs)
                args.insert(args.end(), {"-j", jobs});
            for (const auto &[name, content] : s.songs) {
                dir.write(name, content);
                expected_left.push_back(name);
            }
            // The troublesome song goes between A and B, so the search meets it before the
            // candidate that works and has to carry on past it.
            for (const char *name : {"A", "C", "H", "F", "B"})
                if (s.songs.count(name))
                    args.push_back(name);
            auto r = run_tool("bankfit", args, dir.path());
            EXPECT_EQ(r.exit_code, 0) << r.out;
            for (const auto &piece : s.out_has)
                EXPECT_NE(r.out.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << r.out.substr(0, 4000);
            // Empty only on the first pass, as a run prints at least its banner.
            if (expected.empty())
                expected = r.out;
            else
                EXPECT_EQ(r.out, expected);
            // The usual test output stays when the first worker's run got as far as writing it.
            std::vector<std::string> left = dir.files();
            if (std::find(left.begin(), left.end(), "dummyxyzx.xxx") == left.end())
                left.push_back("dummyxyzx.xxx");
            // Both lists need sorting: the output file's name was put at the front of one and
            // possibly at the end of the other, and capital letters sort before it.
            std::sort(left.begin(), left.end());
            std::sort(expected_left.begin(), expected_left.end());
            EXPECT_EQ(left, expected_left);
            // A leftover compressor would still have this folder as its working folder, which it
            // inherits from bankfit.
            EXPECT_EQ(processes_in(dir.path()), std::vector<std::string>{});
        }
    }
}

namespace {

// A compressor that starts a child of its own, writes its output file, says it is packing and
// never ends: the shape of a compressor run through a script that hangs.
const std::string hanging_script = "#!/bin/sh\n"
                                   "sleep 1000 &\n"
                                   "for last; do :; done\n"
                                   "echo trial > \"$last\"\n"
                                   "echo started >> started\n"
                                   "sleep 1000\n";

// Starts bankfit in `dir` with `args`; returns its pid (its output goes to the file "out").
pid_t start_bankfit(const temp_dir &dir, const std::vector<std::string> &args)
{
    // Built before the fork, so the child has just its own set-up calls and the exec left to do.
    const std::string program = tamblo_test::tool_path("bankfit");
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before the exec, so "out" exists by the time bankfit runs and the test can read
        // it afterwards.
        int out = open((dir.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || chdir(dir.path().c_str()) != 0)
            _exit(126);
        // execv wants pointers to non-const characters but does not change the text, so the casts
        // are sound. The strings belong to `program` and `args`, which live until the exec
        // replaces the process.
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The caller has to check for -1 from a failed fork and wait for the child.
    return pid;
}

}  // namespace

// A compressor that hangs with a child of its own is stopped with everything it started, whether
// by "-timeout" or by an interrupt or termination request to bankfit; an interrupted search removes
// the trial files it made and leaves every file that was there before it.
TEST_F(bankfit, stopped_runs_take_their_children_with_them_and_an_interrupt_cleans_up)
{
    {
        SCOPED_TRACE("-timeout");
        temp_dir dir;
        dir.write("hang.sh", hanging_script);
        // The script is started directly as ./hang.sh, which needs execute permission.
        std::filesystem::permissions(dir.path() / "hang.sh", std::filesystem::perms::owner_all);
        dir.write("A", size(10));
        // A is given twice because "-packer" wants two more words after its value. The stopped run
        // is the seed, which then has no size, so the search aborts with exit code 1 instead of
        // skipping it.
        auto r = run_tool("bankfit", {"-timeout", "1", "-packer", "./hang.sh", "A", "A"}, dir.path());
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("** Stopped after 1 seconds: ./hang.sh  A dummyxyzx.xxx\n"), std::string::npos) << r.out;
        // The script's `sleep` children inherit this folder too, so stopping the shell alone would
        // leave them in the list.
        EXPECT_EQ(processes_in(dir.path()), std::vector<std::string>{});
    }
    for (int sig : {SIGINT, SIGTERM}) {
        for (const char *jobs : {"", "2"}) {
            SCOPED_TRACE(std::string("signal ") + std::to_string(sig) + " -j " + jobs);
            temp_dir dir;
            dir.write("hang.sh", hanging_script);
            std::filesystem::permissions(dir.path() / "hang.sh", std::filesystem::perms::owner_all);
            dir.write("A", size(10));
            dir.write("B", size(20));
            // A file of a worker's output name that was there before is never removed.
            dir.write("dummyxyzx.x01", "mine\n");
            std::vector<std::string> args = {"-packer", "./hang.sh"};
            if (*jobs)
                args.insert(args.end(), {"-j", jobs});
            args.insert(args.end(), {"A", "B"});
            pid_t pid = start_bankfit(dir, args);
            // Must come before kill: with a pid of -1, kill would signal all processes the user
            // may signal.
            ASSERT_GT(pid, 0);
            // Waits up to 500 * 10 ms = 5 seconds. The script writes "started" after its trial
            // file, so once it can be read there is a running compressor to stop and a trial file
            // to remove.
            for (int wait = 0; wait < 500 && !dir.read("started"); ++wait)
                usleep(10000);
            ASSERT_TRUE(dir.read("started"));
            kill(pid, sig);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // A normal exit shows that bankfit handled the signal; without a handler the signal
            // itself would have ended it.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(dir.read("out")->find("** Interrupted by signal " + std::to_string(sig) +
                                            ": every compressor run stopped, no banks printed.\n"),
                      std::string::npos)
                << *dir.read("out");
            EXPECT_EQ(processes_in(dir.path()), std::vector<std::string>{});
            // The script did write a trial file, so its absence shows that the interrupted search
            // removed it.
            EXPECT_FALSE(dir.read("dummyxyzx.xxx"));
            // The content is compared, not just the presence, so overwriting the earlier file
            // would fail as well.
            EXPECT_EQ(dir.read("dummyxyzx.x01"), "mine\n");
            EXPECT_EQ(dir.read("A"), size(10));
        }
    }
}
