// bankfit: groups songs into as few banks under a size limit as it can, by running the compressor
// on growing song lists and keeping at each step the song that leaves the bank smallest.
// Prints the banks as batch-script lines, then the songs that fit in no bank.
#include "common/cli/tool_table.h"
#include "tool_main.h"
#include "fit_run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Options: "-q", "-maxsize" n, "-args" text, "-packer" program (the compressor to run), "-j" n
// (run n candidates at once; 0: one per processor), and "-timeout" seconds (a run that takes longer
// is stopped and counts as one that printed no size).
struct fit_settings {
    int max_size = 65536;
    std::string args;
    std::string packer = "tamblo2";
    bool verbose = true;
    int workers = 0;  // 0: one run at a time, as the search reaches it
    int timeout = 0;  // seconds a compressor run may take; 0: no limit
};

static fit_settings settings;

// A whole number of seconds from 0 to INT_MAX; false for anything else.
static bool fit_seconds(const char *value, int &n)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || errno || v < 0 || v > INT_MAX)
        return false;
    n = static_cast<int>(v);
    return true;
}

static int take_timeout(const char *value)
{
    if (!fit_seconds(value, settings.timeout)) {
        std::printf("Bad seconds for -timeout: '%s'\n", value);
        return 1;
    }
    return TOOL_GO_ON;
}

static int take_workers(const char *value)
{
    char *end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || n < 0 || n > INT_MAX) {
        std::printf("Bad count for -j: '%s'\n", value);
        return 1;
    }
    settings.workers = n > 0 ? static_cast<int>(n) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return TOOL_GO_ON;
}

// The last usage line names the file every compressor run writes.
static std::string test_output_warning()
{
    char line[128];
    std::snprintf(line, sizeof line, "Warning: test output file '%s' will be overwritten if it exists.\n",
                  FIT_TEST_OUTPUT);
    return line;
}
static const std::string TEST_OUTPUT_WARNING = test_output_warning();

static const tool_table table = {
    .banner = "Tamblo2 'Best' Packing Tool - v20210704\n\n",
    .usage = {"bankfit [-maxsize <n>] [-args \"<args for tamblo2>\"] filename1 filename2 [...]\n",
              "Tries all your songs and outputs a set of lists resulting in best packing\n",
              "(This is a good one for -deepdive, if you are going to walk away from it)\n",
              "-maxsize - pass in the maximum size in bytes, used to make it fit in bank switching (default 65536)\n",
              "-args - make sure the arguments for tamblo2 are in quotation marks! You usually need at least -sn\n",
              "-q - quiet verbose output\n",
              TEST_OUTPUT_WARNING.c_str()},
    .options = {{.name = "-q",
                 .take = [](const char *) {
                     settings.verbose = false;
                     return TOOL_GO_ON;
                 }},
                {.name = "-maxsize", .value = "<n>",
                 .take = [](const char *value) {
                     settings.max_size = fit_leading_int(value);
                     return TOOL_GO_ON;
                 },
                 .missing = "Not enough arguments for maxsize!\n"},
                {.name = "-args", .value = "<args>",
                 .take = [](const char *value) {
                     settings.args = value;
                     return TOOL_GO_ON;
                 },
                 .missing = "Not enough arguments for args!\n"},
                {.name = "-packer", .value = "<program>",
                 .help = "runs this compressor in place of tamblo2 (bankpack, for one)",
                 .take = [](const char *value) {
                     settings.packer = value;
                     return TOOL_GO_ON;
                 },
                 .missing = "Not enough arguments for packer!\n"},
                {.name = "-j", .value = "<n>",
                 .help = "runs n candidates at once, each into a trial bank of its own (0: one per processor)",
                 .take = take_workers, .missing = "Not enough arguments for j!\n"},
                {.name = "-timeout", .value = "<seconds>",
                 .help = "stops a compressor run that takes longer; it counts as a run that printed no size",
                 .take = take_timeout, .missing = "Not enough arguments for timeout!\n"}},
};

// Options while the argument starts with "-"; a value must leave room for two more arguments.
static const tool_scan_rules rules = {
    .min_arguments = 2,
    .positional_at_end = 0,
    .unknown = "Unrecognized option '%s'\n",
    .unknown_code = -1,
    .out_of_arguments = "Not enough arguments.\n",
    .out_of_arguments_code = -1,
    .after_value = 2,
};

// One bank: its command line without the output name, its songs and its measured size.
struct fit_bank {
    std::string line;
    std::vector<size_t> songs;
    int size = 0;
};

// The words of the compressor arguments, split at blanks, as the compressor receives them.
static std::vector<std::string> fit_arg_words(const std::string &args)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : args + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

struct fit_search {
    const fit_settings &settings;
    const std::vector<std::string> &names;
    std::vector<std::string> arg_words;
    std::vector<bool> placed;
    size_t next = 0;  // pending names are names[next..] that are not placed
    std::vector<fit_bank> banks;
    std::vector<std::string> failed;
    fit_runner runner;
    std::vector<int> hint;  // per name, the size of its latest run as a candidate (INT_MAX: none)
};

