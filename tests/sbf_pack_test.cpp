// Show that the bank compressor round-trips songs: random and musical songs for both chips, one
// and several to a bank, unpack (absolute form) into exactly the rows the PSG reader gives for
// their files, with one silent row after them, and play (relative form, through the players'
// engine) into the register values the rows describe, tick by tick. Also that the parse beats the
// greedy builder, that a relative back-reference never reaches further than its field allows, that
// the packer writes exactly the bytes of the plain reference parse kept here, and that a bank is
// refused only when it cannot fit.
#include "player_engine.h"
#include "sbf_build.h"
#include "sbf_pack.h"
#include "sbf_unpack.h"
#include "support/psg_songs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using tamblo_test::psg_song_musical;
using tamblo_test::psg_song_random;
using tamblo_test::psg_song_text;

namespace {

using song_rows = std::vector<psg_row>;

std::vector<uint8_t> pack(const std::vector<song_rows> &songs, psg_chip chip, sbf_ref_form form)
{
    const auto periods = sbf_pack_periods(songs);
    std::vector<sbf_song_streams> streams;
    for (const auto &rows : songs)
        streams.push_back(sbf_pack_song_streams(rows, periods, chip));
    auto bank = sbf_pack_bank(streams, sbf_pack_tone_entries(periods, chip), form);
    EXPECT_TRUE(bank.has_value());
    return bank.value_or(std::vector<uint8_t>{});
}

// The four slots the PSG reader fills from the song's file.
channel_table read_as_file(const song_rows &rows, psg_chip chip)
{
    const std::string text = psg_song_text(rows);
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::tmpfile(), std::fclose);
    std::fwrite(text.data(), 1, text.size(), f.get());
    channel_table t;
    testing::internal::CaptureStdout();
    for (int pair = 0; pair < 4; ++pair)
        EXPECT_TRUE(psg_read_column(f.get(), 2 * pair, pair == 3, true, chip, t));
    testing::internal::GetCapturedStdout();
    return t;
}

// The AY has no trigger or periodic noise: a noise word keeps only its period there.
int32_t comparable_noise(int32_t word, psg_chip chip)
{
    return chip == psg_chip::ay ? word & TONE_PERIOD_MASK : word;
}

void expect_unpacks_to_file_rows(const std::vector<uint8_t> &bank, const std::vector<song_rows> &songs, psg_chip chip,
                                 sbf_ref_form form = SBF_REF_ABSOLUTE)
{
    for (size_t n = 0; n < songs.size(); ++n) {
        SCOPED_TRACE("song " + std::to_string(n));
        const channel_table want = read_as_file(songs[n], chip);
        channel_table got;
        testing::internal::CaptureStdout();
        const auto r = sbf_unpack_bank(bank.data(), static_cast<int>(bank.size()), static_cast<int>(n), chip, got, form);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.status, sbf_unpack_status::loaded);
        const int rows = want.row_count;
        ASSERT_EQ(got.row_count, rows + 1);
        for (int row = 0; row < rows; ++row) {
            for (int s = 0; s < 4; ++s) {
                const int32_t wt = channel_table_tone(want, s, row), gt = channel_table_tone(got, s, row);
                ASSERT_EQ(s == 3 ? comparable_noise(gt, chip) : gt, s == 3 ? comparable_noise(wt, chip) : wt)
                    << "tone of slot " << s << " at row " << row;
                ASSERT_EQ(channel_table_volume(got, s, row), channel_table_volume(want, s, row))
                    << "volume of slot " << s << " at row " << row;
            }
        }
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(channel_table_volume(got, s, rows), 0) << "the closing row is silent";
    }
}

// The first song of a bank played by the players' engine (relative back-references), with the
// chip's registers kept as the writes leave them: SN tone periods, attenuations and the noise
// control byte written on each tick; the AY register frame.
class tick_player {
public:
    tick_player(const std::vector<uint8_t> &bank, psg_chip chip) : buffer_(std::make_unique<sbf_buffer>())
    {
        buffer_->fill(0);
        std::copy(bank.begin(), bank.end(), buffer_->begin());
        engine_.bank = buffer_.get();
        engine_.chip.kind = chip == psg_chip::sn ? PLAYER_SN : PLAYER_AY;
        engine_.chip.ctx = this;
        engine_.chip.sn_write = [](void *ctx, uint8_t b) { static_cast<tick_player *>(ctx)->sn_write(b); };
        engine_.chip.ay_commit = [](void *, const uint8_t *) {};
        player_silence(engine_);
        player_start_song(engine_);
    }

