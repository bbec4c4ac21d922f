#include "sbf_pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <climits>

std::vector<int32_t> sbf_pack_periods(const std::vector<std::vector<psg_row>> &songs)
{
    // Periods are 12 bits: a table of those in use gives them in order at once.
    std::vector<bool> used(TONE_PERIOD_MASK + 1, false);
    for (const auto &rows : songs)
        for (const psg_row &row : rows)
            for (int32_t t : row.tone)
                used[static_cast<size_t>(t & TONE_PERIOD_MASK)] = true;
    std::vector<int32_t> periods;
    for (int32_t p = 0; p <= TONE_PERIOD_MASK; ++p)
        if (used[static_cast<size_t>(p)])
            periods.push_back(p);
    return periods;
}

std::vector<sbf_tone_entry> sbf_pack_tone_entries(const std::vector<int32_t> &periods, psg_chip chip)
{
    std::vector<sbf_tone_entry> entries;
    for (int32_t p : periods)
        entries.push_back(chip == psg_chip::sn ? sbf_tone_entry_sn(p) : sbf_tone_entry_ay(p));
    return entries;
}

namespace {

// Time byte: which tone streams and the noise stream give their next byte; the low nibble holds.
constexpr uint8_t time_tone_bit[3] = {0x80, 0x40, 0x20};
constexpr uint8_t TIME_NOISE_BIT = 0x10;
constexpr int HOLD_MAX = 15;

// A stream of bytes that each hold for up to 16 rows: a row that keeps the last value extends
// its hold while the nibble has room, otherwise the row takes a byte of its own.
class held_stream {
public:
    explicit held_stream(std::vector<uint8_t> &out) : out_(out) {}

    // A row that gives `value` (high nibble) as a new byte.
    void give(uint8_t value) { out_.push_back(value); }
    // A row that keeps `value` in force.
    void keep(uint8_t value)
    {
        if (out_.empty() || (out_.back() & HOLD_MAX) == HOLD_MAX)
            out_.push_back(value);
        else
            out_.back()++;
    }

private:
    std::vector<uint8_t> &out_;
};

uint8_t tone_index(const std::vector<int32_t> &periods, int32_t tone)
{
    const auto at = std::lower_bound(periods.begin(), periods.end(), tone & TONE_PERIOD_MASK);
    return static_cast<uint8_t>(at - periods.begin());
}

// The noise stream's byte of a row, and whether the row sends it.
uint8_t noise_byte(const psg_row &row, psg_chip chip)
{
    return static_cast<uint8_t>(row.noise & psg_noise_max(chip));
}

bool noise_sent(const std::vector<psg_row> &rows, size_t r, psg_chip chip)
{
    // The SN noise register is written exactly where the file marks it: writing it restarts the noise.
    if (chip == psg_chip::sn)
        return (rows[r].noise & NOISE_TRIGGER) != 0;
    return r == 0 || noise_byte(rows[r], chip) != noise_byte(rows[r - 1], chip);
}

}  // namespace

sbf_song_streams sbf_pack_song_streams(const std::vector<psg_row> &rows, const std::vector<int32_t> &periods,
                                       psg_chip chip)
{
    std::array<std::vector<uint8_t>, SBF_STREAMS_PER_SONG> s;
    held_stream time(s[SBF_TIME]);
    std::array<held_stream, 4> volume = {held_stream(s[SBF_VOLUME1]), held_stream(s[SBF_VOLUME2]),
                                         held_stream(s[SBF_VOLUME3]), held_stream(s[SBF_NOISE_VOLUME])};
    for (size_t r = 0; r < rows.size(); ++r) {
        const psg_row &row = rows[r];
        uint8_t flags = 0;
        for (int c = 0; c < 3; ++c) {
            if (r > 0 && (row.tone[c] & TONE_PERIOD_MASK) == (rows[r - 1].tone[c] & TONE_PERIOD_MASK))
                continue;
            flags |= time_tone_bit[c];
            s[static_cast<size_t>(c)].push_back(tone_index(periods, row.tone[c]));
        }
        if (noise_sent(rows, r, chip)) {
            flags |= TIME_NOISE_BIT;
            s[SBF_NOISE].push_back(noise_byte(row, chip));
        }
        if (flags != 0 || r == 0)
            time.give(flags);
        else
            time.keep(0);

        const int32_t levels[4] = {row.volume[0], row.volume[1], row.volume[2], row.noise_volume};
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t value = static_cast<uint8_t>((levels[k] & 0x0F) << 4);
            if (r > 0 && (s[SBF_VOLUME1 + k].back() & 0xF0) == value)
                volume[k].keep(value);
            else
                volume[k].give(value);
        }
    }
    sbf_song_streams song;
    for (size_t k = 0; k < s.size(); ++k)
        song[k] = std::move(s[k]);
    return song;
}

