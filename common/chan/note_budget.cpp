#include "note_budget.h"

#include <climits>

// period = 111860.8 / (110 * 2^(i / 12)), rounded: 69 equal-tempered notes (A = 440 Hz) from
// A2 at 110 Hz, the lowest tone the TI-99/4A's sound command plays, up to F8. All of them fit
// the SN76489's 10-bit period as well as the 12-bit one, so the favoured periods are playable.
const std::array<int, NOTE_REFERENCES> note_budget_reference = {
    1017, 960, 906, 855, 807, 762, 719, 679, 641, 605, 571, 539, 508, 480, 453, 428, 404, 381,
    360,  339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135,
    127,  120, 113, 107, 101, 95,  90,  85,  80,  76,  71,  67,  64,  60,  57,  53,  50,  48,
    45,   42,  40,  38,  36,  34,  32,  30,  28,  27,  25,  24,  22,  21,  20,
};

// Counters are 32-bit: held at their largest value rather than wrapping to a small one.
constexpr int64_t popularity_ceiling = INT32_MAX;

note_histogram note_budget_count(const song_set &set)
{
    note_histogram rows{};
    for (const song_channel &ch : set.channels)
        for (int32_t tone : ch.rows.tone)
            ++rows[static_cast<size_t>(tone & TONE_PERIOD_MASK)];
    return rows;
}

int note_budget_distinct(const note_histogram &rows)
{
    int distinct = 0;
    for (int64_t n : rows)
        distinct += n > 0;
    return distinct;
}

std::array<int, NOTE_PERIODS> note_budget_windows(int tolerance)
{
    std::array<int, NOTE_PERIODS> windows{};
    for (int m : note_budget_reference) {
        const int64_t low = std::max<int64_t>(0, int64_t{m} - tolerance);
        const int64_t high = std::min<int64_t>(NOTE_PERIODS - 1, int64_t{m} + tolerance);
        for (int64_t k = low; k <= high; ++k)
            ++windows[static_cast<size_t>(k)];
    }
    return windows;
}

int32_t note_budget_round(int32_t period, int64_t step)
{
    const int64_t q = period + step / 2;
    const int64_t rounded = q - q % step;
    if (rounded < NOTE_PERIODS)
        return static_cast<int32_t>(rounded);
    return static_cast<int32_t>((NOTE_PERIODS - 1) - (NOTE_PERIODS - 1) % step);
}

int64_t note_budget_popularity(int64_t rows, int windows)
{
    // power[w] = 3^w, held at the ceiling.
    static const std::array<int64_t, NOTE_REFERENCES + 1> power = [] {
        std::array<int64_t, NOTE_REFERENCES + 1> p{};
        p[0] = 1;
        for (size_t w = 1; w < p.size(); ++w)
            p[w] = std::min(p[w - 1] * 3, popularity_ceiling);
        return p;
    }();
    const int64_t factor = power[static_cast<size_t>(std::clamp(windows, 0, NOTE_REFERENCES))];
    if (rows <= 0 || rows <= popularity_ceiling / factor)
        return rows * factor;
    return popularity_ceiling;
}

// From this step on every period a pass moves falls to 0, so passes change the song only when
// the step passes the counter of a remaining period; the passes between are counted, not run.
constexpr int64_t collapse_step = NOTE_PERIODS;

note_budget_plan note_budget_plan_passes(const note_histogram &rows, int wanted, int tolerance)
{
    note_budget_plan plan;
    std::vector<int> used;  // the original periods that rows hold
    for (int p = 0; p < NOTE_PERIODS; ++p) {
        plan.period[static_cast<size_t>(p)] = p;
        if (rows[static_cast<size_t>(p)] > 0)
            used.push_back(p);
    }
    const std::array<int, NOTE_PERIODS> windows = note_budget_windows(tolerance);

    // Rows per period as they stand at the start of a pass, and the periods that hold any.
    note_histogram current = rows, next{};
    std::vector<int> live = used, next_live;
    std::array<int64_t, NOTE_PERIODS> counter{};
    std::array<int32_t, NOTE_PERIODS> target{};
    std::array<bool, NOTE_PERIODS> adjust{};
    int64_t step = 1;
    for (;;) {
        const int distinct = static_cast<int>(live.size());
        if (distinct <= wanted) {
            plan.passes.push_back({distinct, 0, 0, 1});
            return plan;
        }
        ++step;

        // Which periods this pass moves, and where, from the counts at its start.
        int64_t ticks = 0, snapped = 0;
        for (int p : live) {
            const size_t k = static_cast<size_t>(p);
            snapped += current[k] * windows[k];
            counter[k] = note_budget_popularity(current[k], windows[k]);
            adjust[k] = p != 0 && counter[k] < step;
            if (adjust[k]) {
                ticks += current[k];
                target[k] = note_budget_round(p, step);
            }
        }
        // Passes that find every remaining period at or above their step change nothing.
        if (step > collapse_step && ticks == 0) {
            int64_t lowest = INT64_MAX;
            for (int p : live)
                if (p != 0)
                    lowest = std::min(lowest, counter[static_cast<size_t>(p)]);
            const int64_t idle = lowest + 1 - step;
            plan.passes.push_back({distinct, step, 0, idle});
            plan.snapped += snapped * idle;
            step += idle - 1;
            continue;
        }
        plan.snapped += snapped;

        next_live.clear();
        for (int p : live) {
            const size_t k = static_cast<size_t>(p);
            const int dest = adjust[k] ? target[k] : p;
            if (next[static_cast<size_t>(dest)] == 0)
                next_live.push_back(dest);
            next[static_cast<size_t>(dest)] += current[k];
            current[k] = 0;
        }
        for (int p : next_live) {
            current[static_cast<size_t>(p)] = next[static_cast<size_t>(p)];
            next[static_cast<size_t>(p)] = 0;
        }
        live.swap(next_live);

        // Every original period follows the period its rows hold now.
        for (int o : used) {
            int32_t &p = plan.period[static_cast<size_t>(o)];
            if (adjust[static_cast<size_t>(p)]) {
                p = target[static_cast<size_t>(p)];
                plan.moved[static_cast<size_t>(o)] = true;
            }
        }
        plan.passes.push_back({distinct, step, ticks, 1});
        plan.adjusted += ticks;
    }
}

void note_budget_apply(const note_budget_plan &plan, song_set &set)
{
    for (song_channel &ch : set.channels) {
        for (int32_t &tone : ch.rows.tone) {
            const size_t o = static_cast<size_t>(tone & TONE_PERIOD_MASK);
            if (plan.moved[o])
                tone = (tone & TONE_FLAG_MASK) + plan.period[o];
        }
    }
}
