// notebudget: brings the number of distinct tone periods of a whole song down to a wanted
// count (256 by default, what the compressor accepts).
#include "channel_tool.h"
#include "note_budget.h"
#include "song_set.h"

#include <climits>
#include <cstdio>

static bool accept_out_of_range = false;
static bool with_noise = true;
static int wanted = 256;
static int tolerance = 1;

// A count below `lowest` stops the tool with -1; one above `highest` warns and stops it too,
// unless "-accept" came before it.
static int take_count(const char *value, int lowest, int highest, const char *invalid, const char *warning,
                      int &count)
{
    const int n = channel_tool_atoi(value);
    if (n < lowest) {
        std::printf(invalid, n);
        return -1;
    }
    if (n > highest) {
        std::printf(warning, n);
        if (!accept_out_of_range)
            return -1;
        std::printf("Assuming you know what you are doing...\n");
    }
    count = n;
    return TOOL_GO_ON;
}

static int take_notes(const char *value)
{
    return take_count(value, 2, 256, "Invalid -notes count of %d\n",
                      "WARNING: note count of %d is more than a song can accept (max 256)\n", wanted);
}

static int take_notetol(const char *value)
{
    return take_count(value, 0, 25, "Invalid -notetol count of %d\n",
                      "WARNING: note tolerance of %d doesn't make much sense... (max 25)\n", tolerance);
}

// Periods within the tolerance of a musical note are favoured but keep their value, so there is
// no "-nosnap" option: it is refused like any unknown option.
static const tool_table table = {
    .banner = "Tamblo2 Tone Count reduction Tool - v20210701\n\n",
    .usage = {"notebudget [-q] [-nonoise] [-accept] [-notes <x>] [-notetol <x>] <song>\n",
              "Removes less popular notes to reduce the total count in the song.\n",
              "For compression, 256 notes or fewer are required.\n",
              "-q - quiet verbose output\n",
              "-accept - accept a too-large note count - specify before -notes\n",
              "-notes <x> - reduce note count to 'x' or less. Set to 256 if not specified.\n",
              "-notetol <x> - tolerance - notes within 'x' of the TI musical frequency are considered tuned (default 1).\n",
              "-nonoise - do not include any noise channels in the conversion (helpful for SN)\n",
              "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n",
              "Original files are renamed to .notebudget.old\n"},
    .options = {{.name = "-accept", .take = [](const char *) { accept_out_of_range = true; return TOOL_GO_ON; }},
                {.name = "-nonoise", .take = [](const char *) { with_noise = false; return TOOL_GO_ON; }},
                {.name = "-notes", .value = "<x>", .take = take_notes,
                 .missing = "Not enough arguments for -notes\n", .missing_code = -1},
                {.name = "-notetol", .value = "<x>", .take = take_notetol,
                 .missing = "Not enough arguments for -notetol\n", .missing_code = -1}},
    .backup_word = "notebudget",  // files become "%s.notebudget.old"
    .row_cap = CHANNEL_MAX_ROWS,
};

// Counts wider than an int are printed at its largest value.
static int printable(int64_t n)
{
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

static void print_passes(const note_budget_plan &plan)
{
    for (const note_budget_pass &pass : plan.passes) {
        for (int64_t i = 0; i < pass.repeat; ++i) {
            std::printf("Counting number of frequencies...");
            std::printf("%d frequencies used (want %d).\n", pass.distinct, wanted);
            if (pass.step > 0)
                std::printf("-Popularity adjusted %d ticks at step %d\n", printable(pass.ticks),
                            printable(pass.step + i));
        }
    }
}

static void print_totals(const note_budget_plan &plan, const song_set &set)
{
    if (plan.snapped > 0)
        std::printf("%d notes snapped\n", printable(plan.snapped));
    if (plan.adjusted > 0)
        std::printf("%d/%d notes adjusted\n", printable(plan.adjusted),
                    set.row_count * static_cast<int>(set.channels.size()));
    std::printf("%d frequencies in final.\n", plan.passes.back().distinct);
}

static int reduce_notes(const song_args &args)
{
    if (args.verbose)
        std::printf("Using musical note tolerance of %d\n", tolerance);
    song_set set;
    if (int code = song_set_load_named(args.argv[args.next],
                                       {.noise = with_noise, .verbose = args.verbose, .row_cap = table.row_cap}, set);
        code != TOOL_GO_ON)
        return code;

    // Later passes only merge periods, so the first count is the largest: check it before any rename.
    const note_histogram rows = note_budget_count(set);
    if (note_budget_distinct(rows) >= NOTE_BUDGET_PERIOD_LIMIT) {
        if (args.verbose)
            std::printf("Counting number of frequencies...");
        std::printf("\rToo many frequencies to process tune (>4096!)\n");
        return -1;
    }
    if (int code = song_set_backup(set, table.backup_word); code != TOOL_GO_ON)
        return code;

    const note_budget_plan plan = note_budget_plan_passes(rows, wanted, tolerance);
    note_budget_apply(plan, set);
    if (args.verbose) {
        print_passes(plan);
        print_totals(plan, set);
    }
    return song_set_write(set);
}

int main(int argc, char **argv)
{
    return song_tool_run(table, argc, argv, reduce_notes);
}