namespace {

// Most bytes a run of a k-byte pattern stands for: 32 counts above the two repetitions it starts at.
constexpr int run_most(int k)
{
    return k == 1 ? SBF_RUN1_MAX : 33 * k;
}
constexpr int run_least(int k)
{
    return k == 1 ? 3 : 2 * k;
}

// How far back along one hash chain a back-reference is looked for.
constexpr int CHAIN_STEPS = 128;
// How far a relative field reaches back.
constexpr int RELATIVE_REACH = 32768;

// Data bytes one parse looks at. Only the first command of each parse is written, so that the
// bytes it stores can be copied by the very next command; the window reaches well past the
// longest command, so that the command written is not shaped by the window's end.
constexpr size_t WINDOW = 256;

// What a stream's data gives every policy alike, found once: at each position the longest run of
// each pattern length (1 to 4, up to the most one run command stands for and the data's end), and
// the hash chain of the 4 bytes there.
struct stream_facts {
    std::vector<std::array<uint8_t, 4>> reach;
    std::vector<unsigned> chain;
    size_t longest = 0;  // the longest run a command can stand for; 0 for none

    explicit stream_facts(const std::vector<uint8_t> &data)
        : reach(data.size()), chain(data.size() < SBF_BACKREF_MIN ? 0 : data.size() - SBF_BACKREF_MIN + 1)
    {
        const size_t size = data.size();
        for (size_t k = 1; k <= 4; ++k) {
            // `repeats`: how many bytes from i + k on repeat the bytes k before them.
            size_t repeats = 0;
            for (size_t i = size; i-- > 0;) {
                repeats = i + k < size && data[i + k] == data[i] ? repeats + 1 : 0;
                const size_t most = static_cast<size_t>(run_most(static_cast<int>(k)));
                const size_t length = std::min({most, size - i, k + repeats});
                reach[i][k - 1] = static_cast<uint8_t>(length);
                if (length >= static_cast<size_t>(run_least(static_cast<int>(k))))
                    longest = std::max(longest, length);
            }
        }
        for (size_t i = 0; i < chain.size(); ++i)
            chain[i] = sbf_bank_index::hash(&data[i]);
    }
};

// The back-reference search at one data position, kept with what it depends on.
struct found_copy {
    int length = 0;
    int source = 0;
    int head = -2;            // the chain's newest position when searched (-2: never searched)
    int stored = 0;           // the bank's size then
    bool at_end = false;      // a copy looked at runs up to the stored end: more could lengthen it
    int lowest = INT_MAX;     // the lowest position looked at
    int refused = INT_MIN;    // the position below the reach that stopped the search, if any
};

// A later policy that writes what a pass writes for as long as every way the pass writes by uses
// only commands the later policy weighs too: with the same bank, the shortest way then is the
// same under both, tie-breaks included, since the policy's ways are a part of the pass's at costs
// no lower. The pass notes where the first way it writes by leaves the policy's commands.
struct pack_follower {
    size_t shortest_run;          // runs shorter are not weighed (SIZE_MAX: none)
    size_t literal_prefix;        // data bytes stored as inlines only
    size_t parted = SIZE_MAX;     // the data position of that way's parse (SIZE_MAX: never)
    size_t parted_size = 0;       // the bank's size then
};

// One policy's pass over a stream: its shortest run weighed (SIZE_MAX: none) and literal start,
// and where it begins: at data position `from`, after the first `bytes` bytes that pass `parent`
// wrote (at the stream's start, SIZE_MAX: none).
struct pack_pass {
    size_t shortest_run;
    size_t literal_prefix;
    size_t parent = SIZE_MAX;
    size_t from = 0;
    size_t bytes = 0;
    bool same = false;  // writes what an earlier pass writes
};

// How many of the first `most` bytes at a and b are equal, counted eight at a time.
int common_length(const uint8_t *a, const uint8_t *b, int most)
{
    int n = 0;
    for (; n + 8 <= most; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            const int first_bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y)
                                                                              : std::countl_zero(x ^ y);
            return n + first_bit / 8;
        }
    }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// The shortest-path parse of one stream under one policy. Each parse finds the cheapest way from