    bool playing() const { return engine_.playing; }
    std::array<int, 3> sn_tone{};
    std::array<int, 4> sn_attenuation{};
    int sn_noise_written = -1;  // the noise control byte written on the last tick, -1 for none

    // AY register r as the engine left it.
    int ay(int r) const { return engine_.chip.frame[r]; }

    void tick()
    {
        sn_noise_written = -1;
        player_tick(engine_);
    }

private:
    std::unique_ptr<sbf_buffer> buffer_;
    player engine_;
    int latched_ = 0;  // the SN channel and register that a data byte completes

    void sn_write(uint8_t b)
    {
        if (!(b & 0x80)) {
            sn_tone[static_cast<size_t>(latched_)] = (sn_tone[static_cast<size_t>(latched_)] & 0x0F) | ((b & 0x3F) << 4);
            return;
        }
        const int channel = (b >> 5) & 3;
        if (b & 0x10)
            sn_attenuation[static_cast<size_t>(channel)] = b & 0x0F;
        else if (channel == 3)
            sn_noise_written = b & 0x07;
        else {
            latched_ = channel;
            sn_tone[static_cast<size_t>(channel)] = (sn_tone[static_cast<size_t>(channel)] & ~0x0F) | (b & 0x0F);
        }
    }
};

void expect_plays_file_rows(const std::vector<uint8_t> &bank, const song_rows &rows, psg_chip chip)
{
    tick_player p(bank, chip);
    for (size_t r = 0; r < rows.size(); ++r) {
        p.tick();
        ASSERT_TRUE(p.playing()) << "tick " << r;
        const psg_row &row = rows[r];
        for (int c = 0; c < 3; ++c) {
            const int period = row.tone[c] & TONE_PERIOD_MASK;
            if (chip == psg_chip::sn) {
                ASSERT_EQ(p.sn_tone[static_cast<size_t>(c)], period) << "tone " << c << " tick " << r;
                ASSERT_EQ(p.sn_attenuation[static_cast<size_t>(c)], row.volume[c]) << "tick " << r;
            } else {
                ASSERT_EQ(p.ay(2 * c) | (p.ay(2 * c + 1) << 8), period)
                    << "tone " << c << " tick " << r;
                ASSERT_EQ(p.ay(8 + c), row.volume[c]) << "tick " << r;
            }
        }
        if (chip == psg_chip::sn) {
            ASSERT_EQ(p.sn_attenuation[3], row.noise_volume) << "tick " << r;
            ASSERT_EQ(p.sn_noise_written, row.noise & NOISE_TRIGGER ? row.noise & 7 : -1) << "tick " << r;
        } else {
            ASSERT_EQ(p.ay(6), row.noise & 0x1F) << "tick " << r;
            ASSERT_EQ(p.ay(7), row.noise_volume << 2) << "tick " << r;
        }
    }
    p.tick();
    EXPECT_FALSE(p.playing()) << "the song ends on the tick after its last row";
    if (chip == psg_chip::sn)
        EXPECT_EQ(p.sn_attenuation, (std::array<int, 4>{15, 15, 15, 15}));
    else
        EXPECT_EQ(p.ay(7), 0x38);
}

// The parse as it was first written, kept as the reference the packer must match byte for byte:
// each window parsed afresh, every run and copy searched at every position, and every stream
// packed under each of its five policies in full.
namespace reference {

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

// The cheapest way found to reach one data position of the window: the bytes stored so far
// and the command that ends there.
struct node {
    int cost = INT_MAX;
    int from = 0;
    sbf_kind kind = SBF_NONE;
    int source = 0;
};

class reference_packer {
public:
    // Runs shorter than `shortest_run` are not weighed, and the first `literal_prefix` data bytes
    // are stored as inlines only.
    reference_packer(std::vector<uint8_t> &bank, sbf_bank_index &index, const std::vector<uint8_t> &data, sbf_ref_form form,
                  size_t shortest_run, size_t literal_prefix)
        : bank_(bank), index_(index), data_(data), form_(form), shortest_run_(shortest_run),
          literal_prefix_(literal_prefix)
    {
    }

