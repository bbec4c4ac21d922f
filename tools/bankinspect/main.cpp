// bankinspect: lists the commands of one compressed stream of an SBF bank and sums up
// how well it was compressed, by kind of command.
#include "common/cli/tool_table.h"
#include "tool_main.h"
#include "sbf_inspect.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static sbf_ref_form form = SBF_REF_RELATIVE;

static const tool_table table = {
    .banner = "Tamblo2 Stream Analysis Tool - v20200718\n\n",
    .usage = {"bankinspect <name.sbf> <stream index (0-based)> [-old]\n",
              "Pass optional switch \"-old\" to analyze an old v1 stream\n",
              "Note that if you have multiple songs, you need to manually\n",
              "specify a higher stream index (9 streams per song for new)\n"},
    // "-old" counts only as the third argument, which the listing reads itself.
    .options = {{.name = "-old"},
                {.name = "-absolute",
                 .help = "after the index: reads back-references as bank positions, as bankpack -absolute writes them",
                 .take = [](const char *) {
                     form = SBF_REF_ABSOLUTE;
                     return TOOL_GO_ON;
                 }}},
};

// The bank and the index come first; after them every word is looked at and those not known are
// passed over.
static const tool_scan_rules rules = {
    .min_arguments = 2,
    .positional_at_end = 0,
    .positional_at_start = 2,
    .words_among_options = true,
};

static sbf_buffer bank;

// The stream index as a decimal integer; text that is not a number counts as 0, and a number
// too large for an int stops at the int's limit.
static int parse_index(const char *text)
{
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// The message of a failed table check.
static const char *check_message(sbf_inspect_status status)
{
    switch (status) {
    case SBF_INSPECT_BAD_TONE_TABLE: return "Tonetable appears to be invalid\n";
    case SBF_INSPECT_NOT_FOUND: return "Stream is not found in file\n";
    case SBF_INSPECT_BAD_POINTER: return "Stream pointer doesn't appear valid\n";
    default: return nullptr;
    }
}

// Everything after the command line; returns the exit code.
static int run(char **argv, sbf_inspect_version version)
{
    const char *name = argv[1];
    int loaded = 0;
    int err = sbf_bank_load(name, bank, loaded);
    if (err) {
        std::printf("Can't open file '%s', code %d\n", name, err);
        return 1;
    }
    if (loaded < 4) {
        std::fputs("File too small to be an SBF file.\n", stdout);
        return 1;
    }

    int index = parse_index(argv[2]);
    std::printf("Processing stream %d\n", index);
    if (index < 0) {
        std::fputs("Illegal stream index.\n", stdout);
        return 1;
    }
    std::fputs(sbf_inspect_role(index, version), stdout);
    std::string listing;
    sbf_inspect_counts counts;
    sbf_inspect_status status = sbf_inspect_stream(bank, loaded, index, version, listing, counts, form);
    if (const char *message = check_message(status)) {
        std::fputs(message, stdout);
        return 1;
    }
    if (status == SBF_INSPECT_UNDEFINED)
        std::fputs("Undefined stream (no data present)\n", stdout);
    std::fputs(listing.c_str(), stdout);
    std::fputs(sbf_inspect_summary(counts).c_str(), stdout);
    return 0;
}

static int run_program(int argc, char **argv)
{
    const tool_scan scan = tool_scan_options(table, rules, argc, argv);
    int code = scan.code;
    if (code == TOOL_GO_ON)
        code = run(argv, argc > 3 && std::strcmp(argv[3], "-old") == 0 ? SBF_V1 : SBF_V2);

    // Output that could not be written is a failure, whatever the listing found.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return code;
}

int main(int argc, char **argv)
{
    return tool_main(argc, argv, 1, run_program);
}
