// Show that the bank compressor round-trips songs: random and musical songs for both chips, one
// and several to a bank, unpack (absolute form) into exactly the rows the PSG reader gives for
// their files, with one silent row after them, and play (relative form, through the players'
// engine) into the register values the rows describe, tick by tick. Also that the parse beats the
// greedy builder, and that a relative back-reference never reaches further than its field allows.
#include "player_engine.h"
#include "sbf_build.h"
#include "sbf_pack.h"
#include "sbf_unpack.h"
#include "support/psg_songs.h"

#include <gtest/gtest.h>

#include <array>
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
