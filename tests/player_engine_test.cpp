// Show that the playback engine turns a bank's streams into the chip writes of each tick:
// holds of the time and volume streams, tone and noise changes named by the time stream, the
// period 1 of a tone stream that has ended, the silent levels of ended volume streams, the end
// of the song on the first idle tick, both register mappings, both back-reference forms,
// banks whose tables lie past the end of the buffer, and how the writes are muted for the chip
// of each channel's stem.
#include "player_engine.h"
#include "sbf_build.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;
using writes = std::vector<int>;

sbf_buffer buffer_of(const bytes &file)
{
    sbf_buffer b{};
    std::copy(file.begin(), file.begin() + std::min<size_t>(file.size(), b.size()), b.begin());
    return b;
}

bytes build(const sbf_song_streams &song, const std::vector<sbf_tone_entry> &tones,
            sbf_ref_form form = SBF_REF_RELATIVE, unsigned kinds = SBF_KINDS_ALL)
{
    auto bank = sbf_build_bank({song}, tones, sbf_build_options{form, kinds});
    EXPECT_TRUE(bank);
    return bank ? *bank : bytes{};
}

// The SN command bytes of every tick, up to and including the tick that ends the song.
std::vector<writes> play_sn(const sbf_buffer &bank, sbf_ref_form form = SBF_REF_RELATIVE)
{
    std::vector<writes> ticks;
    player p;
    p.bank = &bank;
    p.form = form;
    p.chip.kind = PLAYER_SN;
    p.chip.ctx = &ticks;
    p.chip.sn_write = [](void *ctx, uint8_t b) { static_cast<std::vector<writes> *>(ctx)->back().push_back(b); };
    player_start_song(p);
    while (p.playing && ticks.size() < 100000) {
        ticks.emplace_back();
        player_tick(p);
    }
    EXPECT_FALSE(p.playing);
    return ticks;
}

TEST(player_tick, volume_holds_and_ends_with_the_silent_level)
{
    sbf_song_streams song;
    song[SBF_VOLUME1] = bytes{0x3F};
    auto ticks = play_sn(buffer_of(build(song, {})));

    // Attenuation 3 on the byte's tick, held for 15 more; the end marker then silences the channel
    // and, nothing else being open, ends the song on that tick.
    ASSERT_EQ(ticks.size(), 17u);
    EXPECT_EQ(ticks[0], (writes{0x93}));
    for (size_t i = 1; i < 16; ++i)
        EXPECT_TRUE(ticks[i].empty()) << i;
    EXPECT_EQ(ticks[16], (writes{0x9F}));
}

TEST(player_tick, time_stream_names_tone_and_noise)
{
    sbf_song_streams song;
    song[SBF_TIME] = bytes{0x90, 0x80};
    song[SBF_TONE1] = bytes{0, 1};
    song[SBF_NOISE] = bytes{0x04};
    song[SBF_VOLUME1] = bytes{0x00, 0x00, 0x00};
    song[SBF_NOISE_VOLUME] = bytes{0x51};
    auto ticks = play_sn(buffer_of(build(song, {sbf_tone_entry_sn(100), sbf_tone_entry_sn(200)})));
    std::vector<writes> want = {
        {0x84, 0x06, 0xE4, 0x90, 0xF5},  // period 100, white noise at rate 16, both volumes
        {0x88, 0x0C, 0x90},              // period 200; the noise volume holds
        {0x90, 0xFF},                    // the time stream ends; the noise volume ends
        {0x9F},                          // the last volume stream ends: the song is over
    };
    EXPECT_EQ(ticks, want);
}

TEST(player_tick, ended_tone_stream_plays_period_1_once)
{
    sbf_song_streams song;
    song[SBF_TIME] = bytes{0x80, 0x80, 0x80};
    song[SBF_TONE1] = bytes{0};
    song[SBF_NOISE] = bytes{};  // only an end marker: never named, never read
    auto ticks = play_sn(buffer_of(build(song, {sbf_tone_entry_sn(100)})));
    std::vector<writes> want = {{0x84, 0x06}, {0x81, 0x00}, {}, {}};
    EXPECT_EQ(ticks, want);
}