// the window's start to every position up to its end and writes the first command of the way to
// the end; the next parse starts where that command ends. Consecutive parses agree almost
// everywhere, so the ways are kept from one parse to the next, by data position, and only what
// the write can have changed is weighed again: positions reached by commands from before the new
// start, positions whose back-reference search the written bytes make stale, what depends on a
// position whose cost changed, and the positions new at the window's end.
//
// A way is one number: the bank's size after it above (the bytes before the window's start and
// the cost of the way from there, which is the same in every parse that contains the way), the
// position and kind of its last command below, reversed, so that of two ways that store the same,
// the one whose last command starts latest is the smaller.
class stream_packer {
public:
    // Runs shorter than `shortest_run` are not weighed, and the first `literal_prefix` data bytes
    // are stored as inlines only.
    stream_packer(std::vector<uint8_t> &bank, sbf_bank_index &index, const std::vector<uint8_t> &data,
                  const stream_facts &facts, sbf_ref_form form, size_t shortest_run, size_t literal_prefix)
        : bank_(bank), index_(index), data_(data), facts_(facts), form_(form), literal_prefix_(literal_prefix),
          n_(data.size())
    {
        // The shortest run of each pattern length weighed: whole repetitions, from two on (three
        // bytes of one), none shorter than `shortest_run`.
        for (size_t k = 1; k <= 4; ++k) {
            size_t first = static_cast<size_t>(run_least(static_cast<int>(k)));
            if (first < shortest_run)
                first = shortest_run == SIZE_MAX ? NO_RUN : (shortest_run + k - 1) / k * k;
            first_run_[k - 1] = std::min(first, NO_RUN);
        }
    }

    // Appends the stream from data position `from` on, its commands before that already in the
    // bank from `start` on, closed by its end marker; false as soon as it is sure to take more than
    // `most` bytes (the bank then holds part of it). `followers` learn where they part from it.
    bool pack(size_t start, size_t from, size_t most, std::vector<pack_follower> &followers)
    {
        size_t pos = from;
        while (pos < n_) {
            const size_t indexed = index_.indexed;
            index_.catch_up(bank_);
            parse(pos, indexed);
            pos = write(pos, followers);
            if (bank_.size() - start + sbf_pack_least(n_ - pos) > most)
                return false;
        }
        sbf_put_end(bank_);
        index_.catch_up(bank_);
        return true;
    }

private:
    std::vector<uint8_t> &bank_;
    sbf_bank_index &index_;
    const std::vector<uint8_t> &data_;
    const stream_facts &facts_;
    sbf_ref_form form_;
    size_t literal_prefix_;
    size_t n_;
    static constexpr size_t NO_RUN = 255;  // longer than any run: none weighed
    std::array<size_t, 4> first_run_{};

    // Longest reach of one command, and how far past a window's end commands from inside it land.
    static constexpr size_t LONGEST = 132;
    static constexpr size_t SPAN = 512;
    static_assert(WINDOW + LONGEST < SPAN);
    static constexpr uint64_t NO_WAY = UINT64_MAX;

    // Per data position: the cheapest way found into it (for positions past the window's end, of
    // the runs and copies from inside it), and for positions that have been weighed, the bank size
    // of their way and the length of their back-reference (0 for none).
    std::vector<uint64_t> way_ = std::vector<uint64_t>(n_ + SPAN, NO_WAY);
    std::vector<int> size_ = std::vector<int>(n_ + 1, 0);
    std::vector<uint8_t> copy_ = std::vector<uint8_t>(n_ + 1, 0);
    std::vector<found_copy> copies_ = std::vector<found_copy>(n_);
    // Weighed positions that a back-reference may start at, by the low bits of their hash chain,
    // newest first: the newest of each bucket, and per position the one before it (-1: none).
    static constexpr size_t BUCKETS = 512;
    std::array<int, BUCKETS> newest_ = filled(-1);
    std::vector<int> older_ = std::vector<int>(n_, -1);
    // Weighed positions whose search looked at a copy running up to the stored end.
    std::vector<int> at_end_, ends_;
    // Inlines into the positions new at a window's end: the weighed positions fed so far, of the
    // last 64 the one with the least bank size less position (the latest on a tie) at the front.
    // Kept from one parse to the next until a position in it changes its bank size.
    std::vector<int> queue_;
    size_t front_ = 0, fed_ = 0;
    bool queue_stale_ = false;

