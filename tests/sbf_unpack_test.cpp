// Show that a song of a bank unpacks tick by tick into three tone slots and a noise slot: holds,
// tone and noise changes, the noise that follows tone channel 3, SN and AY volumes and the AY
// mixer, the closing silent row, and the limits: song number, 432000 rows, 100 slots, and
// reads outside the bank, which stop the unpacking without adding anything.
#include "sbf_build.h"
#include "sbf_unpack.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// One unpacked row: tone word and volume byte of tone channels 1 to 3, then of the noise.
using row8 = std::array<int32_t, 8>;

// Each SN tone stream byte is an index into the tone table that bank_of builds, so byte 0 gives
// P0, 1 gives P1 and 2 gives P2.
constexpr int32_t P0 = 0x1FE, P1 = 0x123, P2 = 0x3AB;
// AY banks get this one tone entry, so 0 is the only index that tone streams in AY cases can use.
constexpr int32_t AY_P = 0xABC;
// Flags that the expected rows combine with the period in the noise tone word: `16 | T` is period
// 16, white, triggered on that row.
constexpr int32_t T = NOISE_TRIGGER, PER = NOISE_PERIODIC;

// Streams that the map doesn't name keep their default value, so a case lists just the streams it
// needs.
sbf_song_streams song(const std::map<int, bytes> &streams)
{
    sbf_song_streams s;
    for (const auto &[k, data] : streams)
        s[static_cast<size_t>(k)] = data;
    return s;
}

// Builds a bank from unpacked stream data. The chip matters here because the two chips store tone
// periods in different forms, so a bank must later be unpacked with the chip it was built for.
bytes bank_of(const std::vector<sbf_song_streams> &songs, psg_chip chip = psg_chip::sn)
{
    const std::vector<sbf_tone_entry> tones =
        chip == psg_chip::sn
            ? std::vector<sbf_tone_entry>{sbf_tone_entry_sn(P0), sbf_tone_entry_sn(P1), sbf_tone_entry_sn(P2)}
            : std::vector<sbf_tone_entry>{sbf_tone_entry_ay(AY_P)};
    auto bank = sbf_build_bank(songs, tones, {});
    // EXPECT is used because a fatal assertion can't appear in a function that returns a value. A
    // failed build is reported and the caller goes on with an empty bank.
    EXPECT_TRUE(bank.has_value());
    return bank.value_or(bytes{});
}

struct unpacked {
    std::string out;
    sbf_unpack_status status;
};

// Adds song n to t and returns all it printed along with its status. The capture has to start
// before the call and be fetched after it, since gtest allows one stdout capture at a time.
unpacked unpack(const bytes &bank, int n, psg_chip chip, channel_table &t)
{
    testing::internal::CaptureStdout();
    const sbf_unpack_result r = sbf_unpack_bank(bank.data(), static_cast<int>(bank.size()), n, chip, t);
    return {testing::internal::GetCapturedStdout(), r.status};
}

// Reads back the four slots of one song, starting at first_slot: 0 for the first song loaded into
// a table, 4 for the second. The number of rows comes from the table, not from the slots.
std::vector<row8> rows_of(const channel_table &t, int first_slot)
{
    std::vector<row8> rows;
    for (int r = 0; r < t.row_count; ++r) {
        row8 row;
        for (int k = 0; k < 4; ++k) {
            // Slot k fills elements 2k and 2k + 1, so the noise slot (k = 3) ends up in elements 6
            // and 7.
            row[static_cast<size_t>(2 * k)] = channel_table_tone(t, first_slot + k, r);
            row[static_cast<size_t>(2 * k + 1)] = channel_table_volume(t, first_slot + k, r);
        }
        rows.push_back(row);
    }
    return rows;
}

// The streams hold the plain bytes, before packing. The rows must include the closing silent row,
// in which volumes are 0 but tone words may keep their last value.
struct unpack_case {
    const char *name;
    psg_chip chip;
    std::map<int, bytes> streams;
    std::vector<row8> rows;
};

}  // namespace