TEST(player_tick, absent_time_stream_keeps_tones_and_volumes_play)
{
    sbf_song_streams song;
    song[SBF_TONE1] = bytes{0, 0, 0};
    song[SBF_VOLUME2] = bytes{0x21, 0x70};
    auto ticks = play_sn(buffer_of(build(song, {sbf_tone_entry_sn(100)})));
    std::vector<writes> want = {{0xB2}, {}, {0xB7}, {0xBF}};
    EXPECT_EQ(ticks, want);
}

TEST(player_tick, empty_and_damaged_banks_end_without_reading_outside)
{
    // A file of zeros: every stream absent, the first tick is idle.
    EXPECT_EQ(play_sn(buffer_of({})).size(), 1u);

    // The song record straddles the end of the buffer: what lies past it reads as zeros.
    bytes file(SBF_BANK_MAX, 0);
    file[0] = 0xFF, file[1] = 0xFE;
    file[0xFFFE] = 0x00, file[0xFFFF] = 0x06;  // tone 1 at offset 6
    EXPECT_EQ(play_sn(buffer_of(file)).size(), 1u);

    // A tone table whose last entries lie past the end, and streams that start at its last bytes.
    bytes damaged = {0x00, 0x04, 0xFF, 0xFF};
    int offsets[9] = {22, 0, 0, 0, 0xFFFF, 0xFFFE, 0, 0, 26};
    for (int o : offsets)
        damaged.push_back(static_cast<uint8_t>(o >> 8)), damaged.push_back(static_cast<uint8_t>(o));
    bytes streams = {0x00, 0xFF, 0xC0, 0x00,  // tone 1: index 255 (the end marker lies past it)
                     0x00, 0x80, 0xC0, 0x00, 0x00};  // time: name tone 1 once
    damaged.insert(damaged.end(), streams.begin(), streams.end());
    auto ticks = play_sn(buffer_of(damaged));
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0], (writes{0x80, 0x00, 0x9F, 0xB0}));
}

TEST(player_tick, both_back_reference_forms)
{
    // Two volume streams alike, so that the bank copies the second from the first.
    bytes volumes;
    for (int r = 0; r < 4; ++r)
        for (int v : {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76})
            volumes.push_back(static_cast<uint8_t>(v));
    sbf_song_streams song;
    song[SBF_VOLUME1] = volumes;
    song[SBF_VOLUME2] = volumes;
    unsigned kinds = sbf_kind_bit(SBF_BACKREF);
    bytes relative = build(song, {}, SBF_REF_RELATIVE, kinds);
    bytes absolute = build(song, {}, SBF_REF_ABSOLUTE, kinds);
    ASSERT_NE(relative, absolute);

    auto want = play_sn(buffer_of(relative), SBF_REF_RELATIVE);
    EXPECT_EQ(want.size(), 1u + 4 * (1 + 2 + 3 + 4 + 5 + 6 + 7));
    EXPECT_EQ(play_sn(buffer_of(absolute), SBF_REF_ABSOLUTE), want);
    EXPECT_NE(play_sn(buffer_of(absolute), SBF_REF_RELATIVE), want);
}

// Every frame the AY chip is handed.
struct ay_log {
    std::vector<bytes> frames;
};