// The run of `songs` plus `extra` (none when SIZE_MAX), shown as `line` with the extra and the output.
static fit_job fit_job_for(const fit_search &f, const std::string &line, const std::vector<size_t> &songs, size_t extra)
{
    fit_job job;
    job.words.push_back(f.settings.packer);
    job.words.insert(job.words.end(), f.arg_words.begin(), f.arg_words.end());
    for (size_t song : songs)
        job.words.push_back(f.names[song]);
    job.shown = line;
    if (extra != SIZE_MAX) {
        job.words.push_back(f.names[extra]);
        job.shown += " " + f.names[extra];
    }
    job.shown += " ";
    job.shown += FIT_TEST_OUTPUT;

    // A seed's text goes into its abort message.
    job.keep_text = extra == SIZE_MAX;
    return job;
}

static std::string fit_seed_line(const fit_search &f, size_t seed)
{
    return f.settings.packer + " " + f.settings.args + " " + f.names[seed];
}

// The candidates most likely to be placed first: a song that packed small in the last pass tends to
// pack small in the next, and a tie goes to the later song. Only the order of the pool's runs
// follows this; the search itself takes the outcomes in command-line order.
static std::vector<size_t> fit_likely_first(std::vector<size_t> candidates, const std::vector<int> &hint)
{
    std::sort(candidates.begin(), candidates.end(),
              [&](size_t a, size_t b) { return hint[a] != hint[b] ? hint[a] < hint[b] : a > b; });
    return candidates;
}

// A bank's first step: the seed alone, and the first fill pass, which does not depend on the seed's size.
static std::vector<fit_job> fit_seed_jobs(const fit_search &f, size_t seed, const std::vector<size_t> &candidates,
                                          const std::vector<int> &hint)
{
    std::string line = fit_seed_line(f, seed);
    std::vector<fit_job> jobs{fit_job_for(f, line, {seed}, SIZE_MAX)};
    for (size_t c : fit_likely_first(candidates, hint))
        jobs.push_back(fit_job_for(f, line, {seed}, c));
    return jobs;
}

static std::vector<fit_job> fit_pass_jobs(const fit_search &f, const fit_bank &bank, const std::vector<size_t> &candidates,
                                          const std::vector<int> &hint)
{
    std::vector<fit_job> jobs;
    for (size_t c : fit_likely_first(candidates, hint))
        jobs.push_back(fit_job_for(f, bank.line, bank.songs, c));
    return jobs;
}

// Pending names not placed, in command-line order.
static std::vector<size_t> fit_candidates(const fit_search &f)
{
    std::vector<size_t> c;
    for (size_t k = f.next; k < f.names.size(); k++)
        if (!f.placed[k])
            c.push_back(k);
    return c;
}

// Guesses the next step from the pass's outcomes known so far and has the pool run it: the pass
// as it stands places the song picked so far, or closes the bank and seeds the first candidate.
static void fit_guess_next(fit_search &f, const fit_bank &bank, const std::vector<size_t> &candidates)
{
    int best = f.settings.max_size;
    size_t pick = SIZE_MAX;
    std::vector<int> hint = f.hint;
    for (size_t c : candidates) {
        const fit_outcome *o = fit_peek(f.runner, fit_job_for(f, bank.line, bank.songs, c));
        hint[c] = o && o->has_size ? o->size : INT_MAX;
        if (o && o->has_size && o->size <= best) {
            best = o->size;
            pick = c;
        }
    }
    std::vector<size_t> rest;
    for (size_t c : candidates)
        if (c != pick)
            rest.push_back(c);
    if (pick != SIZE_MAX) {
        fit_bank grown{bank.line + " " + f.names[pick], bank.songs, best};
        grown.songs.push_back(pick);
        fit_step_guess(f.runner, fit_pass_jobs(f, grown, rest, hint));
    } else if (!rest.empty()) {
        fit_step_guess(f.runner, fit_seed_jobs(f, rest[0], std::vector<size_t>(rest.begin() + 1, rest.end()), hint));
    }
}

// Grows the open bank (the last) one song per pass until no pending song fits; the first pass's
// jobs are queued already. Returns 0, or 1 after an aborting failure.
static int fit_fill(fit_search &f, std::vector<size_t> candidates)
{
    fit_bank &bank = f.banks.back();
    for (;;) {
        auto guess = [&] { fit_guess_next(f, bank, candidates); };
        int best = f.settings.max_size;
        size_t chosen = SIZE_MAX;
        for (size_t c : candidates) {
            fit_job job = fit_job_for(f, bank.line, bank.songs, c);
            const fit_outcome &o = fit_take(f.runner, job, guess);
            if (fit_interrupted())
                return 1;
            f.hint[c] = o.has_size ? o.size : INT_MAX;
            if (o.run.code == RUN_NOT_STARTED) {
                std::printf("******\n%s\n%s\n***** EXECUTE FAILED ON %s FILE - ABORTING.\n", job.shown.c_str(),
                            o.text.c_str(), f.names[c].c_str());
                return 1;
            }
            if (!o.has_size || o.size > best)
                continue;
            best = o.size;
            chosen = c;
            if (f.settings.verbose)
                std::printf("File %s reduced bestSize to %d\n", f.names[c].c_str(), o.size);
        }
        if (chosen == SIZE_MAX) {
            if (f.settings.verbose)
                std::printf("Finished command string '%s' with best size %d bytes\n", bank.line.c_str(), bank.size);
            return 0;
        }
        bank.line += " " + f.names[chosen];
        bank.songs.push_back(chosen);
        f.placed[chosen] = true;
        std::printf("Placed %s...\n", f.names[chosen].c_str());
        bank.size = best;

        candidates = fit_candidates(f);
        fit_step_begin(f.runner, fit_pass_jobs(f, bank, candidates, f.hint));
    }
}

