#include "fit_run.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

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

// The output file of worker `slot`: the first writes the usual test output, the others their own.
std::string slot_output(int slot)
{
    if (slot == 0)
        return FIT_TEST_OUTPUT;
    char name[32];
    std::snprintf(name, sizeof name, "dummyxyzx.x%02d", slot);
    return name;
}

char *slot_text(fit_runner &r, int slot)
{
    if (r.texts.size() <= static_cast<size_t>(slot))
        r.texts.resize(static_cast<size_t>(slot) + 1);
    if (!r.texts[slot])
        r.texts[slot].reset(new char[RUN_TEXT_BYTES]);
    return r.texts[slot].get();
}

void run_job(const fit_job &job, int slot, char *text, fit_outcome &o)
{
    std::string output = slot_output(slot);
    std::vector<const char *> argv;
    for (const auto &w : job.words)
        argv.push_back(w.c_str());
    argv.push_back(output.c_str());
    argv.push_back(nullptr);

    o.run = run_captured(argv.data(), text);
    o.ran = true;
    const char *mark = std::strstr(text, RESULT_MARK);
    o.has_size = mark != nullptr;
    if (mark)
        o.size = fit_leading_int(mark + std::strlen(RESULT_MARK));
    else if (job.keep_text)
        o.text = text;
}

// Whether the runs after this one are still of use.
bool worth_going_on(const fit_runner &r, const fit_batch &b, size_t i)
{
    const fit_outcome &o = b.outcomes[i];
    if (o.run.code == RUN_NOT_STARTED)
        return false;
    return !(b.seeded && i == 0) || (o.has_size && o.size <= r.max_size);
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
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= INT_MAX)
            v = v * 10 + (*s - '0');
    if (negative)
        v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

void fit_batch_run(fit_runner &r, fit_batch &b)
{
    b.outcomes.assign(b.jobs.size(), fit_outcome{});
    if (r.workers == 0 || b.jobs.empty())
        return;
    int workers = static_cast<int>(std::min(b.jobs.size(), static_cast<size_t>(r.workers)));
    for (int s = 0; s < workers; s++)
        slot_text(r, s);
    r.slots_used = std::max(r.slots_used, workers);

    // Jobs go out in order, so every job before one that stops the batch has run.
    std::fflush(stdout);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int s = 0; s < workers; s++) {
        threads.emplace_back([&, s] {
            char *text = r.texts[s].get();
            while (!stop) {
                size_t i = next++;
                if (i >= b.jobs.size())
                    break;
                run_job(b.jobs[i], s, text, b.outcomes[i]);
                if (!worth_going_on(r, b, i))
                    stop = true;
            }
        });
    }
    for (auto &t : threads)
        t.join();
}

const fit_outcome &fit_batch_take(fit_runner &r, fit_batch &b, size_t i)
{
    const fit_job &job = b.jobs[i];
    fit_outcome &o = b.outcomes[i];
    if (r.verbose)
        std::printf(">> Execute %s\n", job.shown.c_str());
    if (!o.ran) {
        std::fflush(stdout);
        run_job(job, 0, slot_text(r, 0), o);
    }
    if (o.run.code == RUN_NOT_STARTED) {
        if (const char *m = step_message(o.run.failed))
            std::printf("%s", m);
        else
            std::printf("Failed to create process using path %s, return code %d\n", job.shown.c_str(), o.run.err);
    }
    for (int w = 0; w < o.run.wraps; w++)
        std::printf("** Out of text buffer - preserving first 5k and wrapping the rest.\n");
    return o;
}

void fit_runner_clean(const fit_runner &r)
{
    for (int s = 1; s < r.slots_used; s++)
        std::remove(slot_output(s).c_str());
}
