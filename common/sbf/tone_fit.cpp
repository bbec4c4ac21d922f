#include "tone_fit.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

double tone_fit_cents(int32_t from, int32_t to)
{
    return std::fabs(1200.0 * std::log2(static_cast<double>(from) / static_cast<double>(to)));
}

namespace {

// A run of neighbouring used periods that plays as one of them. Groups are named by the index of
// their lowest period in the sorted list of used periods.
struct group {
    int low = 0, high = 0;  // indices of its lowest and highest period
    int32_t period = 0;     // the period it plays as
    int64_t rows = 0;       // rows over all its periods
    int prev = -1, next = -1;
};

// The merge of a group with the next one: its largest move, the rows it moves, the lower group's
// name (ordering ties by pitch), and the period the merged group plays as.
struct merge {
    double cents = 0;
    int64_t moved = 0;
    int low = 0;
    int32_t period = 0;

    bool operator<(const merge &o) const { return std::tie(cents, moved, low) < std::tie(o.cents, o.moved, o.low); }
};

class merger {
public:
    explicit merger(const tone_fit_histogram &rows)
    {
        for (int p = 1; p < TONE_FIT_PERIODS; ++p)
            if (rows[static_cast<size_t>(p)] > 0)
                used_.push_back(p);
        groups_.resize(used_.size());
        for (size_t i = 0; i < used_.size(); ++i) {
            const int g = static_cast<int>(i);
            groups_[i] = group{g, g, used_[i], rows[static_cast<size_t>(used_[i])], g - 1,
                               i + 1 < used_.size() ? g + 1 : -1};
        }
        merges_.resize(used_.size());
        for (size_t i = 0; i + 1 < used_.size(); ++i)
            queue(static_cast<int>(i));
    }

    int used() const { return static_cast<int>(used_.size()); }

    // Merges the cheapest neighbours until `count` groups remain.
    void merge_down_to(int count)
    {
        for (int left = used(); left > count && !queue_.empty(); --left) {
            const merge m = *queue_.begin();
            group &a = groups_[static_cast<size_t>(m.low)];
            const int b = a.next;
            unqueue(a.prev);
            unqueue(m.low);
            unqueue(b);
            const group &gb = groups_[static_cast<size_t>(b)];
            a.high = gb.high;
            a.rows += gb.rows;
            a.period = m.period;
            a.next = gb.next;
            if (a.next >= 0)
                groups_[static_cast<size_t>(a.next)].prev = m.low;
            queue(a.prev);
            queue(m.low);
        }
    }

    // Writes every used period's final period into the plan.
    void fill(tone_fit_plan &plan) const
    {
        for (int g = used_.empty() ? -1 : 0; g >= 0; g = groups_[static_cast<size_t>(g)].next) {
            const group &gr = groups_[static_cast<size_t>(g)];
            ++plan.distinct_after;
            for (int i = gr.low; i <= gr.high; ++i) {
                const int32_t p = used_[static_cast<size_t>(i)];
                plan.period[static_cast<size_t>(p)] = gr.period;
                if (p != gr.period)
                    plan.largest_cents = std::max(plan.largest_cents, tone_fit_cents(p, gr.period));
            }
        }
    }

private:
    std::vector<int32_t> used_;
    std::vector<group> groups_;
    std::vector<merge> merges_;  // the queued merge of each group with the next one
    std::set<merge> queue_;

    // The merge of group g with the next: the group with more rows keeps its period, so that the
    // fewer rows move; on equal rows the one that moves less far, then the lower period. The move
    // is largest for the far end of the group that moves.
    merge merge_of(int g) const
    {
        const group &a = groups_[static_cast<size_t>(g)];
        const group &b = groups_[static_cast<size_t>(a.next)];
        const merge down{tone_fit_cents(used_[static_cast<size_t>(b.high)], a.period), b.rows, g, a.period};
        const merge up{tone_fit_cents(used_[static_cast<size_t>(a.low)], b.period), a.rows, g, b.period};
        if (a.rows != b.rows)
            return a.rows > b.rows ? down : up;
        return up.cents < down.cents ? up : down;
    }

    void queue(int g)
    {
        if (g < 0 || groups_[static_cast<size_t>(g)].next < 0)
            return;
        merges_[static_cast<size_t>(g)] = merge_of(g);
        queue_.insert(merges_[static_cast<size_t>(g)]);
    }

    void unqueue(int g)
    {
        if (g >= 0 && groups_[static_cast<size_t>(g)].next >= 0)
            queue_.erase(merges_[static_cast<size_t>(g)]);
    }
};

}  // namespace

tone_fit_plan tone_fit_plan_merges(const tone_fit_histogram &rows, int limit)
{
    tone_fit_plan plan;
    for (int p = 0; p < TONE_FIT_PERIODS; ++p)
        plan.period[static_cast<size_t>(p)] = p;
    const bool zero = rows[0] > 0;
    merger m(rows);
    plan.distinct_before = m.used() + zero;
    m.merge_down_to(std::max(1, limit - zero));
    m.fill(plan);
    plan.distinct_after += zero;
    return plan;
}

tone_fit_result tone_fit_songs(std::vector<std::vector<psg_row>> &songs, int limit)
{
    tone_fit_histogram rows{};
    for (const auto &song : songs)
        for (const psg_row &row : song)
            for (int32_t t : row.tone)
                ++rows[static_cast<size_t>(t & TONE_PERIOD_MASK)];
    const tone_fit_plan plan = tone_fit_plan_merges(rows, limit);

    tone_fit_result r{plan.distinct_before, plan.distinct_after, 0, 0, plan.largest_cents};
    for (auto &song : songs) {
        for (psg_row &row : song) {
            for (int32_t &t : row.tone) {
                ++r.rows_total;
                const int32_t p = t & TONE_PERIOD_MASK, q = plan.period[static_cast<size_t>(p)];
                if (q != p) {
                    t = (t & ~TONE_PERIOD_MASK) | q;
                    ++r.rows_moved;
                }
            }
        }
    }
    return r;
}
