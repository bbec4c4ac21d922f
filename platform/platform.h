// The few operating-system calls the toolkit needs, behind plain functions.
// posix/ implements them for Linux, win32/ for Windows; every program behaves alike on both.
#pragma once

#include <atomic>
#include <cstdio>

// Renames `from` to `to` without ever replacing an existing `to`.
// Returns 0 on success, otherwise the system error number (EEXIST when `to` is taken).
int platform_rename_noreplace(const char *from, const char *to);

// Captured output of one child run: at most RUN_TEXT_SIZE bytes of text, always zero-terminated.
inline constexpr int RUN_TEXT_SIZE = 1048576;
// Bytes a caller allocates for the captured text: the text, its terminating zero and a margin.
inline constexpr int RUN_TEXT_BYTES = RUN_TEXT_SIZE + 16;
// When the write position reaches this, the text wraps back to RUN_TEXT_KEEP.
inline constexpr int RUN_TEXT_WRAP_AT = 0xFFFF7;
// The first bytes of the text, which a wrap never overwrites.
inline constexpr int RUN_TEXT_KEEP = 5120;
// Result code of a run whose child could not be started.
inline constexpr int RUN_NOT_STARTED = 0xFFFE;
// Result code of a run whose child ran but whose exit code could not be read.
inline constexpr int RUN_CODE_UNKNOWN = 0xFFFD;

// The preparation step of a run that failed, so that the caller can name it.
enum run_step {
    RUN_STEP_NONE,          // nothing failed
    RUN_STEP_STDOUT_PIPE,   // the pipe for the joined output
    RUN_STEP_STDERR_DUP,    // the second handle on its write end, for standard error
    RUN_STEP_STDOUT_DUP,    // the parent's own handle on its read end (systems that need one)
    RUN_STEP_STDIN_PIPE,    // the pipe for the empty standard input
    RUN_STEP_STDIN_DUP,     // the parent's own handle on its write end (systems that need one)
    RUN_STEP_START,         // the child process itself
};

// Outcome of one child run.
struct run_result {
    int code = RUN_NOT_STARTED;    // the child's exit code (128 + signal when killed), or one of the two above
    run_step failed = RUN_STEP_NONE;  // the step that failed when code is RUN_NOT_STARTED
    int err = 0;                   // the system error number of that failure
    int wraps = 0;                 // how often the captured text wrapped
    bool stopped = false;          // the child was killed: it ran past the time limit, or `stop` was set
};

// Bounds on one child run; both off by default.
struct run_limits {
    int seconds = 0;                        // kill the child once it has run this long; 0: no limit
    const std::atomic<bool> *stop = nullptr;  // kill the child as soon as this becomes true
};

// Runs argv[0] (searched on PATH unless it holds a '/'; on Windows as the system searches a program named
// without a folder) with the null-terminated argv, no shell involved. The child leads a process group of
// its own (a job on Windows): a stopped run stops the whole group, and whatever the child started and
// left running when it ended is stopped with it, so that nothing outlives the run.
// The child's standard output and error share one pipe read into `text` (RUN_TEXT_BYTES long, owned by
// the caller) while it runs and after it ends; its standard input is empty. Never blocks on the pipe.
// Safe to call from several threads at once with different buffers. A child killed under `limits`
// is waited for like any other, so that none is left behind; the run then has `stopped` set.
run_result run_captured(const char *const argv[], char *text, const run_limits &limits = {});

// True when the open file is a folder (some systems open folders for reading).
bool platform_file_is_folder(std::FILE *f);

// Size in bytes of an open regular file; -1 for anything else (a pipe, a device) or on failure.
long long platform_file_size(std::FILE *f);

// True when both names exist and are the same file (one file under two names included).
bool platform_same_file(const char *a, const char *b);

// True when the name exists and is a folder.
bool platform_path_is_folder(const char *path);

// True when something stands under the name, a dangling symbolic link included.
bool platform_name_taken(const char *path);

// True when the name exists and is a regular file (or a link to one).
bool platform_path_is_file(const char *path);

// True when the path names something that exists and is neither a regular file nor a folder:
// a device such as /dev/full, a pipe, a socket. Such a name is written to, never replaced.
bool platform_path_is_special(const char *path);

// From now on an interrupt or termination request (SIGINT, SIGTERM) no longer ends the program: it
// is noted for platform_interrupt_signal and sets *also_set (when given), so that the program can stop
// its children, clean up and end by itself.
void platform_catch_interrupts(std::atomic<bool> *also_set);

// The interrupting signal noted since platform_catch_interrupts; 0 when none came.
int platform_interrupt_signal();