    // The window of the current parse: its start and end; the end of the previous one.
    size_t start_ = 0, end_ = 0, old_end_ = 0;
    // Positions start_ + b to look at again (bit b), and those whose search may be stale.
    std::array<uint64_t, SPAN / 64> look_{}, stale_{};

    static std::array<int, BUCKETS> filled(int value)
    {
        std::array<int, BUCKETS> a;
        a.fill(value);
        return a;
    }

    static uint64_t way(int size, size_t from, sbf_kind kind)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32 |
               (UINT32_MAX - static_cast<uint32_t>(from * 8 + kind));
    }
    static int way_size(uint64_t w) { return static_cast<int>(w >> 32); }
    static size_t way_from(uint64_t w) { return (UINT32_MAX - static_cast<uint32_t>(w)) / 8; }
    static sbf_kind way_kind(uint64_t w) { return static_cast<sbf_kind>((UINT32_MAX - static_cast<uint32_t>(w)) % 8); }

    static void mark(std::array<uint64_t, SPAN / 64> &bits, size_t b) { bits[b / 64] |= uint64_t(1) << (b % 64); }
    static bool marked(const std::array<uint64_t, SPAN / 64> &bits, size_t b)
    {
        return (bits[b / 64] >> (b % 64) & 1) != 0;
    }

    static sbf_kind run_kind(size_t k)
    {
        static constexpr sbf_kind kinds[4] = {SBF_RUN, SBF_RUN2, SBF_RUN3, SBF_RUN4};
        return kinds[k - 1];
    }

    // The farthest position a command from weighed position u reaches.
    size_t reach_end(size_t u) const
    {
        size_t longest = std::max<size_t>(SBF_INLINE_MAX, copy_[u]);
        if (u >= literal_prefix_)
            for (size_t k = 1; k <= 4; ++k)
                if (facts_.reach[u][k - 1] >= first_run_[k - 1])
                    longest = std::max<size_t>(longest, facts_.reach[u][k - 1]);
        return std::min(n_, u + longest);
    }

    // Whether `w`, found for t, is still the cheapest of the commands offered to t: none was
    // offered, or its last command starts at a position weighed in this window and stands as it
    // was offered. Every position weighed has offered its commands, so none is cheaper.
    bool holds(uint64_t w, size_t t) const
    {
        if (w == NO_WAY)
            return true;
        const size_t u = way_from(w);
        if (u < start_ || u >= t || u >= end_)
            return false;
        const int size = way_size(w);
        const sbf_kind kind = way_kind(w);
        if (kind == SBF_INLINE)
            return t <= end_ && t - u <= static_cast<size_t>(SBF_INLINE_MAX) &&
                   size == size_[u] + static_cast<int>(t - u) + 1;
        if (kind == SBF_BACKREF)
            return copy_[u] >= t - u && size == size_[u] + 3;
        const int k = sbf_run_pattern(kind);
        return k > 0 && size == size_[u] + k + 1;
    }

    // The cheapest way into t from the weighed positions, found afresh; inlines only when t lies
    // in the window.
    uint64_t gather(size_t t) const
    {
        const size_t lo = std::max(start_, t >= LONGEST ? t - LONGEST : 0), hi = std::min(t, end_);  // u < hi
        uint64_t best = NO_WAY;
        if (t <= end_)
            for (size_t u = std::max(lo, t - std::min<size_t>(t, SBF_INLINE_MAX)); u < hi; ++u)
                best = std::min(best, way(size_[u] + static_cast<int>(t - u) + 1, u, SBF_INLINE));
        for (size_t k = 1; k <= 4; ++k)
            for (size_t length = first_run_[k - 1]; length <= std::min<size_t>(t - lo, run_most(static_cast<int>(k)));
                 length += k) {
                const size_t u = t - length;
                if (u < hi && u >= literal_prefix_ && facts_.reach[u][k - 1] >= length)
                    best = std::min(best, way(size_[u] + static_cast<int>(k) + 1, u, run_kind(k)));
            }
        for (size_t u = std::max(lo, t >= SBF_BACKREF_MAX ? t - SBF_BACKREF_MAX : 0);
             u < hi && u + SBF_BACKREF_MIN <= t; ++u)
            if (copy_[u] >= t - u)
                best = std::min(best, way(size_[u] + 3, u, SBF_BACKREF));
        return best;
    }

    // Offers one command to the positions first, first + step, ... up to last. With `watch`, a
    // position of the window whose bank size falls is looked at again.
    void offer(size_t first, size_t last, size_t step, uint64_t w, bool watch)
    {
        uint64_t *b = way_.data();
        if (!watch) {
            for (size_t t = first; t <= last; t += step)
                b[t] = std::min(b[t], w);
            return;
        }
        for (size_t t = first; t <= last; t += step)
            if (w < b[t]) {
                if (t < end_ && way_size(w) < way_size(b[t]))
                    mark(look_, t - start_);
                b[t] = w;
            }
    }

    // The runs and the back-reference from weighed position u.
    void offer_from(size_t u, bool watch)
    {
        if (u < literal_prefix_)
            return;
        const int size = size_[u];
        for (size_t k = 1; k <= 4; ++k) {
            const size_t length = facts_.reach[u][k - 1];
            if (first_run_[k - 1] <= length)
                offer(u + first_run_[k - 1], u + length, k, way(size + static_cast<int>(k) + 1, u, run_kind(k)), watch);
        }
        if (copy_[u] >= SBF_BACKREF_MIN)
            offer(u + SBF_BACKREF_MIN, u + copy_[u], 1, way(size + 3, u, SBF_BACKREF), watch);
    }

    // Weighs position u of the window with its way final: its search, then its commands.
    void weigh(size_t u, bool fresh)
    {
        const int size = way_size(way_[u]);
        const bool moved = !fresh && size != size_[u];
        if (!fresh && !moved && !marked(stale_, u - start_))
            return;
        const size_t reached = fresh ? u : reach_end(u);
        const uint8_t old_copy = fresh ? 0 : copy_[u];
        const int old_size = size_[u];
        size_[u] = size;
        copy_[u] = 0;
        if (u >= literal_prefix_ && u + SBF_BACKREF_MIN <= n_) {
            // A field written at this size reaches back only so far in the relative form.
            const int reach = form_ == SBF_REF_RELATIVE ? size + 1 - RELATIVE_REACH : INT_MIN;
            const found_copy &found = copy_at(u, reach);
            if (found.length >= SBF_BACKREF_MIN)
                copy_[u] = static_cast<uint8_t>(found.length);
            if (found.at_end)
                at_end_.push_back(static_cast<int>(u));
            if (fresh) {
                int &head = newest_[facts_.chain[u] % BUCKETS];
                older_[u] = head;
                head = static_cast<int>(u);
            }
        }
        if (fresh) {
            offer_from(u, false);
            return;
        }
        if (!moved && copy_[u] == old_copy)
            return;
        if (moved && u < fed_)
            queue_stale_ = true;
        // Positions whose way ends with a command from u are looked at again. Where u's commands
        // cost no less and its copy is no longer, nothing else can change; otherwise they are
        // offered anew, inlines to the positions already weighed included.
        const uint32_t from_u = UINT32_MAX - static_cast<uint32_t>(u * 8);
        for (size_t t = u + 1; t <= reached; ++t) {
            const uint32_t low = static_cast<uint32_t>(way_[t]);
            if (low <= from_u && low > from_u - 8 && way_[t] != NO_WAY)
                mark(look_, t - start_);
        }
        if (size >= old_size && copy_[u] <= old_copy)
            return;
        for (size_t t = u + 1; t <= std::min(old_end_, u + SBF_INLINE_MAX); ++t)
            offer(t, t, 1, way(size + static_cast<int>(t - u) + 1, u, SBF_INLINE), true);
        offer_from(u, true);
    }

    // The cheapest inline into new position t from the weighed positions before it.
    uint64_t inline_into(size_t t)
    {
        const size_t lowest = std::max(start_, t - std::min<size_t>(t, SBF_INLINE_MAX));
        if (queue_stale_ || fed_ < lowest) {
            queue_.clear();
            front_ = 0;
            fed_ = lowest;
            queue_stale_ = false;
        }
        for (; fed_ < t; ++fed_) {
            const int key = size_[fed_] - static_cast<int>(fed_);
            while (queue_.size() > front_ && size_[static_cast<size_t>(queue_.back())] - queue_.back() >= key)
                queue_.pop_back();
            queue_.push_back(static_cast<int>(fed_));
        }
        while (static_cast<size_t>(queue_[front_]) < lowest)
            ++front_;
        const size_t u = static_cast<size_t>(queue_[front_]);
        return way(size_[u] + static_cast<int>(t - u) + 1, u, SBF_INLINE);
    }

    // Finds the cheapest ways from `pos` to every position up to the window's end; `indexed` is
    // where the bank's index stood before the last write.
    void parse(size_t pos, size_t indexed)
    {
        const bool first = end_ == 0;
        const size_t old_start = first ? pos : start_;
        old_end_ = first ? pos : end_;
        start_ = pos;
        end_ = std::min(n_, pos + WINDOW);
        look_.fill(0);
        stale_.fill(0);

        // Searches the written bytes can change: those on the chain of a newly indexed position,
        // and those that looked at a copy running up to the old stored end.
        const auto stale = [&](size_t u) {
            if (u >= start_ && u < old_end_) {
                mark(stale_, u - start_);
                mark(look_, u - start_);
            }
        };
        for (size_t p = indexed; p < index_.indexed; ++p) {
            const unsigned chain = sbf_bank_index::hash(&bank_[p]);
            for (int u = newest_[chain % BUCKETS]; u >= static_cast<int>(start_); u = older_[static_cast<size_t>(u)])
                if (facts_.chain[static_cast<size_t>(u)] == chain)
                    stale(static_cast<size_t>(u));
        }
        ends_.swap(at_end_);
        at_end_.clear();
        for (int u : ends_)
            stale(static_cast<size_t>(u));

        // Positions whose way ends with a command from before the new start.
        size_t dropped = pos;
        for (size_t u = old_start; u < pos; ++u)
            dropped = std::max(dropped, reach_end(u));
        const uint32_t from_pos = UINT32_MAX - static_cast<uint32_t>(pos * 8);
        for (size_t t = pos + 1; t <= std::min(dropped, old_end_ + LONGEST); ++t)
            if (static_cast<uint32_t>(way_[t]) > from_pos && way_[t] != NO_WAY)
                mark(look_, t - start_);

        way_[pos] = way(static_cast<int>(bank_.size()), pos, SBF_NONE);
        if (first)
            mark(look_, 0);
        for (size_t t = old_end_; t <= end_; ++t)
            mark(look_, t - start_);

        for (size_t word = 0; word < look_.size(); ++word)
            while (look_[word] != 0) {
                const size_t b = static_cast<size_t>(std::countr_zero(look_[word]));
                look_[word] &= look_[word] - 1;
                const size_t t = start_ + word * 64 + b;
                if (t > n_)
                    continue;
                if (t != pos) {
                    uint64_t w = way_[t];
                    if (!holds(w, t))
                        w = gather(t);
                    else if (t > old_end_ && t <= end_)
                        w = std::min(w, inline_into(t));
                    way_[t] = w;
                }
                if (t < end_)
                    weigh(t, t >= old_end_ && (t > pos || first || old_end_ == pos));
            }
    }

    // The longest copy of the data at i (up to the data's end) along its hash chain, from no
    // position below `reach`: the first found of that length, as the chain runs from the newest
    // position back. A search stays good for later windows while its chain has no new position,
    // no copy it looked at runs up to the stored end (more stored bytes could lengthen it), and
    // the reach lets it look at the same positions.
    const found_copy &copy_at(size_t i, int reach)
    {
        found_copy &f = copies_[i];
        const unsigned chain = facts_.chain[i];
        const int head = index_.head[chain];
        const int stored = static_cast<int>(bank_.size());
        const bool same_reach = (f.refused == INT_MIN || reach > f.refused) && reach <= f.lowest;
        if (f.head == head && (!f.at_end || f.stored == stored) && same_reach)
            return f;
        const int want = static_cast<int>(std::min<size_t>(SBF_BACKREF_MAX, data_.size() - i));
        f = found_copy{};
        f.head = head;
        f.stored = stored;
        int steps = 0;
        for (int j = head; j >= 0 && steps < CHAIN_STEPS; j = index_.prev[static_cast<size_t>(j)], ++steps) {
            // Chains run from the newest position back: a relative field only gets further away.
            if (j < reach) {
                f.refused = j;
                break;
            }
            f.lowest = j;
            const int limit = std::min(want, stored - j);
            const uint8_t *source = &bank_[static_cast<size_t>(j)];
            if (limit <= f.length) {
                // Cut short by the stored end: too short to count, unless more stored bytes lengthen it.
                f.at_end = f.at_end || common_length(source, &data_[i], limit) == limit;
                continue;
            }
            // Only a copy longer than the best so far counts: one that differs at the best's
            // length is passed over without comparing the rest.
            const size_t at = static_cast<size_t>(f.length);
            if (source[at] != data_[i + at])
                continue;
            const int length = common_length(source, &data_[i], limit);
            f.at_end = f.at_end || (length == limit && limit < want);
            if (length > f.length) {
                f.length = length;
                f.source = j;
                if (length == want)
                    break;
            }
        }
        return f;
    }

    // Writes the first command of the cheapest way to the window's end; returns the data
    // position it reaches. Followers that the way leaves part from the pass here.
    size_t write(size_t pos, std::vector<pack_follower> &followers)
    {
        // Along the way: where its first command other than an inline starts, and its shortest run.
        size_t coded = SIZE_MAX, shortest = SIZE_MAX;
        size_t first = end_;
        for (;;) {
            const size_t from = way_from(way_[first]);
            const sbf_kind kind = way_kind(way_[first]);
            if (kind != SBF_INLINE) {
                coded = from;
                if (kind != SBF_BACKREF)
                    shortest = std::min(shortest, first - from);
            }
            if (from == pos)
                break;
            first = from;
        }
        for (pack_follower &f : followers)
            if (f.parted == SIZE_MAX && (coded < f.literal_prefix || shortest < f.shortest_run)) {
                f.parted = pos;
                f.parted_size = bank_.size();
            }
        sbf_put_command(bank_, way_kind(way_[first]), static_cast<int>(first - pos), &data_[pos],
                        copies_[pos].source, form_);
        return first;
    }
};

