// Show that the stream decoder yields the bytes of every command kind with its counts, reads
// back-references in both forms, stops at end markers and absent streams, reports the first
// position outside a bounded bank, and never leaves the players' 65,536-byte buffer.
#include "sbf_stream.h"
#include "support/cli.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

struct decoded {
    bytes data;
    bool failed = false;
    int bad_address = 0;
    int first = -2;  // result of the first call
};

// Runs a stream to its end and collects what it yielded.
decoded decode(const sbf_bank &bank, int offset, sbf_ref_form form)
{
    decoded d;
    sbf_stream s = sbf_stream_start(bank, offset);
    while (!sbf_stream_ended(s)) {
        int b = sbf_stream_next(s, bank, form);
        if (d.first == -2)
            d.first = b;
        if (b == SBF_BAD_ADDRESS) {
            d.failed = true;
            d.bad_address = s.bad_address;
            break;
        }
        if (!sbf_stream_ended(s))
            d.data.push_back(static_cast<uint8_t>(b));
    }
    return d;
}

// A bank with `stream` at offset 4, padded with `pad` more bytes.
bytes bank_with(const bytes &stream, size_t pad = 0)
{
    bytes b = {0, 0, 0, 0};
    b.insert(b.end(), stream.begin(), stream.end());
    b.resize(b.size() + pad, 0);
    return b;
}

bytes repeat(const bytes &pattern, size_t total)
{
    bytes out;
    for (size_t i = 0; i < total; i++)
        out.push_back(pattern[i % pattern.size()]);
    return out;
}

bytes counting(int from, int n)
{
    bytes out;
    for (int i = 0; i < n; i++)
        out.push_back(static_cast<uint8_t>(from + i));
    return out;
}

bytes join(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const bytes END = {0xC0, 0x00, 0x00};

struct command_case {
    const char *name;
    bytes stream;
    bytes expect;
};

}  // namespace