// Opens banks from seeds in command-line order and fills each. Returns 0, or 1 after an abort.
static int fit_run_search(fit_search &f)
{
    for (;;) {
        while (f.next < f.names.size() && f.placed[f.next])
            f.next++;
        if (f.next == f.names.size())
            return 0;
        size_t seed = f.next++;
        fit_bank bank{fit_seed_line(f, seed), {seed}, 0};
        std::vector<size_t> candidates = fit_candidates(f);
        if (f.settings.verbose)
            std::printf("Testing %s (with %d files left)...\n", f.names[seed].c_str(), static_cast<int>(candidates.size()));

        std::vector<fit_job> jobs = fit_seed_jobs(f, seed, candidates, f.hint);
        fit_step_begin(f.runner, jobs);
        const fit_outcome &o = fit_take(f.runner, jobs[0], [&] { fit_guess_next(f, bank, candidates); });
        if (fit_interrupted())
            return 1;
        if (o.run.code == RUN_NOT_STARTED) {
            std::printf("******\n%s\n%s\n***** EXECUTE FAILED ON FIRST FILE - ABORTING.\n", jobs[0].shown.c_str(), o.text.c_str());
            return 1;
        }
        if (!o.has_size) {
            std::printf("******\n%s\n***** Can't find compression result ON FIRST FILE - ABORTING.\n", o.text.c_str());
            return 1;
        }
        if (o.size > f.settings.max_size) {
            std::printf("***** Can't match maxSize of %d bytes on just %s (got %d bytes), failing this file.\n",
                        f.settings.max_size, f.names[seed].c_str(), o.size);
            f.failed.push_back(f.names[seed]);
            continue;
        }
        bank.size = o.size;
        f.banks.push_back(bank);
        if (fit_fill(f, candidates) != 0)
            return 1;
    }
}

static void fit_print_result(const fit_search &f)
{
    std::printf("* Search finished. %d commandlines found.\n", static_cast<int>(f.banks.size()));
    for (size_t j = 0; j < f.banks.size(); j++) {
        std::printf("@rem Output size: %d bytes\n", f.banks[j].size);
        std::printf("%s OutFile%02d.sbf\n", f.banks[j].line.c_str(), static_cast<int>(j));
    }
    if (!f.failed.empty()) {
        std::printf("** WARNING **\nFailed files:\n");
        for (const auto &name : f.failed)
            std::printf(" - %s\n", name.c_str());
    }
    std::printf("\n**DONE**\n");
}

// Standard output that could not be written is a failure, not a success.
static int fit_exit(int code)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return code;
}

static int run_program(int argc, char **argv)
{
    const tool_scan scan = tool_scan_options(table, rules, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return fit_exit(scan.code);

    std::vector<std::string> names(argv + scan.next, argv + argc);
    for (size_t k = names.size(); k-- > 0;) {
        FILE *fp = std::fopen(names[k].c_str(), "r");
        if (!fp) {
            std::printf("** FAILED TO OPEN FILE %s\n", names[k].c_str());
            return fit_exit(1);
        }
        std::fclose(fp);
    }
    std::printf("Going to work with %d filenames, maximum output size of %d bytes\n", static_cast<int>(names.size()),
                settings.max_size);

    fit_search f{settings, names, fit_arg_words(settings.args), std::vector<bool>(names.size()), 0, {}, {}, {},
                 std::vector<int>(names.size(), INT_MAX)};
    f.runner.verbose = settings.verbose;
    f.runner.workers = settings.workers;
    f.runner.time_limit = settings.timeout;
    // An interrupt or termination request stops every compressor run and everything it started;
    // the search then ends without a result and takes away the trial files it made.
    platform_catch_interrupts(&f.runner.stopping);
    fit_runner_start(f.runner, names.size());
    int code = fit_run_search(f);
    fit_runner_stop(f.runner, fit_interrupted());
    if (fit_interrupted()) {
        std::printf("\n** Interrupted by signal %d: every compressor run stopped, no banks printed.\n",
                    platform_interrupt_signal());
        return fit_exit(1);
    }
    if (code == 0)
        fit_print_result(f);
    return fit_exit(code);
}

int main(int argc, char **argv)
{
    return tool_main(argc, argv, 1, run_program);
}
