// Compressor runs of the packing search. Without workers each run starts when the search asks for
// its outcome. With workers a pool runs a step's jobs ahead of the search, each worker with its own
// captured text and output file; while the pool has room it also runs the jobs of the step the
// search will most likely ask for next, so that the pool does not wait on the end of a step.
// The search takes outcomes in its own order and prints only then, so what it prints never depends
// on how the runs were spread.
#pragma once

#include "platform.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The output file every run writes when the runs go one at a time (and the first worker's).
inline constexpr const char *FIT_TEST_OUTPUT = "dummyxyzx.xxx";

// One compressor run: its words without the output file name, and the command line it is shown as.
struct fit_job {
    std::vector<std::string> words;
    std::string shown;
    bool keep_text = false;  // keep the captured text when the run yields no size
};

// What one run gave.
struct fit_outcome {
    run_result run;
    bool has_size = false;  // the output held "compressed to " (never for a stopped run)
    int size = 0;
    std::string text;       // the captured text, for jobs that keep it and found no size
};

// A job the pool knows: queued, running or done.
struct fit_entry {
    fit_job job;
    fit_outcome outcome;
    bool started = false, done = false;
};

// How the search's runs are carried out, and the pool's state while it lives.
struct fit_runner {
    bool verbose = true;
    int workers = 0;  // 0: each run starts when the search takes its outcome
    int time_limit = 0;  // seconds a run may take before it is stopped; 0: no limit
    std::atomic<bool> stopping{false};  // set when the pool ends: running children are stopped

    // Runs one at a time.
    std::unique_ptr<char[]> text;
    fit_outcome last;

    // The pool: every job it has queued, run or is running, by its words.
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::unique_ptr<fit_entry>> entries;
    std::deque<fit_entry *> wanted, guessed;  // queued for the current step, and for the guessed next
    int running = 0;
    bool closing = false;
    std::vector<std::thread> threads;
    std::vector<char> slot_ran;  // which workers have written their output file
    std::vector<std::string> slot_names;  // each worker's output file; the first is FIT_TEST_OUTPUT
    bool first_was_there = false;          // FIT_TEST_OUTPUT existed before the search
};

// The leading decimal integer of `s` (blanks and a sign allowed, 0 without digits), held to int range.
int fit_leading_int(const char *s);

// Starts `r.workers` workers, no more than `most_per_step`; nothing without workers.
void fit_runner_start(fit_runner &r, size_t most_per_step);

// Ends the pool: drops queued jobs, stops running ones and waits for them, removes the extra workers'
// output files (each named so that it was not there before the search). With `interrupted` the
// first output file, the usual test output, goes too when the search made it.
void fit_runner_stop(fit_runner &r, bool interrupted = false);

// True once an interrupt or termination request came: every run is being stopped.
bool fit_interrupted();

// A new search step: queued jobs of earlier steps are dropped, these are queued unless known already.
void fit_step_begin(fit_runner &r, const std::vector<fit_job> &jobs);

// Queues the jobs of a guessed next step behind the current one, replacing an earlier guess.
void fit_step_guess(fit_runner &r, const std::vector<fit_job> &jobs);

// The outcome of a job that has run, or null.
const fit_outcome *fit_peek(fit_runner &r, const fit_job &job);

// The outcome of `job`, run now without workers; prints the run's lines: ">> Execute" when verbose,
// then a start failure, the wrap notices or the notice of a run stopped at the time limit. `idle` is called while waiting whenever the pool has room.
const fit_outcome &fit_take(fit_runner &r, const fit_job &job, const std::function<void()> &idle);
