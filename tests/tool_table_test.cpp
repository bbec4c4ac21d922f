// Show that the one option scanner follows each kind of program's rules: "--help" and "--version"
// answered first, the usage on too few arguments, known options taken with their values in order,
// unknown ones skipped or refused, a missing value and arguments used up reported with their codes,
// and the positional arguments at the end never taken as options.
#include "common/cli/tool_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What one scan leaves behind, gathered so that a test can compare result, printed text and option
// calls separately.
struct scanned {
    tool_scan scan;
    std::string out;
    // One entry per call of an option's `take`, in call order, with the value after the name. An
    // option that was skipped or refused leaves no entry.
    std::vector<std::string> taken;
};

// `args` comes by value because argv needs writable characters, which point into these strings.
scanned scan(const tool_scan_rules &rules, std::vector<std::string> args)
{
    scanned s;
    // The callbacks hold `s` by reference, so it is declared first and outlives the table. Only -n
    // has a `.value` and so consumes the next argument; its 7 for "bad" stands for an option that
    // stops the scan with its own code. Only -deep has a `.help`, which adds a line to the --help
    // text.
    const tool_table table = {
        .banner = "Test Tool - v1\n\n",
        .usage = {"test [-q] [-n <x>] <file>\n"},
        .options = {{.name = "-q", .take = [&](const char *) { s.taken.push_back("-q"); return TOOL_GO_ON; }},
                    {.name = "-n", .value = "<x>", .take = [&](const char *v) {
                         s.taken.push_back(std::string("-n ") + v);
                         return std::string(v) == "bad" ? 7 : TOOL_GO_ON;
                     }},
                    {.name = "-deep", .help = "reads deeper", .take = [&](const char *) {
                         s.taken.push_back("-deep");
                         return TOOL_GO_ON;
                     }}},
    };
    // Takes the place of argv[0], so `next` counts from 1. It must go in before the pointers are
    // collected, since inserting moves the strings.
    args.insert(args.begin(), "test");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // Ends argv as main's is ended; argc is taken from `args` and does not count it.
    argv.push_back(nullptr);
    // Text still buffered from earlier would otherwise end up in the captured output.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    s.scan = tool_scan_options(table, rules, static_cast<int>(args.size()), argv.data());
    s.out = testing::internal::GetCapturedStdout();
    return s;
}

}  // namespace

// --help is the last argument here and is still answered, ahead of the rule that keeps the last
// argument positional. Asking for help or version gives 0, while too few arguments give 1 and a
// usage without the option help.
TEST(tool_table, help_version_and_usage)
{
    const tool_scan_rules rules;
    scanned help = scan(rules, {"--help"});
    EXPECT_EQ(help.scan.code, 0);
    EXPECT_EQ(help.out, "Test Tool - v1\n\ntest [-q] [-n <x>] <file>\n  -deep  reads deeper\n");
    scanned version = scan(rules, {"--version", "x"});
    EXPECT_EQ(version.scan.code, 0);
    EXPECT_EQ(version.out, "Test Tool - v1\n\n");
    scanned none = scan(rules, {});
    EXPECT_EQ(none.scan.code, 1);
    EXPECT_EQ(none.out, "Test Tool - v1\n\ntest [-q] [-n <x>] <file>\n");
}

TEST(tool_table, options_by_the_kind_of_program)
{
    struct row {
        const char *name;
        tool_scan_rules rules;
        std::vector<std::string> args;
        int code;
        // Index in argv of the first argument left to the program, compared only when the scan
        // goes on.
        int next;
        std::vector<std::string> taken;
        std::string out_tail = "";
    };
    // With nothing reserved at the end, a lone -q uses up all arguments and is reported with code
    // 1. The rules below without `out_of_arguments` let the scan end at argc and go on.
    const tool_scan_rules skipping{.positional_at_end = 0, .out_of_arguments = "out of arguments\n"};
    const tool_scan_rules refusing{.unknown = "Unrecognized option '%s'\n", .unknown_code = -1};
    const tool_scan_rules optionless{.min_arguments = 2, .unknown = "Unrecognized option '%s'\n", .scans_options = false};
    const tool_scan_rules after_files{.positional_at_end = 0, .positional_at_start = 2};
    const tool_scan_rules among_words{.positional_at_end = 0, .words_among_options = true};
    const tool_scan_rules two_after_value{.positional_at_end = 0, .after_value = 2};
    // The count is checked after the options have run: "-q f" leaves one argument of the two
    // needed, yet -q was already taken.
    const tool_scan_rules leave_two{.positional_at_end = 0, .out_of_arguments = "out of arguments\n",
                                    .least_after_options = 2};
    // `next` stays on the unknown option itself, so in "-q -x -q f" it is 2 and the second -q is
    // left to the program.
    const tool_scan_rules ending{.positional_at_end = 0, .unknown_ends = true};
    // In the first row "test" is 0 and the options fill 1 to 4, so `next` is 5. A final -n is
    // positional under `refusing`, which keeps the last argument back, but lacks its value under
    // `skipping`, which does not.
    const std::vector<row> rows = {
        {"options in order with a value", refusing, {"-q", "-n", "5", "-q", "f"}, TOOL_GO_ON, 5, {"-q", "-n 5", "-q"}},
        {"no options", refusing, {"f"}, TOOL_GO_ON, 1, {}},
        {"an unknown option is refused", refusing, {"-x", "f"}, -1, 1, {}, "Unrecognized option '-x'\n"},
        {"an unknown option is skipped", skipping, {"-x", "-q", "f"}, TOOL_GO_ON, 3, {"-q"}},
        {"an unknown option ends the options", ending, {"-q", "-x", "-q", "f"}, TOOL_GO_ON, 2, {"-q"}},
        {"the option's own code", refusing, {"-n", "bad", "f"}, 7, 2, {"-n bad"}},
        {"the last argument is never an option", refusing, {"-q", "-n"}, TOOL_GO_ON, 2, {"-q"}},
        {"a missing value", skipping, {"-n"}, 1, 1, {}, "Not enough arguments for -n\n"},
        {"options use every argument up", skipping, {"-q"}, 1, 1, {"-q"}, "out of arguments\n"},
        {"a program without options takes every word as an argument", optionless, {"-q", "-x", "f"}, TOOL_GO_ON, 1, {}},
        {"the leading arguments are never options", after_files, {"-q", "-n", "-q"}, TOOL_GO_ON, 4, {"-q"}},
        {"words among the options are passed over", among_words, {"f", "-q", "g", "-deep"}, TOOL_GO_ON, 5,
         {"-q", "-deep"}},
        {"a value needs arguments after it", two_after_value, {"-n", "5", "f"}, 1, 1, {},
         "Not enough arguments for -n\n"},
        {"a value with arguments after it", two_after_value, {"-n", "5", "f", "g"}, TOOL_GO_ON, 3, {"-n 5"}},
        {"options leave too few arguments", leave_two, {"-q", "f"}, 1, 2, {"-q"}, "out of arguments\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        scanned s = scan(r.rules, r.args);
        EXPECT_EQ(s.scan.code, r.code);
        if (r.code == TOOL_GO_ON) {
            EXPECT_EQ(s.scan.next, r.next);
        }
        // Checked for stopped scans too, since options before the stop have already had their
        // effect.
        EXPECT_EQ(s.taken, r.taken);
        EXPECT_EQ(s.out, "Test Tool - v1\n\n" + r.out_tail);
    }
}
