// Show that banks built from plain stream bytes decode back byte for byte in both back-reference
// forms and both ways of reading, with every kind of command, that absent and empty streams
// keep their meaning, that repetitive streams come out small, and that oversized banks are refused.
#include "sbf_build.h"
#include "sbf_stream.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>

namespace {

using bytes = std::vector<uint8_t>;

struct stream_result {
    bytes data;
    bool failed = false;
    std::set<sbf_kind> kinds;
};

stream_result decode(const sbf_bank &bank, int offset, sbf_ref_form form)
{
    stream_result r;
    sbf_stream s = sbf_stream_start(bank, offset);
    while (!sbf_stream_ended(s)) {
        int b = sbf_stream_next(s, bank, form);
        if (b == SBF_BAD_ADDRESS) {
            r.failed = true;
            break;
        }
        if (!sbf_stream_ended(s)) {
            r.data.push_back(static_cast<uint8_t>(b));
            r.kinds.insert(s.kind);
        }
    }
    return r;
}

int record_offset(const bytes &bank, int song, int k)
{
    return sbf_read16(bank.data(), sbf_read16(bank.data(), 0) + SBF_SONG_RECORD_SIZE * song + 2 * k);
}

// Decodes every stream of every song, bounded and through the player buffer, checks each
// against the input and returns the kinds of command met.
std::set<sbf_kind> expect_round_trip(const bytes &bank, const std::vector<sbf_song_streams> &songs, sbf_ref_form form)
{
    std::set<sbf_kind> kinds;
    auto buf = std::make_unique<sbf_buffer>();
    buf->fill(0);
    std::copy(bank.begin(), bank.end(), buf->begin());
    sbf_bank bounded = sbf_bank_bounded(bank.data(), static_cast<int>(bank.size()));
    sbf_bank player = sbf_bank_player(*buf, static_cast<int>(bank.size()));
    for (size_t n = 0; n < songs.size(); n++) {
        for (int k = 0; k < SBF_STREAMS_PER_SONG; k++) {
            SCOPED_TRACE("song " + std::to_string(n) + " stream " + std::to_string(k));
            int offset = record_offset(bank, static_cast<int>(n), k);
            const auto &want = songs[n][k];
            if (!want) {
                EXPECT_EQ(offset, 0);
                continue;
            }
            EXPECT_NE(offset, 0);
            stream_result a = decode(bounded, offset, form);
            stream_result b = decode(player, offset, form);
            EXPECT_FALSE(a.failed);
            EXPECT_EQ(a.data, *want);
            EXPECT_EQ(b.data, *want);
            kinds.insert(a.kinds.begin(), a.kinds.end());
        }
    }
    return kinds;
}

// Stream contents made of pieces that suit each kind of command: literals, runs, patterns of
// 2 to 4 bytes, and copies of earlier pieces of this stream or of `earlier` streams.
bytes random_stream(std::mt19937 &rng, size_t target, const std::vector<bytes> &earlier)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    bytes out;
    while (out.size() < target) {
        switch (pick(0, 5)) {
        case 0:
            for (int i = pick(1, 90); i > 0; i--)
                out.push_back(static_cast<uint8_t>(pick(0, 255)));
            break;
        case 1:
            out.insert(out.end(), static_cast<size_t>(pick(1, 80)), static_cast<uint8_t>(pick(0, 255)));
            break;
        case 2: {
            int k = pick(2, 4);
            bytes pattern;
            for (int i = 0; i < k; i++)
                pattern.push_back(static_cast<uint8_t>(pick(0, 255)));
            for (int i = 0, n = pick(k, 160); i < n; i++)
                out.push_back(pattern[i % k]);
            break;
        }
        default: {
            const bytes *from = &out;
            if (!earlier.empty() && pick(0, 1))
                from = &earlier[static_cast<size_t>(pick(0, static_cast<int>(earlier.size()) - 1))];
            if (from->size() < 8)
                break;
            int len = pick(4, std::min(100, static_cast<int>(from->size())));
            int at = pick(0, static_cast<int>(from->size()) - len);
            bytes copy(from->begin() + at, from->begin() + at + len);
            out.insert(out.end(), copy.begin(), copy.end());
            break;
        }
        }
    }
    return out;
}