// A back-reference copies stored bytes, so only what a stream stores as literals can be copied by
// later streams and later parts of it: a short run or copy is cheap where it stands but leaves
// nothing to copy. Each stream is therefore parsed under a few policies (all runs; long runs only;
// no runs; and the last two with the stream's start stored as literals, for streams that repeat
// it), and the smallest result is kept. False, with the bank as it was, when every policy is sure
// to take more than `most` bytes.
bool pack_stream(std::vector<uint8_t> &bank, sbf_bank_index &index, const std::vector<uint8_t> &data, sbf_ref_form form,
                 size_t most)
{
    struct policy {
        size_t shortest_run;
        size_t literal_prefix;
    };
    static constexpr policy policies[] = {{0, 0}, {16, 0}, {SIZE_MAX, 0}, {16, 256}, {SIZE_MAX, 512}};
    const size_t start = bank.size();
    const stream_facts facts(data);

    // A policy that weighs the same commands as an earlier one writes the same bytes: where the
    // stream has no run it may weigh, or its literal start is all of it.
    std::vector<pack_pass> passes;
    for (const policy &p : policies) {
        const size_t prefix = std::min(p.literal_prefix, data.size());
        const bool any_run = prefix < data.size() && p.shortest_run != SIZE_MAX && facts.longest > 0 &&
                             facts.longest >= p.shortest_run;
        const pack_pass pass{any_run ? p.shortest_run : SIZE_MAX, prefix};
        if (std::none_of(passes.begin(), passes.end(), [&](const pack_pass &q) {
                return q.shortest_run == pass.shortest_run && q.literal_prefix == pass.literal_prefix;
            }))
            passes.push_back(pass);
    }

    // Each pass takes along the later ones that begin where it begins and weigh only commands it
    // weighs: a later pass that never parts from it writes its bytes and so is not smaller; one
    // that parts begins there, from its bytes up to that point.
    const auto within = [](const pack_pass &a, const pack_pass &b) {
        return b.shortest_run >= a.shortest_run &&
               std::max(b.literal_prefix, a.from) >= std::max(a.literal_prefix, a.from);
    };
    std::vector<std::vector<uint8_t>> written(passes.size());
    std::vector<uint8_t> best;
    bool found = false;
    for (size_t k = 0; k < passes.size(); ++k) {
        const pack_pass p = passes[k];
        if (p.same)
            continue;
        if (p.parent != SIZE_MAX)
            bank.insert(bank.end(), written[p.parent].begin(),
                        written[p.parent].begin() + static_cast<std::ptrdiff_t>(p.bytes));
        std::vector<pack_follower> followers;
        std::vector<size_t> follower_pass;
        for (size_t i = k + 1; i < passes.size(); ++i) {
            const pack_pass &q = passes[i];
            if (!q.same && q.parent == p.parent && q.from == p.from && within(p, q)) {
                followers.push_back(pack_follower{q.shortest_run, q.literal_prefix});
                follower_pass.push_back(i);
            }
        }

        // A policy sure to pass the room left cannot be the one kept when the bank fits.
        const size_t room = found ? std::min(most, best.size() - 1) : most;
        if (stream_packer(bank, index, data, facts, form, p.shortest_run, p.literal_prefix)
                .pack(start, p.from, room, followers) &&
            (!found || bank.size() - start < best.size())) {
            best.assign(bank.begin() + static_cast<std::ptrdiff_t>(start), bank.end());
            found = true;
        }
        written[k].assign(bank.begin() + static_cast<std::ptrdiff_t>(start), bank.end());
        for (size_t f = 0; f < followers.size(); ++f) {
            pack_pass &q = passes[follower_pass[f]];
            if (followers[f].parted == SIZE_MAX) {
                q.same = true;
            } else {
                q.from = followers[f].parted;
                q.bytes = followers[f].parted_size - start;
                q.parent = q.bytes == 0 ? SIZE_MAX : k;  // parted at once: begins at the stream's start
            }
        }
        index.withdraw(bank, start);
        bank.resize(start);
    }
    if (!found)
        return false;
    bank.insert(bank.end(), best.begin(), best.end());
    index.catch_up(bank);
    return true;
}

}  // namespace

