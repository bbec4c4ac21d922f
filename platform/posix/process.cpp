#include "platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How long the parent waits for output before it looks at the child again.
constexpr int POLL_MS = 200;

struct capture {
    char *text;
    int pos;
    int wraps;
    long long total;  // bytes read in all
};

// Reads what the pipe holds into the text with the wrap rule.
// Returns 1 after a read, 0 when nothing waits, -1 at end of output or on a read error.
int capture_read(int fd, capture &c)
{
    ssize_t n;
    do
        n = read(fd, c.text + c.pos, static_cast<size_t>(RUN_TEXT_SIZE - c.pos));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (n == 0)
        return -1;
    c.pos += static_cast<int>(n);
    c.total += n;
    c.text[c.pos] = '\0';
    if (c.pos >= RUN_TEXT_WRAP_AT) {
        c.wraps++;
        c.pos = RUN_TEXT_KEEP;
    }
    return 1;
}

// How often a child that has closed its output is looked at while a limit may still end it.
constexpr int WAIT_STEP_MS = 5;

// True when the child has run past its time limit or the caller wants it stopped.
bool stop_due(const run_limits &limits, std::chrono::steady_clock::time_point started)
{
    if (limits.stop && limits.stop->load())
        return true;
    return limits.seconds > 0 && std::chrono::steady_clock::now() - started >= std::chrono::seconds(limits.seconds);
}

int exit_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return RUN_CODE_UNKNOWN;
}

run_result failure(run_step step, int err, int fd_a = -1, int fd_b = -1, int fd_c = -1)
{
    for (int fd : {fd_a, fd_b, fd_c})
        if (fd >= 0)
            close(fd);
    run_result r;
    r.failed = step;
    r.err = err;
    return r;
}

// Starts the child with the given standard handles, as the leader of a process group of its own,
// so that whatever it starts can be stopped with it; returns 0 or the system error number.
int spawn_child(const char *const argv[], int in_fd, int out_fd, int err_fd, pid_t &pid)
{
    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    if (err != 0)
        return err;
    posix_spawnattr_t attr;
    err = posix_spawnattr_init(&attr);
    if (err != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (err == 0)
        err = posix_spawnattr_setpgroup(&attr, 0);
    if (err == 0)
        err = posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    if (err == 0)
        err = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err == 0)
        err = posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (err == 0)
        err = posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char *const *>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// Waits for the child (or only looks, unless `block`): pid once it has ended and been reaped, 0 while
// it runs, -1 on failure. Whatever the child started and left running is stopped before the child is
// reaped, while its pid still names the group, so the signal can never reach a group of another run.
pid_t reap_child(pid_t pid, int &status, bool block)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) != 0)
        return -1;
    if (info.si_pid == 0)
        return 0;
    kill(-pid, SIGKILL);
    pid_t w;
    do
        w = waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    return w;
}

// The signal that platform_catch_interrupts saw, and the flag it sets with it.
std::atomic<int> caught_signal{0};
std::atomic<bool> *interrupt_flag = nullptr;

extern "C" void on_interrupt(int sig)
{
    caught_signal.store(sig);
    if (interrupt_flag)
        interrupt_flag->store(true);
}

}  // namespace

run_result run_captured(const char *const argv[], char *text, const run_limits &limits)
{
    text[0] = '\0';

    // Every descriptor is close-on-exec, so that children started by other threads never inherit
    // them; the spawn's dup2 gives this child its own standard handles without the flag.
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return failure(RUN_STEP_STDOUT_PIPE, errno);
    int err_fd = fcntl(out_pipe[1], F_DUPFD_CLOEXEC, 0);
    if (err_fd < 0)
        return failure(RUN_STEP_STDERR_DUP, errno, out_pipe[0], out_pipe[1]);
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0)
        return failure(RUN_STEP_STDIN_PIPE, errno, out_pipe[0], out_pipe[1], err_fd);

    // Nothing is ever written to the child: closing the write end now gives it end of input
    // at once, where an open end would leave a child that reads its input waiting forever.
    close(in_pipe[1]);

    pid_t pid = 0;
    int err = spawn_child(argv, in_pipe[0], out_pipe[1], err_fd, pid);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_fd);
    int fd = out_pipe[0];
    if (err != 0)
        return failure(RUN_STEP_START, err, fd);

    run_result r;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    capture c{text, 0, 0, 0};

    // Read whatever waits while the child runs; poll wakes early on output or on the pipe's end.
    // A child past its time limit, or one the caller no longer wants, is killed and then waited for.
    const auto started = std::chrono::steady_clock::now();
    auto stop_if_due = [&] {
        if (!r.stopped && stop_due(limits, started)) {
            kill(-pid, SIGKILL);
            r.stopped = true;
        }
    };
    bool ended = false, open = true;
    int status = 0;
    while (open) {
        stop_if_due();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, POLL_MS) > 0 && capture_read(fd, c) < 0)
            open = false;
        pid_t w = reap_child(pid, status, false);
        if (w == pid) {
            ended = true;
            break;
        }
        if (w < 0 && errno != EINTR) {
            r.code = RUN_CODE_UNKNOWN;
            break;
        }
    }

    // The output is closed: the child is ending, so waiting for it holds nothing up. Under limits
    // the wait goes in short steps, since a child may close its output and still run on.
    const bool limited = limits.seconds > 0 || limits.stop;
    while (!ended && r.code != RUN_CODE_UNKNOWN) {
        stop_if_due();
        pid_t w = reap_child(pid, status, !(limited && !r.stopped));
        if (w == pid)
            ended = true;
        else if (w == 0)
            poll(nullptr, 0, WAIT_STEP_MS);
        else if (errno != EINTR)
            r.code = RUN_CODE_UNKNOWN;
    }
    if (ended)
        r.code = exit_code(status);

    // Output written in the child's last moment, or by children it left behind; at most one
    // buffer of it, so that a process left writing cannot hold the run forever.
    const long long at_end = c.total;
    while (c.total - at_end < RUN_TEXT_SIZE && capture_read(fd, c) > 0) {
    }
    close(fd);
    r.wraps = c.wraps;
    return r;
}

void platform_catch_interrupts(std::atomic<bool> *also_set)
{
    interrupt_flag = also_set;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int platform_interrupt_signal()
{
    return caught_signal.load();
}
