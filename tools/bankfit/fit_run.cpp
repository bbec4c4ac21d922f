#include "fit_run.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char *const RESULT_MARK = "compressed to ";

// Messages for a run that could not start, by the step that failed.
const char *step_message(run_step step)
{
    switch (step) {
    case RUN_STEP_STDOUT_PIPE: return "Could not create pipe for Stdout redirection\n";
    case RUN_STEP_STDERR_DUP: return "Unable to duplicate handle for Stderr\n";
    case RUN_STEP_STDOUT_DUP: return "Unable to duplicate handle for Stdout redirection\n";
    case RUN_STEP_STDIN_PIPE: return "Could not create pipe for Stdin redirection\n";
    case RUN_STEP_STDIN_DUP: return "Unable to duplicate handle for Stdin redirection\n";
    default: return nullptr;
    }
}

// Output file names for `n` workers: the first writes the usual test output, the others their own,
// "dummyxyzx.x01" and on, passing over names that are taken, so no file of the user's is written.
std::vector<std::string> slot_names_for(int n)
{
    std::vector<std::string> names{FIT_TEST_OUTPUT};
    for (int k = 1; static_cast<int>(names.size()) < n; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "dummyxyzx.x%02d", k);
        if (!platform_name_taken(name))
            names.push_back(name);
    }
    return names;
}

// Words never hold a zero byte, so joined with zeros they name the run without ambiguity.
std::string job_key(const fit_job &job)
{
    // The shown line and keep_text are not part of the key, so a job already known keeps the
    // values it was first queued with.
    std::string key;
    for (const auto &w : job.words) {
        key += w;
        key += '\0';
    }
    return key;
}

void run_job(const fit_runner &r, const fit_job &job, int slot, char *text, fit_outcome &o)
{
    const std::string &output = r.slot_names[static_cast<size_t>(slot)];
    std::vector<const char *> argv;
    for (const auto &w : job.words)
        argv.push_back(w.c_str());
    argv.push_back(output.c_str());
    argv.push_back(nullptr);

    o.run = run_captured(argv.data(), text, run_limits{r.time_limit, &r.stopping});
    // A stopped run may have printed anything up to where it was cut off: its size is not taken.
    const char *mark = o.run.stopped ? nullptr : std::strstr(text, RESULT_MARK);
    o.has_size = mark != nullptr;
    if (mark)
        o.size = fit_leading_int(mark + std::strlen(RESULT_MARK));
    else if (job.keep_text)
        o.text = text;
}

void worker(fit_runner &r, int slot)
{
    std::unique_ptr<char[]> text(new char[RUN_TEXT_BYTES]);
    std::unique_lock<std::mutex> hold(r.lock);
    for (;;) {
        // The same condition also signals finished jobs, so a worker may wake with nothing to do
        // and has to test again.
        r.changed.wait(hold, [&] { return r.closing || !r.wanted.empty() || !r.guessed.empty(); });
        if (r.closing)
            return;
        auto &queue = r.wanted.empty() ? r.guessed : r.wanted;
        fit_entry *e = queue.front();
        queue.pop_front();
        e->started = true;
        r.running++;
        r.slot_ran[slot] = 1;
        // The run happens unlocked so that other workers and the search can go on. The entry has
        // left its queue, so drop_queued can't erase it meanwhile, and its outcome is read by
        // others only after done is set under the lock.
        hold.unlock();
        run_job(r, e->job, slot, text.get(), e->outcome);
        hold.lock();
        e->done = true;
        r.running--;
        r.changed.notify_all();
    }
}

// Forgets the queued jobs of `queue`; the caller holds the lock.
void drop_queued(fit_runner &r, std::deque<fit_entry *> &queue)
{
    // Erasing an entry destroys it and leaves its queue pointer dangling, hence the clear before
    // the lock is released. Running and finished entries are in no queue and survive.
    for (fit_entry *e : queue)
        r.entries.erase(job_key(e->job));
    queue.clear();
}

// Queues the jobs not known yet on `queue`; the caller holds the lock.
void queue_jobs(fit_runner &r, const std::vector<fit_job> &jobs, std::deque<fit_entry *> &queue)
{
    for (const auto &job : jobs) {
        // Indexing the map creates an empty pointer for an unknown key; a filled one means the job
        // is queued, running or done, so duplicates run once.
        auto &slot = r.entries[job_key(job)];
        if (slot)
            continue;
        slot = std::make_unique<fit_entry>();
        slot->job = job;
        queue.push_back(slot.get());
    }
    r.changed.notify_all();
}

}  // namespace