size_t sbf_pack_least(size_t data_bytes)
{
    // Of all commands a run of four bytes stands for the most data for what it stores: 132 for 5.
    return (5 * data_bytes + 131) / 132 + 3;
}

std::optional<std::vector<uint8_t>> sbf_pack_bank(const std::vector<sbf_song_streams> &songs,
                                                  const std::vector<sbf_tone_entry> &tones, sbf_ref_form form)
{
    // The bank is refused as soon as the bytes written and the least the rest can take pass the
    // largest bank: before any parse when the plain streams alone are sure not to fit.
    size_t rest = SBF_SONG_RECORD_SIZE * songs.size() + 2 * tones.size();
    for (const auto &song : songs)
        for (const auto &stream : song)
            if (stream)
                rest += sbf_pack_least(stream->size());
    if (SBF_HEADER_SIZE + rest > static_cast<size_t>(SBF_BANK_MAX))
        return std::nullopt;

    sbf_bank_index index;
    bool too_big = false;
    auto bank = sbf_lay_out_bank(songs, tones, [&](std::vector<uint8_t> &out, const std::vector<uint8_t> &data) {
        if (too_big)
            return;
        const size_t least = sbf_pack_least(data.size());
        rest -= least;
        const size_t used = out.size() + rest;
        too_big = used + least > static_cast<size_t>(SBF_BANK_MAX) ||
                  !pack_stream(out, index, data, form, static_cast<size_t>(SBF_BANK_MAX) - used);
    });
    if (too_big)
        return std::nullopt;
    return bank;
}