// In a time byte the low four bits plus 1 are the rows to hold, and the high bits 0x80, 0x40, 0x20
// and 0x10 make tone 1, 2, 3 and the noise take their next byte. So 0x83 reads tone 1 and holds 4
// rows, and 0x30 reads tone 3 and noise for one row. In an SN noise byte the low two bits choose
// period 16, 32, 64 or tone 3's, and bit 0x04 means white.
TEST(sbf_unpack, rows_of_each_stream_kind)
{
    const psg_chip SN = psg_chip::sn, AY = psg_chip::ay;
    // A volume byte has the level in its high four bits and the rows minus 1 in its low four. SN
    // levels count down from 254 at 0 to silence at 15, AY levels the other way, so SN 0x5_ and AY
    // 0xA_ both give 80. In the AY mixer byte a clear bit 0x20, 0x40 or 0x80 puts noise on channel
    // 1, 2 or 3, and the noise slot takes that channel's volume; a set bit 0x10 turns tone 3 off.
    // For example 0x70 leaves 0x80 clear, so the noise gets channel 3's 24, while tone word 3
    // becomes 1.
    const std::vector<unpack_case> cases = {
        {"every stream absent: one silent row", SN, {}, {{1, 0, 1, 0, 1, 0, 1, 0}}},
        {"time byte 0x83 holds for 4 rows, 0x00 for one, then the closing row", SN,
         {{SBF_TIME, {0x83, 0x00}}, {SBF_TONE1, {1}}},
         {{P1, 0, 1, 0, 1, 0, 1, 0}, {P1, 0, 1, 0, 1, 0, 1, 0}, {P1, 0, 1, 0, 1, 0, 1, 0},
          {P1, 0, 1, 0, 1, 0, 1, 0}, {P1, 0, 1, 0, 1, 0, 1, 0}, {P1, 0, 1, 0, 1, 0, 1, 0}}},
        {"a tone stream that ends sets its tone word to 1", SN,
         {{SBF_TIME, {0xC0, 0xC0}}, {SBF_TONE1, {0}}, {SBF_TONE2, {}}},
         {{P0, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}}},
        {"fixed noise rates, white and periodic, triggered only on the row that sets them", SN,
         {{SBF_TIME, {0x10, 0x10, 0x10, 0x00}}, {SBF_NOISE, {0x04, 0x01, 0x06}}},
         {{1, 0, 1, 0, 1, 0, 16 | T, 0}, {1, 0, 1, 0, 1, 0, 32 | PER | T, 0},
          {1, 0, 1, 0, 1, 0, 64 | T, 0}, {1, 0, 1, 0, 1, 0, 64, 0}, {1, 0, 1, 0, 1, 0, 64, 0}}},
        {"noise 0x07 follows tone 3: white, triggered once", SN,
         {{SBF_TIME, {0x30, 0x00}}, {SBF_TONE3, {0}}, {SBF_NOISE, {0x07}}},
         {{1, 0, 1, 0, P0, 0, P0 | T, 0}, {1, 0, 1, 0, P0, 0, P0, 0}, {1, 0, 1, 0, P0, 0, P0, 0}}},
        {"periodic noise 0x03 takes tone 3's later periods without a trigger; its end leaves the noise",
         SN, {{SBF_TIME, {0x30, 0x20, 0x20}}, {SBF_TONE3, {0, 2}}, {SBF_NOISE, {0x03}}},
         {{1, 0, 1, 0, P0, 0, P0 | PER | T, 0}, {1, 0, 1, 0, P2, 0, P2 | PER, 0},
          {1, 0, 1, 0, 1, 0, P2 | PER, 0}, {1, 0, 1, 0, 1, 0, P2 | PER, 0}}},
        {"a fixed rate stops the following", SN,
         {{SBF_TIME, {0x30, 0x30, 0x20}}, {SBF_TONE3, {0, 1, 2}}, {SBF_NOISE, {0x03, 0x02}}},
         {{1, 0, 1, 0, P0, 0, P0 | PER | T, 0}, {1, 0, 1, 0, P1, 0, 64 | PER | T, 0},
          {1, 0, 1, 0, P2, 0, 64 | PER, 0}, {1, 0, 1, 0, P2, 0, 64 | PER, 0}}},
        {"SN volume 0xF3 is silence for 4 rows, 0x00 is 254 for one, then the stream ends at 0", SN,
         {{SBF_VOLUME1, {0xF3, 0x00}}, {SBF_NOISE_VOLUME, {0x10}}},
         {{1, 0, 1, 0, 1, 0, 1, 202}, {1, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0},
          {1, 0, 1, 0, 1, 0, 1, 0}, {1, 254, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}}},
        {"rows go on after the time stream while a volume stream runs", SN,
         {{SBF_TIME, {0x80}}, {SBF_TONE1, {2}}, {SBF_VOLUME2, {0x52}}},
         {{P2, 0, 1, 80, 1, 0, 1, 0}, {P2, 0, 1, 80, 1, 0, 1, 0}, {P2, 0, 1, 80, 1, 0, 1, 0},
          {P2, 0, 1, 0, 1, 0, 1, 0}}},
        {"AY: periods in fine/coarse form, noise byte as the period, volumes counting up", AY,
         {{SBF_TIME, {0x90}}, {SBF_TONE1, {0}}, {SBF_NOISE, {0x1F}},
          {SBF_VOLUME1, {0xF0}}, {SBF_VOLUME2, {0x00}}, {SBF_VOLUME3, {0x50}}},
         {{AY_P, 254, 1, 0, 1, 24, 0x1F, 0}, {AY_P, 0, 1, 0, 1, 0, 0x1F, 0}}},
        {"AY mixer: no noise, noise on 1, 2 or 3, and channel 3 with its tone off", AY,
         {{SBF_TIME, {0x20}}, {SBF_TONE3, {0}},
          {SBF_VOLUME1, {0xF4}}, {SBF_VOLUME2, {0xA4}}, {SBF_VOLUME3, {0x54}},
          {SBF_NOISE_VOLUME, {0xE0, 0xC0, 0xA0, 0x60, 0x70}}},
         {{1, 254, 1, 80, AY_P, 24, 1, 0}, {1, 254, 1, 80, AY_P, 24, 1, 254},
          {1, 254, 1, 80, AY_P, 24, 1, 80}, {1, 254, 1, 80, AY_P, 24, 1, 24},
          {1, 254, 1, 80, 1, 24, 1, 24}, {1, 0, 1, 0, AY_P, 0, 1, 0}}},
        {"AY mixer with noise on several channels: 1 wins over 2, 2 over 3", AY,
         {{SBF_VOLUME1, {0xF1}}, {SBF_VOLUME2, {0xA1}}, {SBF_VOLUME3, {0x51}},
          {SBF_NOISE_VOLUME, {0x00, 0x30}}},
         {{1, 254, 1, 80, 1, 24, 1, 254}, {1, 254, 1, 80, 1, 24, 1, 80}, {1, 0, 1, 0, 1, 0, 1, 0}}},
    };
    for (const unpack_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case keeps its slots at 0 to 3 and avoids the line count warning,
        // which would break the exact output comparison.
        channel_table t;
        const unpacked u = unpack(bank_of({song(c.streams)}, c.chip), 0, c.chip, t);
        EXPECT_EQ(u.status, sbf_unpack_status::loaded);
        EXPECT_EQ(u.out, "Read " + std::to_string(c.rows.size()) + " lines\n");
        EXPECT_EQ(rows_of(t, 0), c.rows);
        // This one is fatal because the loop below indexes slots 0 to 3 directly.
        ASSERT_EQ(t.slot_count, 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(t.slots[static_cast<size_t>(k)].noise, k == 3 ? 1 : 0);
    }
}

TEST(sbf_unpack, song_numbers_and_later_slots)
{
    // Volume 0x01 lasts 2 rows and 0x00 one. With the closing row the songs have 3 and 2 rows, the
    // numbers in the warning below.
    const bytes bank = bank_of({song({{SBF_VOLUME1, {0x01}}}), song({{SBF_VOLUME2, {0x00}}})});

    // The second song lands after what was loaded before, with a line count warning.
    channel_table t;
    unpack(bank, 0, psg_chip::sn, t);
    unpacked u = unpack(bank, 1, psg_chip::sn, t);
    EXPECT_EQ(u.out, "Read 2 lines\n* Warning: line count changed from 3 to 2...\n");
    EXPECT_EQ(t.slot_count, 8);
    // After the second load the table's row count is 2, so just two rows are read back from slots
    // 4 to 7.
    EXPECT_EQ(rows_of(t, 4), (std::vector<row8>{{1, 0, 1, 254, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}}));

    // A song number equal to the count adds nothing and leaves the row count at 0.
    u = unpack(bank, 2, psg_chip::sn, t);
    EXPECT_EQ(u.status, sbf_unpack_status::invalid_song);
    EXPECT_EQ(u.out, "Invalid song 2 - SBF contains only 2 song(s).\n");
    EXPECT_EQ(t.slot_count, 8);
    EXPECT_EQ(t.row_count, 0);

    // Text that starts "0x00" reads as a song table above the tone table: a negative count.
    const std::string text = "0x00000100,0x10\n";
    // The first two bytes, "0x", give a song table at 0x3078 and the next two, "00", a tone table
    // at 0x3030. The difference is -72, and at 18 bytes a song that makes -4, so even song 0 is
    // refused.
    const bytes text_bytes(text.begin(), text.end());
    channel_table empty;
    u = unpack(text_bytes, 0, psg_chip::sn, empty);
    EXPECT_EQ(u.out, "Invalid song 0 - SBF contains only -4 song(s).\n");
}

TEST(sbf_unpack, stops_at_432000_rows)
{
    // Time bytes holding 16 rows each, far more of them than the table takes.
    const bytes bank = bank_of({song({{SBF_TIME, bytes(30000, 0x0F)}})});
    channel_table t;
    const unpacked u = unpack(bank, 0, psg_chip::sn, t);
    EXPECT_EQ(u.out, "(maximum tick count reached) Read 432000 lines\n");
    EXPECT_EQ(t.row_count, CHANNEL_MAX_ROWS);
    // The slot's own stored rows must agree with the table's count, so nothing may be stored
    // beyond the limit.
    EXPECT_EQ(t.slots[0].rows.count(), CHANNEL_MAX_ROWS);
}

TEST(sbf_unpack, four_slots_must_fit_in_the_table)
{
    const bytes bank = bank_of({song({})});
    channel_table t;
    // The vector and slot_count are separate, so both are set to make 97 slots in use. Four more
    // would be 101, one over the limit.
    t.slots.resize(97);
    t.slot_count = 97;
    unpacked u = unpack(bank, 0, psg_chip::sn, t);
    EXPECT_EQ(u.status, sbf_unpack_status::table_full);
    EXPECT_EQ(u.out, "Too many channels (maximum = 100)\n");
    EXPECT_EQ(t.slot_count, 97);

    // 96 + 4 is exactly 100 and must still fit. The vector keeps its 97 elements, which shows that
    // slot_count decides, not the vector's size.
    t.slot_count = 96;
    u = unpack(bank, 0, psg_chip::sn, t);
    EXPECT_EQ(u.status, sbf_unpack_status::loaded);
    EXPECT_EQ(t.slot_count, 100);
}

TEST(sbf_unpack, reads_outside_the_bank_stop_it)
{
    // Streams as stored: an inline byte, then the end marker.
    auto stored = [](uint8_t b) { return bytes{0x00, b, 0xC0, 0x00, 0x00}; };
    // These streams are already in packed form and go to sbf_assemble_bank as they stand, unlike
    // those given to sbf_build_bank. That lets a case hold a command that points outside the bank.
    const sbf_song_streams base = song({{SBF_TIME, stored(0x80)}, {SBF_TONE1, stored(0)}});
    auto assemble = [&](const std::map<int, bytes> &changed) {
        sbf_song_streams streams = base;
        for (const auto &[k, data] : changed)
            streams[static_cast<size_t>(k)] = data;
        return sbf_assemble_bank({streams}, {sbf_tone_entry_sn(P0), {0x00, 0xC0}}).value();
    };
    // Writes a 16-bit value high byte first, the order used for the bank's table positions and
    // stream offsets.
    auto set16 = [](bytes &b, int pos, int v) {
        b[static_cast<size_t>(pos)] = static_cast<uint8_t>(v >> 8);
        b[static_cast<size_t>(pos + 1)] = static_cast<uint8_t>(v);
    };
    const bytes good = assemble({});
    const int size = static_cast<int>(good.size());
    // Bytes 0-1 hold the position of the song table and bytes 2-3 that of the tone table. Both are
    // taken from the undamaged bank; they also fit the case with tone index 9, because its stream
    // is as long as the one it replaces.
    const int record = sbf_read16(good.data(), 0);
    const int tones = sbf_read16(good.data(), 2);

    struct damage {
        const char *name;
        bytes bank;
        int address;
    };
    // Each address is the first position outside that the unpacking meets. Tone index 9 lies at 2
    // * 9 = 18 bytes into a table of two entries, and field 0xFFF0 is used as an absolute source.
    std::vector<damage> cases = {
        {"tone index past the tone table", assemble({{SBF_TONE1, stored(9)}}), tones + 18},
        {"back-reference source outside", assemble({{SBF_TONE1, {0xC0, 0xFF, 0xF0}}}), 0xFFF0},
        {"stream offset at the end", good, size},
        {"back-reference field past the end", good, size},
        {"song record past the end", good, size},
    };
    // The song record holds one two-byte offset per stream, so this points the time stream at the
    // first byte after the bank.
    set16(cases[2].bank, record + 2 * SBF_TIME, size);
    // The last tone table byte, 0xC0, read as a command.
    set16(cases[3].bank, record + 2 * SBF_TIME, size - 1);
    // The tables are set 18 bytes apart, so the bank still claims one song and song 0 passes the
    // number check. Just 4 bytes of its record are inside, and reading the offsets fails at size.
    set16(cases[4].bank, 0, size - 4);
    set16(cases[4].bank, 2, size + 14);

    for (const damage &d : cases) {
        SCOPED_TRACE(d.name);
        channel_table t;
        // The table starts with a row count, yet the output compared below is the address message
        // alone, without a line count warning.
        t.row_count = 7;
        const unpacked u = unpack(d.bank, 0, psg_chip::sn, t);
        EXPECT_EQ(u.status, sbf_unpack_status::bad_address);
        EXPECT_EQ(u.out, "* bad SBF unpack address of " + std::to_string(d.address) + " (max " +
                             std::to_string(d.bank.size()) + ")\n");
        EXPECT_EQ(t.slot_count, 0);
    }
}

TEST(sbf_unpack, random_banks_stay_inside_their_bytes)
{
    // Random songs, some banks then damaged in a few bytes: every outcome is a result, never a
    // read outside the bank (the sanitizer build would stop at one).
    std::mt19937 rng(6);
    std::map<sbf_unpack_status, int> outcomes;
    for (int n = 0; n < 2000; ++n) {
        // At least one entry, since the tone bytes below are drawn modulo this number.
        const int tone_count = 1 + static_cast<int>(rng() % 16);
        std::vector<sbf_tone_entry> tones;
        for (int i = 0; i < tone_count; ++i)
            tones.push_back({static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
        sbf_song_streams streams;
        for (int k = 0; k < SBF_STREAMS_PER_SONG; ++k) {
            if (rng() % 5 == 0)
                continue;
            // The length may be 0, which gives a stream that is present but empty, besides those
            // skipped above.
            bytes data(rng() % 40);
            // Streams up to SBF_TONE3 get values below tone_count, so that tone indexes stay in
            // the table until damage changes them. The others take any byte.
            for (uint8_t &b : data)
                b = static_cast<uint8_t>(k <= SBF_TONE3 ? rng() % static_cast<unsigned>(tone_count) : rng());
            streams[static_cast<size_t>(k)] = data;
        }
        bytes bank = sbf_build_bank({streams}, tones, {}).value();
        // About half of the banks are damaged. The loop draws a new limit at every check, so it
        // changes at least one byte and at most three, anywhere in the bank, its header included.
        if (rng() % 2)
            for (unsigned d = 0; d <= rng() % 3; ++d)
                bank[rng() % bank.size()] = static_cast<uint8_t>(rng());
        // The same bank is read as both chips, each time into an empty table, so a failed run must
        // leave slot_count at 0.
        for (const psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
            channel_table t;
            const unpacked u = unpack(bank, 0, chip, t);
            ++outcomes[u.status];

            // The quiet trial that tells whether a bank reads whole agrees with the unpacking.
            EXPECT_EQ(sbf_unpack_decodes(bank.data(), static_cast<int>(bank.size()), 0, chip, SBF_REF_ABSOLUTE),
                      u.status == sbf_unpack_status::loaded);
            if (u.status == sbf_unpack_status::loaded)
                EXPECT_EQ(t.slots[0].rows.count(), t.row_count);
            else
                EXPECT_EQ(t.slot_count, 0);
            EXPECT_LE(t.row_count, CHANNEL_MAX_ROWS);
        }
    }
    // Both ends are reached often: songs that unpack and banks found damaged.
    EXPECT_GT(outcomes[sbf_unpack_status::loaded], 1000);
    // The loop makes 4,000 unpackings in all. These lower bounds keep the test from passing when
    // nearly every bank ends the same way.
    EXPECT_GT(outcomes[sbf_unpack_status::bad_address], 100);
}
