#include "sbf_pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <climits>

std::vector<int32_t> sbf_pack_periods(const std::vector<std::vector<psg_row>> &songs)
{
    std::vector<int32_t> periods;
    for (const auto &rows : songs)
        for (const psg_row &row : rows)
            for (int32_t t : row.tone)
                periods.push_back(t & TONE_PERIOD_MASK);
    std::sort(periods.begin(), periods.end());
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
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
    bool at_end = false;      // a copy looked at could run on into bytes not stored yet
    int lowest = INT_MAX;     // the lowest position looked at
    int refused = INT_MIN;    // the position below the reach that stopped the search, if any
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

class stream_packer {
public:
    // Runs shorter than `shortest_run` are not weighed, and the first `literal_prefix` data bytes
    // are stored as inlines only.
    stream_packer(std::vector<uint8_t> &bank, sbf_bank_index &index, const std::vector<uint8_t> &data,
                  const stream_facts &facts, sbf_ref_form form, size_t shortest_run, size_t literal_prefix)
        : bank_(bank), index_(index), data_(data), facts_(facts), form_(form), literal_prefix_(literal_prefix)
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

    // Appends the stream, closed by its end marker; false as soon as it is sure to take more than
    // `most` bytes (the bank then holds part of it).
    bool pack(size_t most)
    {
        const size_t start = bank_.size();
        size_t pos = 0;
        while (pos < data_.size()) {
            index_.catch_up(bank_);
            const size_t end = std::min(data_.size(), pos + WINDOW);
            parse(pos, end);
            pos = write(pos, end);
            if (bank_.size() - start + sbf_pack_least(data_.size() - pos) > most)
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
    static constexpr size_t NO_RUN = 255;  // longer than any run: none weighed
    std::array<size_t, 4> first_run_{};
    // The cheapest way found to reach each data position of the window as one number: the bytes
    // stored so far above, the command that ends there (its start in the window and its kind)
    // below, reversed so that of two ways that store the same, the one offered later is the smaller.
    std::vector<uint32_t> best_;
    std::vector<size_t> starts_;
    std::vector<found_copy> copies_ = std::vector<found_copy>(data_.size());

    static constexpr int WAY_BITS = 12;
    static constexpr uint32_t WAY_MASK = (1u << WAY_BITS) - 1;
    static_assert(WINDOW * 8 + 7 <= WAY_MASK);
    static uint32_t way(int cost, size_t from, sbf_kind kind)
    {
        return static_cast<uint32_t>(cost) << WAY_BITS | (WAY_MASK - static_cast<uint32_t>(from * 8 + kind));
    }
    static int way_cost(uint32_t w) { return static_cast<int>(w >> WAY_BITS); }
    static size_t way_from(uint32_t w) { return (WAY_MASK - (w & WAY_MASK)) / 8; }
    static sbf_kind way_kind(uint32_t w) { return static_cast<sbf_kind>((WAY_MASK - (w & WAY_MASK)) % 8); }

    // Offers one command to the positions first, first + step, ... up to last. Of paths that store
    // the same, the one whose last command starts latest wins (positions are weighed in order, and
    // a later offer is the smaller): the window's leftovers then fall at its end, which is parsed
    // again, and the commands written are long.
    void relax(size_t first, size_t last, size_t step, uint32_t offer)
    {
        uint32_t *b = best_.data();
        size_t t = first;
        if (step == 1) {
            for (; t + 8 <= last + 1; t += 8)
                for (size_t k = 0; k < 8; ++k)
                    b[t + k] = std::min(b[t + k], offer);
        }
        for (; t <= last; t += step)
            b[t] = std::min(b[t], offer);
    }

    // Shortest paths from `pos` (window position 0) to every position up to `end`.
    void parse(size_t pos, size_t end)
    {
        const size_t size = end - pos;
        best_.assign(size + 1, UINT32_MAX);
        best_[0] = way(0, 0, SBF_NONE);

        // An inline from w to t stores t - w + 1 bytes: the best one into t starts at the w of the
        // last 64 with the least cost[w] - w (the latest on a tie), kept at the front of `starts`.
        starts_.assign(size + 1, 0);
        size_t front = 0, back = 0;
        for (size_t w = 0; w <= size; ++w) {
            while (back > front && starts_[front] + SBF_INLINE_MAX < w)
                ++front;
            if (back > front) {
                const size_t from = starts_[front];
                const int cost = way_cost(best_[from]) - static_cast<int>(from) + static_cast<int>(w) + 1;
                if (cost < way_cost(best_[w]) || (cost == way_cost(best_[w]) && from > way_from(best_[w])))
                    best_[w] = way(cost, from, SBF_INLINE);
            }
            if (w == size)
                break;
            const int cost = way_cost(best_[w]);
            while (back > front && way_cost(best_[starts_[back - 1]]) - static_cast<int>(starts_[back - 1]) >=
                                       cost - static_cast<int>(w))
                --back;
            starts_[back++] = w;

            const size_t i = pos + w;
            const size_t left = size - w;
            if (i < literal_prefix_)
                continue;
            weigh_runs(i, w, left, cost);
            weigh_backref(i, w, left, cost);
        }
    }

    void weigh_runs(size_t i, size_t w, size_t left, int cost)
    {
        static constexpr sbf_kind kinds[4] = {SBF_RUN, SBF_RUN2, SBF_RUN3, SBF_RUN4};
        const std::array<uint8_t, 4> &reach = facts_.reach[i];
        for (size_t k = 1; k <= 4; ++k) {
            const size_t length = std::min<size_t>(reach[k - 1], left);
            if (first_run_[k - 1] <= length)
                relax(w + first_run_[k - 1], w + length, k, way(cost + static_cast<int>(k) + 1, w, kinds[k - 1]));
        }
    }

    // The longest copy of the data at i from stored bytes that a field written at this cost reaches.
    void weigh_backref(size_t i, size_t w, size_t left, int cost)
    {
        if (left < static_cast<size_t>(SBF_BACKREF_MIN))
            return;
        const int field_pos = static_cast<int>(bank_.size()) + cost + 1;
        const int reach = form_ == SBF_REF_RELATIVE ? field_pos - RELATIVE_REACH : INT_MIN;
        const found_copy &found = copy_at(i, reach);
        const size_t best = std::min(static_cast<size_t>(found.length), left);
        if (best >= static_cast<size_t>(SBF_BACKREF_MIN))
            relax(w + SBF_BACKREF_MIN, w + best, 1, way(cost + 3, w, SBF_BACKREF));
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
            f.at_end = f.at_end || limit < want;
            // Only a copy longer than the best so far counts: one that differs at the best's
            // length is passed over without comparing the rest.
            const size_t at = static_cast<size_t>(f.length);
            if (limit <= f.length || bank_[static_cast<size_t>(j) + at] != data_[i + at])
                continue;
            const int length = common_length(&bank_[static_cast<size_t>(j)], &data_[i], limit);
            if (length > f.length) {
                f.length = length;
                f.source = j;
                if (length == want)
                    break;
            }
        }
        return f;
    }

    // Writes the first command of the shortest path to the window's end; returns the data
    // position it reaches.
    size_t write(size_t pos, size_t end)
    {
        size_t first = end - pos;
        while (way_from(best_[first]) > 0)
            first = way_from(best_[first]);
        const sbf_kind kind = way_kind(best_[first]);
        sbf_put_command(bank_, kind, static_cast<int>(first), &data_[pos], copies_[pos].source, form_);
        return pos + first;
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
    std::vector<std::pair<size_t, size_t>> tried;
    std::vector<uint8_t> best;
    bool found = false;
    for (const policy &p : policies) {
        const size_t prefix = std::min(p.literal_prefix, data.size());
        const bool any_run = prefix < data.size() && p.shortest_run != SIZE_MAX && facts.longest > 0 &&
                             facts.longest >= p.shortest_run;
        const std::pair<size_t, size_t> weighed = {any_run ? p.shortest_run : SIZE_MAX, prefix};
        if (std::find(tried.begin(), tried.end(), weighed) != tried.end())
            continue;
        tried.push_back(weighed);

        // A policy sure to pass the room left cannot be the one kept when the bank fits.
        const size_t room = found ? std::min(most, best.size() - 1) : most;
        if (stream_packer(bank, index, data, facts, form, p.shortest_run, p.literal_prefix).pack(room) &&
            (!found || bank.size() - start < best.size())) {
            best.assign(bank.begin() + static_cast<std::ptrdiff_t>(start), bank.end());
            found = true;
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
