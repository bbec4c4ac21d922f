// One command line for every program: a table declared once per program (banner, usage text,
// options with their one-line help, backup word, row cap) and one option scanner over it, which
// hands back an exit code instead of ending the program. The frames of the channel tools, the
// song tools, the chip preparation, the exporters, the VGM readers and the players are kinds of
// processing over this scanner; each says how its command line treats what the table does not know.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <vector>

// What a step gives to say the program goes on; any other value is the exit code it ends with.
inline constexpr int TOOL_GO_ON = INT_MIN;

// One option: a whole, case-sensitive word starting with "-".
struct tool_option {
    const char *name;
    // The value's name in the help line ("<n>"), for an option that takes the next argument.
    const char *value = nullptr;
    // One line for "--help"; only the options beyond the usage text need one, the usage explains
    // the others.
    const char *help = nullptr;
    // Takes the option as it is met, with its value (nullptr for an option without one). Gives
    // TOOL_GO_ON, or an exit code after printing why.
    std::function<int(const char *value)> take = nullptr;
    // When its value is missing: this text and code instead of the kind's rule.
    const char *missing = nullptr;
    int missing_code = 1;
};

// A program's table.
struct tool_table {
    const char *banner;                   // printed first, as it stands
    std::vector<const char *> usage = {}; // printed as it stands without arguments
    std::vector<tool_option> options = {};
    const char *backup_word = nullptr;    // the word of its backup names, for programs that keep one
    int row_cap = 0;                      // the rows a channel may hold, for programs that read channels
    // What "--version" prints after the banner, for a program whose version is not in its banner
    // (the players name theirs in their usage); nothing when null.
    const char *version_line = nullptr;
};

// How a kind of program treats its command line around the options.
struct tool_scan_rules {
    int min_arguments = 1;  // with fewer, the usage is printed and the program ends with usage_code
    int usage_code = 1;
    // Arguments at the end that are never taken as options (the files that must follow them).
    int positional_at_end = 1;
    // A word starting with "-" that the table does not know: skipped when unknown is null, else
    // printed through this pattern (which takes the word) and the program ends with unknown_code.
    const char *unknown = nullptr;
    int unknown_code = -1;
    // With unknown null: a word the table does not know ends the options instead of being skipped,
    // and is the first positional argument.
    bool unknown_ends = false;
    // An option whose value is missing: this pattern (taking the option's name) and missing_code.
    const char *missing_value = "Not enough arguments for %s\n";
    int missing_code = 1;
    // The options used every argument up: this text and out_of_arguments_code; null to allow it.
    const char *out_of_arguments = nullptr;
    int out_of_arguments_code = 1;
    // False for a program without options: every argument is positional, whatever it starts with.
    bool scans_options = true;
    // Arguments at the start that are never taken as options (the files the options follow).
    int positional_at_start = 0;
    // A word not starting with "-" ends the options, unless this is set: it is then passed over.
    bool words_among_options = false;
    // Arguments that must follow an option's value; with fewer, the value counts as missing.
    int after_value = 0;
    // With out_of_arguments: fewer arguments than this left after the options print it too.
    int least_after_options = 0;
};

// Where the options end, once the scan has gone on.
struct tool_scan {
    int code = TOOL_GO_ON;  // TOOL_GO_ON, or the exit code the program ends with
    int next = 1;           // the first argument after the options
};

// Prints the banner; answers "--help" (the usage, then each option beyond it, one line each) and
// "--version" (the banner alone, and the version line when there is one) given as the first argument, ending with 0; prints the usage when
// there are too few arguments; then takes the options that stand before the positional arguments.
tool_scan tool_scan_options(const tool_table &table, const tool_scan_rules &rules, int argc, char **argv);

// The lines "--help" prints after the usage: one per option with help, "  <name> <value>  <help>\n".
std::string tool_help_lines(const tool_table &table);