// Songs of random shape: some streams absent, some empty, the rest random.
std::vector<sbf_song_streams> random_songs(std::mt19937 &rng, int song_count, size_t stream_size)
{
    std::vector<sbf_song_streams> songs(static_cast<size_t>(song_count));
    std::vector<bytes> earlier;
    for (auto &song : songs) {
        for (auto &stream : song) {
            int shape = std::uniform_int_distribution<int>(0, 9)(rng);
            if (shape == 0)
                continue;
            stream = shape == 1 ? bytes{} : random_stream(rng, stream_size, earlier);
            earlier.push_back(*stream);
        }
    }
    return songs;
}

const std::vector<sbf_tone_entry> TONES = {sbf_tone_entry_sn(254), sbf_tone_entry_sn(1017), sbf_tone_entry_sn(3)};

}  // namespace

TEST(sbf_build_bank, random_streams_come_back_byte_for_byte)
{
    const std::set<sbf_kind> every = {SBF_INLINE, SBF_RUN, SBF_RUN2, SBF_RUN3, SBF_RUN4, SBF_BACKREF};
    std::mt19937 rng(5);
    for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
        for (int round = 0; round < 6; round++) {
            SCOPED_TRACE("form " + std::to_string(form) + " round " + std::to_string(round));
            auto songs = random_songs(rng, 1 + round % 3, 200 + 150 * round);
            auto bank = sbf_build_bank(songs, TONES, {form, SBF_KINDS_ALL});
            ASSERT_TRUE(bank);
            EXPECT_EQ(expect_round_trip(*bank, songs, form), every);
        }
    }
}

TEST(sbf_build_bank, each_kind_alone_comes_back)
{
    std::mt19937 rng(55);
    for (sbf_kind kind : {SBF_RUN, SBF_RUN2, SBF_RUN3, SBF_RUN4, SBF_BACKREF}) {
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " form " + std::to_string(form));
            auto songs = random_songs(rng, 2, 600);
            auto bank = sbf_build_bank(songs, TONES, {form, sbf_kind_bit(kind)});
            ASSERT_TRUE(bank);
            EXPECT_EQ(expect_round_trip(*bank, songs, form), (std::set<sbf_kind>{SBF_INLINE, kind}));
        }
    }
}

TEST(sbf_build_bank, large_banks_in_the_relative_form)
{
    // Past 32 KiB the relative field cannot reach the start of the bank: the copy of the
    // first bytes at the end must come from nearer, or be stored again.
    std::mt19937 rng(7);
    bytes head;
    for (int i = 0; i < 40000; i++)
        head.push_back(static_cast<uint8_t>(rng()));
    bytes tail(head.begin(), head.begin() + 500);
    std::vector<sbf_song_streams> songs(1);
    songs[0][0] = head;
    songs[0][1] = tail;
    songs[0][2] = tail;
    for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
        auto bank = sbf_build_bank(songs, TONES, {form, SBF_KINDS_ALL});
        ASSERT_TRUE(bank);
        expect_round_trip(*bank, songs, form);
    }
}

TEST(sbf_build_bank, never_copies_from_the_header)
{
    // The header is written last: a copy of its bytes would change under the stream.
    std::vector<sbf_song_streams> songs(1);
    songs[0][0] = bytes{1, 2, 3, 4, 5, 6, 7, 8};        // stored at 4 as 07 01 02 ...
    songs[0][1] = bytes{0, 0, 0, 0x07, 1, 2, 3, 4};     // the bytes at 1 while the header is unwritten
    for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
        auto bank = sbf_build_bank(songs, TONES, {form, sbf_kind_bit(SBF_BACKREF)});
        ASSERT_TRUE(bank);
        expect_round_trip(*bank, songs, form);
    }
}