TEST(player_tick, ay_mapping_commits_after_every_register)
{
    sbf_song_streams song;
    song[SBF_TIME] = bytes{0x90};
    song[SBF_TONE1] = bytes{0};
    song[SBF_NOISE] = bytes{0x1F};
    song[SBF_VOLUME1] = bytes{0xF0};
    song[SBF_NOISE_VOLUME] = bytes{0x20};
    sbf_buffer bank = buffer_of(build(song, {sbf_tone_entry_ay(0x123)}));

    ay_log log;
    player p;
    p.bank = &bank;
    p.chip.kind = PLAYER_AY;
    p.chip.ctx = &log;
    p.chip.ay_commit = [](void *ctx, const uint8_t *f) {
        static_cast<ay_log *>(ctx)->frames.emplace_back(f, f + PLAYER_AY_REGS);
    };
    player_silence(p);
    ASSERT_EQ(log.frames.size(), 4u);
    EXPECT_EQ(log.frames[3], (bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0, 0xFF, 0xFF, 0xFF}));

    player_start_song(p);
    log.frames.clear();
    player_tick(p);

    // Coarse before fine, then noise, volume 15 and the mixer nibble 2 (noise off on channel 1).
    ASSERT_EQ(log.frames.size(), 5u);
    EXPECT_EQ(log.frames[0][1], 0x01);
    EXPECT_EQ(log.frames[0][0], 0xFF);
    EXPECT_EQ(log.frames[1][0], 0x23);
    EXPECT_EQ(log.frames[4], (bytes{0x23, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x08, 15, 0, 0, 0xFF, 0xFF, 0xFF}));

    // The volume streams end: volume 0 and the mixer with every noise off.
    log.frames.clear();
    player_tick(p);
    EXPECT_FALSE(p.playing);
    ASSERT_EQ(log.frames.size(), 2u);
    EXPECT_EQ(log.frames[1][8], 0);
    EXPECT_EQ(log.frames[1][7], 0x38);
}

TEST(player_stems, sn_mutes_every_other_channel_by_its_volume)
{
    struct row {
        int stem;
        uint8_t latched, b, want;
    } rows[] = {
        {0, 0x00, 0x93, 0x93},             // its own volume
        {0, 0x00, 0xB2, 0xBF},             // tone 2's volume
        {0, 0x00, 0xF0, 0xFF},             // the noise volume
        {3, 0x00, 0x90, 0x9F},
        {3, 0x00, 0xF4, 0xF4},
        {1, 0x00, 0x84, 0x84},             // tones and the noise setting pass: the noise may follow tone 3
        {1, 0x00, 0xE7, 0xE7},
        {1, 0x84, 0x06, 0x06},             // data byte of a tone
        {1, 0x92, 0x03, 0x0F},             // data byte of another channel's volume
        {0, 0x92, 0x03, 0x03},
        {PLAYER_STEM_MIX, 0x00, 0xB2, 0xB2},
    };
    for (const row &r : rows)
        EXPECT_EQ(player_sn_stem_byte(r.stem, r.latched, r.b), r.want) << r.stem << " " << int(r.b);
}

TEST(player_stems, ay_channel_goes_to_the_noise_stem_while_noise_sounds_through_it)
{
    // Volumes 11, 12, 13 of channels 1-3 under several mixers; what each stem keeps of them.
    struct row {
        uint8_t mixer;
        bytes kept[PLAYER_STEMS];
    } rows[] = {
        {0x38, {{11, 0, 0}, {0, 12, 0}, {0, 0, 13}, {0, 0, 0}}},      // no noise
        {0x1C, {{11, 0, 0}, {0, 12, 0}, {0, 0, 0}, {0, 0, 13}}},      // noise alone on channel 3
        {0x28, {{11, 0, 0}, {0, 0, 0}, {0, 0, 13}, {0, 12, 0}}},      // noise with tone 2
        {0x00, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {11, 12, 13}}},      // noise everywhere
        {0x3C, {{11, 0, 0}, {0, 12, 0}, {0, 0, 13}, {0, 0, 0}}},      // channel 3 steady: its tone stem
    };
    for (const row &r : rows) {
        uint8_t frame[PLAYER_AY_REGS] = {1, 2, 3, 4, 5, 6, 7, r.mixer, 11, 12, 13, 0xFF, 0xFF, 0xFF};
        for (int k = 0; k < PLAYER_STEMS; ++k) {
            uint8_t out[PLAYER_AY_REGS];
            player_ay_stem_frame(k, frame, out);
            bytes want(frame, frame + PLAYER_AY_REGS);
            std::copy(r.kept[k].begin(), r.kept[k].end(), want.begin() + 8);
            EXPECT_EQ(bytes(out, out + PLAYER_AY_REGS), want) << int(r.mixer) << " stem " << k;
        }
    }
}

}  // namespace