    void pack()
    {
        size_t pos = 0;

        // Past the largest bank the result is refused anyway: stop early.
        while (pos < data_.size() && bank_.size() <= static_cast<size_t>(SBF_BANK_MAX)) {
            index_.catch_up(bank_);
            const size_t end = std::min(data_.size(), pos + WINDOW);
            parse(pos, end);
            pos = write(pos, end);
        }
        sbf_put_end(bank_);
        index_.catch_up(bank_);
    }

private:
    std::vector<uint8_t> &bank_;
    sbf_bank_index &index_;
    const std::vector<uint8_t> &data_;
    sbf_ref_form form_;
    size_t shortest_run_;
    size_t literal_prefix_;
    std::vector<node> nodes_;
    std::vector<size_t> starts_;

    // Of paths that store the same, the one whose last command starts latest wins: the window's
    // leftovers then fall at its end, which is parsed again, and the commands written are long.
    void relax(size_t at, int cost, size_t from, sbf_kind kind, int source = 0)
    {
        node &n = nodes_[at];
        if (cost <= n.cost)
            n = node{cost, static_cast<int>(from), kind, source};
    }

    // Shortest paths from `pos` (window position 0) to every position up to `end`.
    void parse(size_t pos, size_t end)
    {
        const size_t size = end - pos;
        nodes_.assign(size + 1, node{});
        nodes_[0].cost = 0;

        // An inline from w to t stores t - w + 1 bytes: the best one into t starts at the w of the
        // last 64 with the least cost[w] - w (the latest on a tie), kept at the front of `starts`.
        starts_.assign(size + 1, 0);
        size_t front = 0, back = 0;
        for (size_t w = 0; w <= size; ++w) {
            while (back > front && starts_[front] + SBF_INLINE_MAX < w)
                ++front;
            if (back > front) {
                const size_t from = starts_[front];
                const int cost = nodes_[from].cost - static_cast<int>(from) + static_cast<int>(w) + 1;
                const node &n = nodes_[w];
                if (cost < n.cost || (cost == n.cost && static_cast<int>(from) > n.from))
                    nodes_[w] = node{cost, static_cast<int>(from), SBF_INLINE, 0};
            }
            if (w == size)
                break;
            const int cost = nodes_[w].cost;
            while (back > front && nodes_[starts_[back - 1]].cost - static_cast<int>(starts_[back - 1]) >=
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
        for (int k = 1; k <= 4; ++k) {
            const size_t most = std::min<size_t>(static_cast<size_t>(run_most(k)), left);
            size_t length = 0;
            while (length < most && data_[i + length] == data_[i + length % static_cast<size_t>(k)])
                ++length;
            for (size_t n = static_cast<size_t>(run_least(k)); n <= length; n += static_cast<size_t>(k))
                if (n >= shortest_run_)
                    relax(w + n, cost + k + 1, w, kinds[k - 1]);
        }
    }

    // The longest copy of the data at i from stored bytes that a field written at this cost reaches.
    void weigh_backref(size_t i, size_t w, size_t left, int cost)
    {
        if (left < static_cast<size_t>(SBF_BACKREF_MIN))
            return;
        const int field_pos = static_cast<int>(bank_.size()) + cost + 1;
        const int want = static_cast<int>(std::min<size_t>(SBF_BACKREF_MAX, left));
        const int stored = static_cast<int>(bank_.size());
        int best = 0, source = 0, steps = 0;
        for (int j = index_.head[sbf_bank_index::hash(&data_[i])]; j >= 0 && steps < CHAIN_STEPS;
             j = index_.prev[static_cast<size_t>(j)], ++steps) {
            // Chains run from the newest position back: a relative field only gets further away.
            if (form_ == SBF_REF_RELATIVE && j < field_pos - RELATIVE_REACH)
                break;
            const int limit = std::min(want, stored - j);
            int length = 0;
            while (length < limit && bank_[static_cast<size_t>(j + length)] == data_[i + static_cast<size_t>(length)])
                ++length;
            if (length > best) {
                best = length;
                source = j;
                if (length == want)
                    break;
            }
        }
        for (int n = SBF_BACKREF_MIN; n <= best; ++n)
            relax(w + static_cast<size_t>(n), cost + 3, w, SBF_BACKREF, source);
    }

    // Writes the first command of the shortest path to the window's end; returns the data
    // position it reaches.
    size_t write(size_t pos, size_t end)
    {
        size_t first = end - pos;
        while (nodes_[first].from > 0)
            first = static_cast<size_t>(nodes_[first].from);
        const node &n = nodes_[first];
        sbf_put_command(bank_, n.kind, static_cast<int>(first), &data_[pos], n.source, form_);
        return pos + first;
    }
};

// A back-reference copies stored bytes, so only what a stream stores as literals can be copied by
// later streams and later parts of it: a short run or copy is cheap where it stands but leaves
// nothing to copy. Each stream is therefore parsed under a few policies (all runs; long runs only;
// no runs; and the last two with the stream's start stored as literals, for streams that repeat
// it), and the smallest result is kept.
void reference_pack_stream(std::vector<uint8_t> &bank, sbf_bank_index &index, const std::vector<uint8_t> &data, sbf_ref_form form)
{
    struct policy {
        size_t shortest_run;
        size_t literal_prefix;
    };
    static constexpr policy policies[] = {{0, 0}, {16, 0}, {SIZE_MAX, 0}, {16, 256}, {SIZE_MAX, 512}};
    const size_t start = bank.size();
    std::vector<uint8_t> best;
    for (const policy &p : policies) {
        reference_packer(bank, index, data, form, p.shortest_run, p.literal_prefix).pack();
        if (best.empty() || bank.size() - start < best.size())
            best.assign(bank.begin() + static_cast<std::ptrdiff_t>(start), bank.end());
        index.withdraw(bank, start);
        bank.resize(start);
    }
    bank.insert(bank.end(), best.begin(), best.end());
    index.catch_up(bank);
}

std::optional<std::vector<uint8_t>> pack_bank(const std::vector<sbf_song_streams> &songs,
                                              const std::vector<sbf_tone_entry> &tones, sbf_ref_form form)
{
    sbf_bank_index index;
    bool too_big = false;
    auto bank = sbf_lay_out_bank(songs, tones, [&](std::vector<uint8_t> &out, const std::vector<uint8_t> &data) {
        if (too_big)
            return;
        reference_pack_stream(out, index, data, form);
        too_big = out.size() > static_cast<size_t>(SBF_BANK_MAX);
    });
    if (too_big)
        return std::nullopt;
    return bank;
}

}  // namespace reference

struct song_case {
    const char *name;
    psg_chip chip;
    std::vector<int> rows;  // per song; 0 for a musical song of 12 bars
    int tones;
};

}  // namespace

TEST(sbf_pack, songs_round_trip_through_the_exporters_and_the_players)
{
    const std::vector<song_case> cases = {
        {"SN one random song", psg_chip::sn, {500}, 40},
        {"SN one row", psg_chip::sn, {1}, 1},
        {"SN three random songs", psg_chip::sn, {200, 5, 400}, 90},
        {"SN musical", psg_chip::sn, {0}, 0},
        {"SN musical and random", psg_chip::sn, {0, 300, 0}, 30},
        {"AY one random song", psg_chip::ay, {500}, 40},
        {"AY three random songs", psg_chip::ay, {17, 400, 250}, 120},
        {"AY musical twice", psg_chip::ay, {0, 0}, 0},
    };
    std::mt19937 rng(15);
    for (const song_case &c : cases) {
        for (int seed = 0; seed < 2; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            std::vector<song_rows> songs;
            for (int n : c.rows)
                songs.push_back(n == 0 ? psg_song_musical(rng, c.chip, 12) : psg_song_random(rng, c.chip, n, c.tones));
            expect_unpacks_to_file_rows(pack(songs, c.chip, SBF_REF_ABSOLUTE), songs, c.chip);

            // The players play only the first song: each song in turn is put first.
            for (size_t n = 0; n < songs.size(); ++n) {
                std::vector<song_rows> reordered = songs;
                std::swap(reordered[0], reordered[n]);
                expect_plays_file_rows(pack(reordered, c.chip, SBF_REF_RELATIVE), reordered[0], c.chip);
            }
        }
    }
}

// An SN file whose first row does not trigger its noise: no noise byte goes out until the first
// trigger, so the player leaves the noise register alone as the file asks, and the unpacked rows
// keep the starting noise word 1 (no trigger) until then.
TEST(sbf_pack, sn_noise_is_written_only_where_the_file_triggers_it)
{
    song_rows rows(6);
    for (psg_row &r : rows)
        r = psg_row{{0x100, 0x100, 0x100}, {0, 0, 0}, 5, 3};
    rows[3].noise |= NOISE_TRIGGER;
    const auto bank = pack({rows}, psg_chip::sn, SBF_REF_ABSOLUTE);
    channel_table got;
    testing::internal::CaptureStdout();
    sbf_unpack_bank(bank.data(), static_cast<int>(bank.size()), 0, psg_chip::sn, got);
    testing::internal::GetCapturedStdout();
    const int32_t white32 = 32;
    const std::vector<int32_t> want = {1, 1, 1, white32 | NOISE_TRIGGER, white32, white32, white32};
    for (size_t r = 0; r < want.size(); ++r)
        EXPECT_EQ(channel_table_tone(got, 3, static_cast<int>(r)), want[r]) << "row " << r;
    expect_plays_file_rows(pack({rows}, psg_chip::sn, SBF_REF_RELATIVE), rows, psg_chip::sn);
}

// Relative fields reach 32 KB back at most: a third song that repeats the first across a second
// song of more than 32 KB still round-trips, and costs more than in the absolute form, whose
// fields reach the first song.
TEST(sbf_pack, relative_back_references_stay_within_reach)
{
    std::mt19937 rng(7);
    const song_rows near = psg_song_random(rng, psg_chip::ay, 300, 50);
    const song_rows far = psg_song_random(rng, psg_chip::ay, 12000, 200);
    const std::vector<song_rows> songs = {near, far, near};
    const auto relative = pack(songs, psg_chip::ay, SBF_REF_RELATIVE);
    const auto absolute = pack(songs, psg_chip::ay, SBF_REF_ABSOLUTE);
    ASSERT_GT(sbf_read16(relative.data(), 0), 32768 + 4000);
    expect_unpacks_to_file_rows(relative, songs, psg_chip::ay, SBF_REF_RELATIVE);
    expect_unpacks_to_file_rows(absolute, songs, psg_chip::ay);
    EXPECT_GT(relative.size(), absolute.size());
}

// The parse stores no more bytes than the greedy builder on random songs, and fewer on musical ones.
TEST(sbf_pack, smaller_than_the_greedy_builder)
{
    std::mt19937 rng(3);
    for (psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
        const std::vector<std::vector<song_rows>> inputs = {
            {psg_song_musical(rng, chip, 24)},
            {psg_song_musical(rng, chip, 12), psg_song_random(rng, chip, 300, 20)},
            {psg_song_random(rng, chip, 1000, 30)},
        };
        for (size_t input = 0; input < inputs.size(); ++input) {
            const auto &songs = inputs[input];
            const auto periods = sbf_pack_periods(songs);
            std::vector<sbf_song_streams> streams;
            for (const auto &rows : songs)
                streams.push_back(sbf_pack_song_streams(rows, periods, chip));
            const auto tones = sbf_pack_tone_entries(periods, chip);
            for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
                const auto greedy = sbf_build_bank(streams, tones, sbf_build_options{form, SBF_KINDS_ALL});
                const auto packed = sbf_pack_bank(streams, tones, form);
                ASSERT_TRUE(greedy && packed);
                if (input < 2)
                    EXPECT_LT(packed->size(), greedy->size()) << "input " << input;
                else
                    EXPECT_LE(packed->size(), greedy->size()) << "input " << input;
            }
        }
    }
}