TEST(sbf_build_bank, absent_and_empty_streams)
{
    std::vector<sbf_song_streams> songs(2);
    songs[0][SBF_TIME] = bytes{};
    songs[1][SBF_VOLUME1] = bytes{0x3F};
    auto bank = sbf_build_bank(songs, TONES, {});
    ASSERT_TRUE(bank);
    const bytes &b = *bank;
    int s = sbf_read16(b.data(), 0), t = sbf_read16(b.data(), 2);
    EXPECT_EQ((t - s) / SBF_SONG_RECORD_SIZE, 2);
    EXPECT_EQ(b.size(), static_cast<size_t>(t) + 2 * TONES.size());
    int time = record_offset(b, 0, SBF_TIME);
    EXPECT_EQ(time, 4);
    EXPECT_EQ(bytes(b.begin() + time, b.begin() + time + 3), bytes({0xC0, 0x00, 0x00}));
    EXPECT_EQ(record_offset(b, 0, SBF_TONE1), 0);
    EXPECT_EQ(record_offset(b, 1, SBF_VOLUME1), 7);
    EXPECT_EQ(sbf_tone_period_sn(b[static_cast<size_t>(t) + 2], b[static_cast<size_t>(t) + 3]), 1017);
    expect_round_trip(b, songs, SBF_REF_ABSOLUTE);
}

TEST(sbf_build_bank, repetitive_music_is_small)
{
    // A phrase of 48 time bytes played 40 times, and a second song that repeats the first.
    bytes phrase;
    for (int i = 0; i < 48; i++)
        phrase.push_back(static_cast<uint8_t>((i * 37) % 251));
    bytes time;
    for (int i = 0; i < 40; i++)
        time.insert(time.end(), phrase.begin(), phrase.end());
    bytes fade;
    for (int v = 0; v < 16; v++)
        fade.insert(fade.end(), 20, static_cast<uint8_t>(v << 4));
    std::vector<sbf_song_streams> songs(2);
    songs[0][SBF_TIME] = time;
    songs[0][SBF_VOLUME1] = fade;
    songs[1] = songs[0];
    for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
        auto bank = sbf_build_bank(songs, TONES, {form, SBF_KINDS_ALL});
        ASSERT_TRUE(bank);
        size_t data = 2 * (time.size() + fade.size());
        EXPECT_LT(bank->size() * 10, data) << bank->size() << " bytes for " << data;
        expect_round_trip(*bank, songs, form);
    }
}

TEST(sbf_build_bank, refuses_what_does_not_fit)
{
    std::mt19937 rng(9);
    bytes noise;
    for (int i = 0; i < 70000; i++)
        noise.push_back(static_cast<uint8_t>(rng()));
    std::vector<sbf_song_streams> songs(1);
    songs[0][0] = noise;
    EXPECT_FALSE(sbf_build_bank(songs, TONES, {}));
    EXPECT_FALSE(sbf_build_bank({}, std::vector<sbf_tone_entry>(257), {}));
    EXPECT_TRUE(sbf_build_bank({}, std::vector<sbf_tone_entry>(256), {}));
}

TEST(sbf_assemble_bank, writes_stored_streams_as_they_stand)
{
    std::vector<sbf_song_streams> stored(1);
    stored[0][SBF_TONE2] = bytes{0x40, 0x01};  // no end marker: kept as given
    stored[0][SBF_TIME] = bytes{0xC0, 0x00, 0x00};
    auto bank = sbf_assemble_bank(stored, {sbf_tone_entry_ay(0x234)});
    ASSERT_TRUE(bank);
    const bytes expect = {0x00, 0x09, 0x00, 0x1B, 0x40, 0x01, 0xC0, 0x00, 0x00,  // header, streams
                          0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,  // song record
                          0x34, 0x02};                                      // tone table
    EXPECT_EQ(*bank, expect);
}
