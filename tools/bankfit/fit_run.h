// Compressor runs of the packing search: one at a time as the search asks for them, or a step's
// runs several at a time ahead of it, each with its own captured text and its own output file.
#pragma once

#include "platform.h"

#include <memory>
#include <string>
#include <vector>

// The output file every run writes when the runs go one at a time.
inline constexpr const char *FIT_TEST_OUTPUT = "dummyxyzx.xxx";

// One compressor run: its words without the output file name, and the command line it is shown as.
struct fit_job {
    std::vector<std::string> words;
    std::string shown;
    bool keep_text = false;  // keep the captured text when the run yields no size
};

// What one run gave.
struct fit_outcome {
    bool ran = false;
    run_result run;
    bool has_size = false;  // the output held "compressed to "
    int size = 0;
    std::string text;       // the captured text, for jobs that keep it and found no size
};

// The runs of one search step; outcome i belongs to job i.
struct fit_batch {
    std::vector<fit_job> jobs;
    std::vector<fit_outcome> outcomes;
    bool seeded = false;  // job 0 is a seed: the others are wasted unless it fits
};

struct fit_runner {
    bool verbose = true;
    int workers = 0;       // 0: each run starts when the search takes its outcome
    int max_size = 65536;  // the limit a seed must fit
    std::vector<std::unique_ptr<char[]>> texts;  // one captured text per worker
    int slots_used = 0;    // workers that have run, so whose output files exist
};

// The leading decimal integer of `s` (blanks and a sign allowed, 0 without digits), held to int range.
int fit_leading_int(const char *s);

// With workers, runs the batch's jobs ahead, at most that many at once, stopping early after a run
// that cannot start or a seed that does not fit; without, only prepares the outcomes.
void fit_batch_run(fit_runner &r, fit_batch &b);

// Outcome of job i, run now if it has not run; prints the run's lines: ">> Execute" when verbose,
// then a start failure or the wrap notices.
const fit_outcome &fit_batch_take(fit_runner &r, fit_batch &b, size_t i);

// Removes the extra output files of the workers beyond the first.
void fit_runner_clean(const fit_runner &r);