int fit_leading_int(const char *s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    long long v = 0;
    // Digits stop being added once v passes INT_MAX, which keeps v well within long long. For
    // "99999999999" v stops at 9999999999 and the result is INT_MAX.
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= INT_MAX)
            v = v * 10 + (*s - '0');
    if (negative)
        v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool fit_interrupted()
{
    return platform_interrupt_signal() != 0;
}

void fit_runner_start(fit_runner &r, size_t most_per_step)
{
    int n = static_cast<int>(std::min(static_cast<size_t>(r.workers), most_per_step));
    r.slot_ran.assign(static_cast<size_t>(n), 0);
    r.first_was_there = platform_name_taken(FIT_TEST_OUTPUT);
    r.slot_names = slot_names_for(std::max(n, 1));
    for (int s = 0; s < n; s++)
        r.threads.emplace_back(worker, std::ref(r), s);
}

void fit_runner_stop(fit_runner &r, bool interrupted)
{
    {
        std::lock_guard<std::mutex> hold(r.lock);
        drop_queued(r, r.wanted);
        drop_queued(r, r.guessed);
        r.closing = true;
        r.stopping = true;
        r.changed.notify_all();
    }
    for (auto &t : r.threads)
        t.join();
    r.threads.clear();

    // Only the first worker's output is the test output file the usage warns of; an interrupted
    // search takes that one away too.
    if (interrupted && !r.first_was_there)
        std::remove(FIT_TEST_OUTPUT);
    for (size_t s = 1; s < r.slot_ran.size(); s++)
        if (r.slot_ran[s])
            std::remove(r.slot_names[s].c_str());
}

void fit_step_begin(fit_runner &r, const std::vector<fit_job> &jobs)
{
    if (r.threads.empty())
        return;
    std::lock_guard<std::mutex> hold(r.lock);
    // Guessed jobs that have already started or finished stay in the map, so a correct guess is
    // reused here; those still queued are queued again in the new order.
    drop_queued(r, r.wanted);
    drop_queued(r, r.guessed);
    queue_jobs(r, jobs, r.wanted);
}

void fit_step_guess(fit_runner &r, const std::vector<fit_job> &jobs)
{
    std::lock_guard<std::mutex> hold(r.lock);
    drop_queued(r, r.guessed);
    queue_jobs(r, jobs, r.guessed);
}

const fit_outcome *fit_peek(fit_runner &r, const fit_job &job)
{
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.entries.find(job_key(job));
    // The pointer stays valid after unlocking, because only queued entries are erased and a
    // finished outcome is no longer written.
    return it != r.entries.end() && it->second->done ? &it->second->outcome : nullptr;
}

const fit_outcome &fit_take(fit_runner &r, const fit_job &job, const std::function<void()> &idle)
{
    if (r.verbose)
        std::printf(">> Execute %s\n", job.shown.c_str());
    std::fflush(stdout);

    const fit_outcome *o = &r.last;
    if (r.threads.empty()) {
        if (!r.text)
            r.text.reset(new char[RUN_TEXT_BYTES]);
        r.last = fit_outcome{};
        run_job(r, job, 0, r.text.get(), r.last);
    } else {
        // A job the step did not queue, or one still waiting among the guesses (which a new guess
        // may drop), goes first in line.
        std::unique_lock<std::mutex> hold(r.lock);
        auto &slot = r.entries[job_key(job)];
        if (!slot) {
            slot = std::make_unique<fit_entry>();
            slot->job = job;
            r.wanted.push_front(slot.get());
        } else if (auto it = std::find(r.guessed.begin(), r.guessed.end(), slot.get()); it != r.guessed.end()) {
            r.guessed.erase(it);
            r.wanted.push_front(slot.get());
        }
        r.changed.notify_all();
        fit_entry *e = slot.get();
        while (!e->done) {
            bool room = r.running < static_cast<int>(r.threads.size()) && r.wanted.empty() && r.guessed.empty();
            if (room && idle) {
                hold.unlock();
                idle();
                hold.lock();
                if (e->done)
                    break;
            }
            r.changed.wait(hold);
        }
        o = &e->outcome;
    }

    // An interrupted search prints nothing more about the runs it stopped.
    if (fit_interrupted())
        return *o;
    if (o->run.code == RUN_NOT_STARTED) {
        if (const char *m = step_message(o->run.failed))
            std::printf("%s", m);
        else
            std::printf("Failed to create process using path %s, return code %d\n", job.shown.c_str(), o->run.err);
    }
    for (int w = 0; w < o->run.wraps; w++)
        std::printf("** Out of text buffer - preserving first 5k and wrapping the rest.\n");
    if (o->run.stopped)
        std::printf("** Stopped after %d seconds: %s\n", r.time_limit, job.shown.c_str());
    return *o;
}