// The packer keeps its searches and its ways from one window to the next and skips policies that
// weigh the same commands, so its banks are checked byte for byte against the reference parse:
// musical and random songs, one and several to a bank, a song again (every copy runs up to the
// stored end), long random rows (many short chance copies), both chips and both forms, and a bank
// past 32 KB where relative fields run out of reach.
TEST(sbf_pack, writes_the_bytes_of_the_reference_parse)
{
    struct input {
        const char *name;
        psg_chip chip;
        std::vector<int> rows;  // per song; 0 for a musical song of 16 bars, -1 for the first song again
        int tones;
    };
    const std::vector<input> inputs = {
        {"SN musical", psg_chip::sn, {0}, 0},
        {"AY musical", psg_chip::ay, {0}, 0},
        {"SN random", psg_chip::sn, {700}, 30},
        {"AY random", psg_chip::ay, {600}, 60},
        {"SN musical, random and musical", psg_chip::sn, {0, 250, 0}, 20},
        {"AY three short songs", psg_chip::ay, {40, 3, 90}, 8},
        {"AY one song again past 32 KB", psg_chip::ay, {200, 11000, -1}, 120},
        {"SN musical twice", psg_chip::sn, {0, -1}, 0},
        {"SN long random", psg_chip::sn, {5000}, 40},
        {"AY random of few tones", psg_chip::ay, {3000}, 5},
    };
    std::mt19937 rng(21);
    for (const input &in : inputs) {
        std::vector<song_rows> songs;
        for (int n : in.rows)
            songs.push_back(n < 0 ? songs.front() : n == 0 ? psg_song_musical(rng, in.chip, 16)
                                                          : psg_song_random(rng, in.chip, n, in.tones));
        const auto periods = sbf_pack_periods(songs);
        std::vector<sbf_song_streams> streams;
        for (const auto &rows : songs)
            streams.push_back(sbf_pack_song_streams(rows, periods, in.chip));
        const auto tones = sbf_pack_tone_entries(periods, in.chip);
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            SCOPED_TRACE(std::string(in.name) + (form == SBF_REF_ABSOLUTE ? ", absolute" : ", relative"));
            const auto want = reference::pack_bank(streams, tones, form);
            const auto got = sbf_pack_bank(streams, tones, form);
            ASSERT_TRUE(want && got);
            EXPECT_TRUE(*got == *want) << "sizes " << got->size() << " and " << want->size();
            if (std::string(in.name).find("past 32 KB") != std::string::npos) {
                EXPECT_GT(got->size(), 32768u + 4000u);
            }
        }
    }
}