TEST(sbf_stream, each_command_kind_yields_its_count)
{
    const command_case cases[] = {
        {"end marker alone", END, {}},
        {"end marker with count bits", {0xFF, 0x00, 0x00}, {}},
        {"run of 34", join({{0x5F, 0x07}, END}), repeat({0x07}, 34)},
        {"run of 3", join({{0x40, 0x09}, END}), repeat({0x09}, 3)},
        {"run of 2, then the next command", join({{0x80, 0x11, 0x22, 0x00, 0x33}, END}),
         {0x11, 0x22, 0x11, 0x22, 0x33}},
        {"run of 2, longest", join({{0x9F, 0x01, 0x02}, END}), repeat({1, 2}, 66)},
        {"run of 3, shortest", join({{0xA0, 1, 2, 3}, END}), repeat({1, 2, 3}, 6)},
        {"run of 3, longest", join({{0xBF, 1, 2, 3}, END}), repeat({1, 2, 3}, 99)},
        {"run of 4, shortest", join({{0x60, 9, 8, 7, 6}, END}), repeat({9, 8, 7, 6}, 8)},
        {"run of 4, longest", join({{0x7F, 9, 8, 7, 6}, END}), repeat({9, 8, 7, 6}, 132)},
        {"inline of 1", join({{0x00, 0x42}, END}), {0x42}},
        {"inline of 64", join({{0x3F}, counting(100, 64), END}), counting(100, 64)},
        {"commands in turn", join({{0x01, 5, 6, 0x41, 7, 0x80, 1, 2}, END}), {5, 6, 7, 7, 7, 7, 1, 2, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes b = bank_with(c.stream);
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            decoded d = decode(sbf_bank_bounded(b.data(), static_cast<int>(b.size())), 4, form);
            EXPECT_FALSE(d.failed);
            EXPECT_EQ(d.data, c.expect);

            auto buf = std::make_unique<sbf_buffer>();
            std::copy(b.begin(), b.end(), buf->begin());
            EXPECT_EQ(decode(sbf_bank_player(*buf, static_cast<int>(b.size())), 4, form).data, c.expect);
        }
    }
}

TEST(sbf_stream, end_marker_ends_on_the_first_call)
{
    bytes b = bank_with(END);
    sbf_bank bank = sbf_bank_bounded(b.data(), static_cast<int>(b.size()));
    sbf_stream s = sbf_stream_start(bank, 4);
    EXPECT_FALSE(sbf_stream_ended(s));
    EXPECT_EQ(sbf_stream_next(s, bank, SBF_REF_ABSOLUTE), 0);
    EXPECT_TRUE(sbf_stream_ended(s));
    // A further call is harmless and reads nothing.
    EXPECT_EQ(sbf_stream_next(s, bank, SBF_REF_ABSOLUTE), 0);
}

TEST(sbf_stream, absent_stream_has_ended_from_the_start)
{
    bytes b = bank_with(END);
    sbf_bank bank = sbf_bank_bounded(b.data(), 0);
    sbf_stream s = sbf_stream_start(bank, 0);
    EXPECT_TRUE(sbf_stream_ended(s));
    EXPECT_EQ(sbf_stream_next(s, bank, SBF_REF_ABSOLUTE), 0);
}

TEST(sbf_stream, back_references_in_both_forms)
{
    // Absolute: 0xC1 with field 0x0123 copies 5 bytes from 0x0123, command-like bytes as they stand.
    bytes abs_bank = bank_with(join({{0xC1, 0x01, 0x23}, END}), 0x200);
    const bytes source = {0xC0, 0x00, 0x00, 0x5F, 0x3F};
    std::copy(source.begin(), source.end(), abs_bank.begin() + 0x0123);
    EXPECT_EQ(decode(sbf_bank_bounded(abs_bank.data(), static_cast<int>(abs_bank.size())), 4, SBF_REF_ABSOLUTE).data,
              source);

    // Relative: command at 0x0200, field 0xFFF0 copies from 0x0201 - 16 = 0x01F1.
    bytes rel_bank(0x0210, 0);
    const bytes cmd = join({{0xC2, 0xFF, 0xF0}, END});
    std::copy(cmd.begin(), cmd.end(), rel_bank.begin() + 0x0200);
    const bytes copied = {0xA5, 0x40, 0x00, 0xC0, 0x01, 0x02};
    std::copy(copied.begin(), copied.end(), rel_bank.begin() + 0x01F1);
    EXPECT_EQ(decode(sbf_bank_bounded(rel_bank.data(), static_cast<int>(rel_bank.size())), 0x0200, SBF_REF_RELATIVE).data,
              copied);

    // A forward relative field, and the same bank read in the other form copies from elsewhere.
    bytes fwd = bank_with(join({{0xC0, 0x00, 0x10}, END}), 0x20);
    std::copy(copied.begin(), copied.begin() + 4, fwd.begin() + 5 + 0x10);
    sbf_bank fb = sbf_bank_bounded(fwd.data(), static_cast<int>(fwd.size()));
    EXPECT_EQ(decode(fb, 4, SBF_REF_RELATIVE).data, bytes(copied.begin(), copied.begin() + 4));
    EXPECT_EQ(decode(fb, 4, SBF_REF_ABSOLUTE).data, bytes(fwd.begin() + 0x10, fwd.begin() + 0x14));
}

TEST(sbf_stream, bounded_decoding_reports_the_first_position_outside)
{
    struct bounded_case {
        const char *name;
        bytes bank;
        int offset;
        sbf_ref_form form;
        bytes yielded;  // before the failure
        int bad;
    };
    const bounded_case cases[] = {
        {"stream offset at the end", bank_with(END), 7, SBF_REF_ABSOLUTE, {}, 7},
        {"stream offset far past", bank_with(END), 0xFFFF, SBF_REF_ABSOLUTE, {}, 0xFFFF},
        {"no end marker", bank_with({0x01, 5, 6}), 4, SBF_REF_ABSOLUTE, {5, 6}, 7},
        {"inline cut short", bank_with({0x03, 5, 6}), 4, SBF_REF_ABSOLUTE, {5, 6}, 7},
        {"run pattern cut short", bank_with({0x80, 5}), 4, SBF_REF_ABSOLUTE, {5}, 6},
        {"field first byte outside", bank_with({0xC0}), 4, SBF_REF_ABSOLUTE, {}, 5},
        {"field second byte outside", bank_with({0xC0, 0x00}), 4, SBF_REF_ABSOLUTE, {}, 6},
        {"absolute source runs out", bank_with(join({{0xC0, 0x00, 0x07}, END})), 4, SBF_REF_ABSOLUTE,
         {0xC0, 0x00, 0x00}, 10},
        {"relative source below 0", bank_with(join({{0xC0, 0xFF, 0xF0}, END})), 4, SBF_REF_RELATIVE, {}, 5 - 16},
        {"relative source past the end", bank_with(join({{0xC0, 0x7F, 0xFF}, END})), 4, SBF_REF_RELATIVE, {},
         5 + 0x7FFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decoded d = decode(sbf_bank_bounded(c.bank.data(), static_cast<int>(c.bank.size())), c.offset, c.form);
        EXPECT_TRUE(d.failed);
        EXPECT_EQ(d.bad_address, c.bad);
        EXPECT_EQ(d.data, c.yielded);
    }

    // The very first call fails when the stream offset equals the bytes loaded.
    bytes b = bank_with(END);
    sbf_bank bank = sbf_bank_bounded(b.data(), 7);
    sbf_stream s = sbf_stream_start(bank, 7);
    EXPECT_EQ(sbf_stream_next(s, bank, SBF_REF_ABSOLUTE), SBF_BAD_ADDRESS);
    EXPECT_EQ(s.bad_address, 7);
    EXPECT_TRUE(sbf_stream_ended(s));
}

TEST(sbf_stream, player_buffer_ends_streams_at_its_end_and_wraps_sources)
{
    auto buf = std::make_unique<sbf_buffer>();
    sbf_buffer &b = *buf;
    sbf_bank bank = sbf_bank_player(b, SBF_BANK_MAX);

    // A run of 2 whose pattern ends on the last byte repeats and then ends the stream there.
    b.fill(0);
    b[0xFFFD] = 0x81;
    b[0xFFFE] = 0x0A;
    b[0xFFFF] = 0x0B;
    EXPECT_EQ(decode(bank, 0xFFFD, SBF_REF_RELATIVE).data, repeat({0x0A, 0x0B}, 6));

    // A command whose bytes would run past the end ends the stream without yielding.
    b.fill(0);
    b[0xFFFE] = 0x02;
    EXPECT_EQ(decode(bank, 0xFFFE, SBF_REF_RELATIVE).data, bytes{});
    b[0xFFFE] = 0xC0;
    EXPECT_EQ(decode(bank, 0xFFFE, SBF_REF_ABSOLUTE).data, bytes{});
    b[0xFFFF] = 0x40;
    EXPECT_EQ(decode(bank, 0xFFFF, SBF_REF_ABSOLUTE).data, bytes{});

    // Zeros after the file read as one-byte inlines up to the end of the buffer: the stream ends.
    b.fill(0);
    decoded zeros = decode(bank, 4, SBF_REF_RELATIVE);
    EXPECT_EQ(zeros.data.size(), (SBF_BANK_MAX - 4) / 2u);

    // Back-reference sources wrap around the buffer, in both directions.
    b.fill(0);
    b[0] = 0x11;
    b[1] = 0x22;
    b[0xFFFE] = 0x33;
    b[0xFFFF] = 0x44;
    const bytes cmd = join({{0xC0, 0xFF, 0xF9}, END});  // field at 5: 5 - 7 = -2, i.e. 0xFFFE
    std::copy(cmd.begin(), cmd.end(), b.begin() + 4);
    EXPECT_EQ(decode(bank, 4, SBF_REF_RELATIVE).data, bytes({0x33, 0x44, 0x11, 0x22}));
    b[5] = 0xFF;
    b[6] = 0xFE;  // absolute 0xFFFE
    EXPECT_EQ(decode(bank, 4, SBF_REF_ABSOLUTE).data, bytes({0x33, 0x44, 0x11, 0x22}));
}

TEST(sbf_stream, field_and_source_of_back_references)
{
    EXPECT_EQ(sbf_ref_source(0x0123, 0x0201, SBF_REF_ABSOLUTE), 0x0123);
    EXPECT_EQ(sbf_ref_source(0xFFF0, 0x0201, SBF_REF_RELATIVE), 0x01F1);
    EXPECT_EQ(sbf_ref_field(0x01F1, 0x0201, SBF_REF_RELATIVE), 0xFFF0);
    EXPECT_EQ(sbf_ref_field(0x0123, 0x0201, SBF_REF_ABSOLUTE), 0x0123);
    // Field 0 is the end marker, and relative fields reach 32,768 bytes back and 32,767 on.
    EXPECT_EQ(sbf_ref_field(0, 9, SBF_REF_ABSOLUTE), -1);
    EXPECT_EQ(sbf_ref_field(9, 9, SBF_REF_RELATIVE), -1);
    EXPECT_EQ(sbf_ref_field(40000 - 32768, 40000, SBF_REF_RELATIVE), 0x8000);
    EXPECT_EQ(sbf_ref_field(40000 - 32769, 40000, SBF_REF_RELATIVE), -1);
    EXPECT_EQ(sbf_ref_field(5 + 32767, 5, SBF_REF_RELATIVE), 0x7FFF);
    EXPECT_EQ(sbf_ref_field(5 + 32768, 5, SBF_REF_RELATIVE), -1);
}

TEST(sbf_bank_load, reads_up_to_a_full_buffer_zero_filled)
{
    tamblo_test::temp_dir dir;
    auto buf = std::make_unique<sbf_buffer>();
    buf->fill(0xEE);
    int loaded = -1;

    dir.write("small.sbf", std::string("\x01\x02\x03", 3));
    EXPECT_EQ(sbf_bank_load((dir.path() / "small.sbf").c_str(), *buf, loaded), 0);
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ((*buf)[2], 3);
    EXPECT_EQ((*buf)[3], 0);
    EXPECT_EQ((*buf)[SBF_BANK_MAX - 1], 0);

    dir.write("big.sbf", std::string(70000, '\x07'));
    EXPECT_EQ(sbf_bank_load((dir.path() / "big.sbf").c_str(), *buf, loaded), 0);
    EXPECT_EQ(loaded, SBF_BANK_MAX);
    EXPECT_EQ((*buf)[SBF_BANK_MAX - 1], 7);

    EXPECT_EQ(sbf_bank_load((dir.path() / "missing.sbf").c_str(), *buf, loaded), ENOENT);
    EXPECT_EQ(sbf_bank_load(dir.path().c_str(), *buf, loaded), EISDIR);
}

TEST(sbf_tone_period, both_chip_forms)
{
    EXPECT_EQ(sbf_tone_period_sn(0xF5, 0x3F), 0x3F5);
    EXPECT_EQ(sbf_tone_period_ay(0x34, 0xF2), 0x234);
}