// A bank is refused only when it cannot fit: every stream takes at least the least its plain
// bytes can take, and a bank of random bytes is written or refused as the reference does it, on
// either side of the largest bank; plain streams sure to overfill a bank are refused before any
// parse.
TEST(sbf_pack, refuses_a_bank_only_when_it_cannot_fit)
{
    std::mt19937 rng(9);
    for (psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
        const std::vector<song_rows> songs = {psg_song_musical(rng, chip, 12), psg_song_random(rng, chip, 400, 30)};
        const auto periods = sbf_pack_periods(songs);
        std::vector<sbf_song_streams> streams;
        for (const auto &rows : songs)
            streams.push_back(sbf_pack_song_streams(rows, periods, chip));
        // A stream of one byte repeated packs into about the fewest bytes there are for its length.
        streams.push_back(sbf_song_streams{});
        streams.back()[SBF_TIME] = std::vector<uint8_t>(1320, 0x5A);
        const auto bank = sbf_pack_bank(streams, sbf_pack_tone_entries(periods, chip), SBF_REF_ABSOLUTE);
        ASSERT_TRUE(bank);
        // Streams lie in record order, each ending where the next begins, the last at the song table.
        const int song_table = sbf_read16(bank->data(), 0);
        std::vector<std::pair<int, size_t>> laid;  // offset, plain bytes
        for (size_t song = 0; song < streams.size(); ++song) {
            const int record = song_table + SBF_SONG_RECORD_SIZE * static_cast<int>(song);
            for (int k = 0; k < SBF_STREAMS_PER_SONG; ++k)
                if (const auto &stream = streams[song][static_cast<size_t>(k)])
                    laid.emplace_back(sbf_read16(bank->data(), record + 2 * k), stream->size());
        }
        laid.emplace_back(song_table, 0);
        for (size_t n = 0; n + 1 < laid.size(); ++n)
            EXPECT_GE(static_cast<size_t>(laid[n + 1].first - laid[n].first), sbf_pack_least(laid[n].second))
                << "stream " << n;
    }

    std::vector<uint8_t> noise(65000);
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>(rng());
    bool written = false, refused = false;
    for (size_t bytes : {64000, 64450, 64520, 64600}) {
        SCOPED_TRACE(std::to_string(bytes) + " random bytes");
        sbf_song_streams song{};
        song[SBF_TONE1] = std::vector<uint8_t>(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(bytes));
        const auto got = sbf_pack_bank({song}, {}, SBF_REF_RELATIVE);
        const auto want = reference::pack_bank({song}, {}, SBF_REF_RELATIVE);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (got) {
            EXPECT_TRUE(*got == *want);
        }
        (got ? written : refused) = true;
    }
    EXPECT_TRUE(written && refused);

    sbf_song_streams long_song{};
    long_song[SBF_TIME] = std::vector<uint8_t>(2000000, 0);
    EXPECT_FALSE(sbf_pack_bank({long_song}, {}, SBF_REF_RELATIVE));
}
