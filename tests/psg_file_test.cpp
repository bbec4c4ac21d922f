// Shows that the PSG column reader turns each form of line and each chip's values back into tone
// words and volume bytes in the right slots, stops at bad lines and at the table's limits with its
// messages, and that PSG lines are written in their fixed form.
#include "common/chan/psg_file.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using tamblo_test::temp_dir;

namespace {

// One call of psg_read_column: the zero-based field where a tone/volume pair starts, so the volume
// is field column + 1, and whether that pair is loaded as noise.
struct column_load {
    int column;
    bool noise;
};

// The noise pair comes last because an AY noise load takes its volume from the three tone slots
// before it and is refused without them.
constexpr column_load whole_file[4] = {{0, false}, {2, false}, {4, false}, {6, true}};

// Runs the loads on one file held in `text`; gives everything they printed.
std::string load(channel_table &t, const std::string &text, const std::vector<column_load> &loads,
                 bool chip_file, psg_chip chip, bool *all_ok = nullptr)
{
    temp_dir dir;
    dir.write("in", text);
    FILE *f = std::fopen((dir.path() / "in").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    // Capture starts after the file is ready and lasts until GetCapturedStdout, so the returned
    // text holds the reader's messages for all the loads together.
    testing::internal::CaptureStdout();
    bool ok = true;
    // The && stops at the first load that fails, so the captured text ends with that load's
    // message and later columns add no slots. The loads share one FILE that is not rewound here:
    // the reader itself has to go back to the start for each column.
    for (const column_load &l : loads)
        ok = ok && psg_read_column(f, l.column, l.noise, chip_file, chip, t);
    std::fclose(f);
    if (all_ok)
        *all_ok = ok;
    return testing::internal::GetCapturedStdout();
}

std::string load_psg(channel_table &t, const std::string &text, psg_chip chip, bool *all_ok = nullptr)
{
    return load(t, text, {whole_file, whole_file + 4}, true, chip, all_ok);
}

// (tone word, volume) of every slot at one row.
std::vector<std::pair<int32_t, int32_t>> row_of(const channel_table &t, int row)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int s = 0; s < t.slot_count; ++s)
        out.emplace_back(channel_table_tone(t, s, row), channel_table_volume(t, s, row));
    return out;
}

using row_values = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

// The SN noise word is built from its low bits. Bits 0-1 choose the period: 0, 1 and 2 give 16, 32
// and 64, and 3 copies tone 3's word cut to ten bits. A clear bit 2 sets NOISE_PERIODIC, and bit
// 16 passes through as the trigger. In the first case 0x10003 follows tone 3 at 0x1FE, is periodic
// and has the trigger, giving 0x1FE + 0x10000 + 0x20000 = 0x301FE.
TEST(PsgRead, LineFormsAndChipValuesOfOneRow)
{
    struct row_case {
        const char *name;
        const char *line;
        psg_chip chip;
        row_values expect;  // slots 0-3 after loading the whole line
    };
    // In AY lines the last field is a mixer nibble, not a volume. Bit 0 turns tone 3 off, which
    // loads as tone word 1; bits 1 to 3 turn noise off on channels 1 to 3. The noise volume is
    // that of the lowest channel whose noise is on, or 0 if there is none. Mixer 10 is binary
    // 1010: channels 1 and 3 are off, so noise takes tone 2's volume, 8, which loads as 50. Mixer
    // 14 has all three off and gives 0.
    const row_case cases[] = {
        {"hex SN line: attenuations through the table, tone bits above 11 dropped",
         "0x1F123,0x0,0x00200,0xF,0x001FE,0x3,0x10003,0x7\n", psg_chip::sn,
         {{0x123, 254}, {0x200, 0}, {0x1FE, 128}, {0x301FE, 50}}},
        {"decimal line read by the second form", "291,0,512,15,510,3,4,1\n", psg_chip::sn,
         {{0x123, 254}, {0x200, 0}, {0x1FE, 128}, {16, 202}}},
        {"SN noise rate 2, white: period 64, no flags", "0x00001,0xF,0x00001,0xF,0x00001,0xF,0x00006,0x0\n",
         psg_chip::sn, {{1, 0}, {1, 0}, {1, 0}, {64, 254}}},
        {"SN noise rate 1, periodic, no trigger", "0x00001,0xF,0x00001,0xF,0x00001,0xF,0x00001,0x0\n",
         psg_chip::sn, {{1, 0}, {1, 0}, {1, 0}, {32 | NOISE_PERIODIC, 254}}},
        {"SN noise rate 3 follows tone 3 in ten bits", "0x00001,0xF,0x00001,0xF,0x00FFF,0x0,0x00007,0x0\n",
         psg_chip::sn, {{1, 0}, {1, 0}, {0xFFF, 254}, {0x3FF, 254}}},
        {"AY volumes count upward", "0x00FFF,0xF,0x00001,0x0,0x00001,0x8,0x0001F,0xE\n", psg_chip::ay,
         {{0xFFF, 254}, {1, 0}, {1, 50}, {0x1F, 0}}},
        {"AY mixer 12: noise at tone 1's volume", "0x00100,0xF,0x00100,0x8,0x00100,0x3,0x3001F,0xC\n",
         psg_chip::ay, {{0x100, 254}, {0x100, 50}, {0x100, 16}, {0x3001F, 254}}},
        {"AY mixer 10: noise at tone 2's volume", "0x00100,0xF,0x00100,0x8,0x00100,0x3,0x0001F,0xA\n",
         psg_chip::ay, {{0x100, 254}, {0x100, 50}, {0x100, 16}, {0x1F, 50}}},
        {"AY mixer 7: tone 3 off, noise at its volume", "0x00100,0xF,0x00100,0x8,0x00100,0x3,0x0001F,0x7\n",
         psg_chip::ay, {{0x100, 254}, {0x100, 50}, {1, 16}, {0x1F, 16}}},
        {"AY mixer 0: channel 1 wins over 2 and 3", "0x00100,0xF,0x00100,0x8,0x00100,0x3,0x0001F,0x0\n",
         psg_chip::ay, {{0x100, 254}, {0x100, 50}, {0x100, 16}, {0x1F, 254}}},
        {"AY noise keeps trigger and periodic only", "0x00001,0x0,0x00001,0x0,0x00001,0x0,0x7F01F,0xE\n",
         psg_chip::ay, {{1, 0}, {1, 0}, {1, 0}, {0x3001F, 0}}},
    };
    for (const row_case &c : cases) {
        SCOPED_TRACE(c.name);
        channel_table t;
        bool ok = false;
        std::string out = load_psg(t, c.line, c.chip, &ok);
        EXPECT_TRUE(ok);
        // Each column load scans the whole file and prints its own count, hence four equal lines
        // for a single row.
        EXPECT_EQ(out, "read 1 lines\nread 1 lines\nread 1 lines\nread 1 lines\n");
        EXPECT_EQ(t.slot_count, 4);
        EXPECT_EQ(t.row_count, 1);
        EXPECT_EQ(row_of(t, 0), c.expect);
        // The noise mark of a slot comes from the load's noise argument, not from the values in
        // the file.
        EXPECT_EQ(t.slots[3].noise, 1);
        EXPECT_EQ(t.slots[2].noise, 0);
    }
}

TEST(PsgRead, ChannelFilesAsColumnZero)
{
    channel_table t;
    // The hex or decimal form is chosen line by line, so one file may mix them. 0x55123 & 0x30FFF
    // leaves 0x10123: of the bits above the period, bit 16 stays and bit 18 goes.
    std::string out = load(t, "0x00055123,0x1FF\n7,300\n", {{0, true}}, false, psg_chip::sn);
    EXPECT_EQ(out, "read 2 lines\n");
    // Noise channel files keep the trigger and periodic bits only; volumes keep their low byte.
    EXPECT_EQ(t.slots[0].rows.tone, (std::vector<int32_t>{0x10123, 7}));
    EXPECT_EQ(t.slots[0].rows.volume, (std::vector<int32_t>{0xFF, 300 & 0xFF}));

    // A second load into the same table takes the next slot, 1. As a tone it loses all bits above
    // 11, and its differing line count brings a warning, not a failure.
    std::string tone_out = load(t, "0x00045123,0x1FF\n", {{0, false}}, false, psg_chip::sn);
    EXPECT_EQ(channel_table_tone(t, 1, 0), 0x123);
    EXPECT_EQ(tone_out, "read 1 lines\n* Warning: line count changed from 2 to 1...\n");
}

TEST(PsgRead, LinesThatDoNotParse)
{
    struct bad_case {
        const char *name;
        const char *text;
        int column;
        bool chip_file;
        const char *out;
    };
    // A pair loads when the line converts at least column + 2 fields. "0x123,15" converts one,
    // since the hex pattern wants a literal 0x before 15; having converted something, it rules out
    // the decimal try. That literal does not skip blanks, while %d does, which is why the last two
    // cases differ.
    const bad_case cases[] = {
        {"hex then decimal converts one field and is not retried", "0x123,15\n", 0, true, "Error parsing line 1\n"},
        {"channel file has no column 2", "0x00000123,0x0F\n", 2, false, "Error parsing line 1\n"},
        {"a bare line end converts nothing", "\n", 0, true, "Error parsing line 1\n"},
        {"short line after good ones", "1,2,3,4\n1,2\n", 2, true, "Error parsing line 2\n"},
        {"blank after a comma stops the hex form", "0x001,0x2,0x003, 0x4\n", 2, true, "Error parsing line 1\n"},
        {"blank after a comma is fine in decimal", "1,2,3, 4\n", 2, true, "read 1 lines\n"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        channel_table t;
        bool ok = true;
        std::string out = load(t, c.text, {{c.column, false}}, c.chip_file, psg_chip::sn, &ok);
        EXPECT_EQ(out, c.out);
        // rfind with position 0 can match at the very start alone, so this is a prefix test on the
        // expected message.
        bool failed = std::string(c.out).rfind("Error", 0) == 0;
        EXPECT_EQ(ok, !failed);
        // A failed load takes no slot, even when earlier lines of the file were good.
        EXPECT_EQ(t.slot_count, failed ? 0 : 1);
    }
}

TEST(PsgRead, LongLinesAreReadInPiecesOf255)
{
    // 255 characters of one line parse as a row; the rest of the line is a second, bad, piece.
    std::string line = "1,2,3,4,5,6,7,8";
    line += std::string(255 - line.size(), ' ');
    channel_table t;
    bool ok = true;
    std::string out = load(t, line + "junk\n", {{0, false}}, true, psg_chip::sn, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "Error parsing line 2\n");
    // Rows read before the error stay in the slot's storage, although the failed load does not
    // count as a slot.
    EXPECT_EQ(channel_table_tone(t, 0, 0), 1);
}

TEST(PsgRead, AyNoiseNeedsThreeToneSlotsBeforeIt)
{
    channel_table t;
    bool ok = true;
    // The tone load succeeds and prints its count; the noise load is refused with one slot present
    // instead of three, and prints no count of its own.
    std::string out = load(t, "1,15,2,15,3,15,4,12\n", {{0, false}, {6, true}}, true, psg_chip::ay, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "read 1 lines\nNoise channel in PSG file must be loaded after the three tone channels\n");
    EXPECT_EQ(t.slot_count, 1);
}

TEST(PsgRead, EmptyFileStillTakesASlot)
{
    channel_table t;
    // No lines is a success with zero rows, so the four columns still land in slots 0 to 3.
    std::string out = load_psg(t, "", psg_chip::sn);
    EXPECT_EQ(out, "read 0 lines\nread 0 lines\nread 0 lines\nread 0 lines\n");
    EXPECT_EQ(t.slot_count, 4);
    EXPECT_EQ(t.row_count, 0);
}

TEST(PsgRead, StopsAt432000Rows)
{
    std::string text;
    text.reserve(432001 * 4);
    // One line more than the table holds. The surplus line is dropped and the count line says so,
    // rather than an error.
    for (int i = 0; i < 432001; ++i)
        text += "1,2\n";
    channel_table t;
    std::string out = load(t, text, {{0, false}}, false, psg_chip::sn);
    EXPECT_EQ(out, "(maximum tick count reached) read 432000 lines\n");
    EXPECT_EQ(t.row_count, 432000);
    EXPECT_EQ(t.slots[0].rows.count(), 432000);
}

TEST(PsgRead, TableRefusesA101stSlot)
{
    channel_table t;
    std::vector<column_load> loads(CHANNEL_TABLE_SLOTS, column_load{0, false});
    bool ok = false;
    // ok is true here only if each of the 100 loads succeeded, which fills the table to its last
    // slot.
    load(t, "5,6\n", loads, false, psg_chip::sn, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.slot_count, 100);
    std::string out = load(t, "5,6\n", {{0, false}}, false, psg_chip::sn, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "Too many channels (maximum = 100)\n");
    EXPECT_EQ(t.slot_count, 100);
    // The refused load must not grow the slot vector either, or it would disagree with slot_count.
    EXPECT_EQ(t.slots.size(), 100u);
}

TEST(PsgRead, ShorterLoadsReadAsZeroAfterFitting)
{
    channel_table t;
    load(t, "0x00000100,0x80\n", {{0, false}}, false, psg_chip::sn);
    load(t, "1,2\n3,4\n5,6\n", {{0, false}}, false, psg_chip::sn);
    // Slot 0 holds one row while the table has three; the accessor gives 0 for a row past the
    // slot's own end.
    EXPECT_EQ(channel_table_tone(t, 0, 2), 0);
    // Fitting stores those zeros in the slot itself, so code that reads rows.tone directly,
    // without the accessor, finds all three rows.
    channel_table_fit_rows(t);
    EXPECT_EQ(t.slots[0].rows.count(), 3);
    EXPECT_EQ(t.slots[0].rows.tone, (std::vector<int32_t>{0x100, 0, 0}));
}

TEST(PsgWrite, FixedLineForm)
{
    // The values probe the format: tones are padded to at least five hex digits but not cut, so
    // 0x1003FF keeps six, volumes have no padding, and -1 prints as its 32-bit pattern.
    channel_rows a, b, c, d;
    a.push(0x123, 0);
    a.push(0x1003FF, 15);
    b.push(0x20064, 0xF);
    b.push(0, 0x1F);
    c.push(1, 1);
    c.push(7, 2);
    d.push(0x10005, 0xE);
    d.push(-1, -1);
    temp_dir dir;
    FILE *f = std::fopen((dir.path() / "out").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(psg_rows_write(f, {&a, &b, &c, &d}, 2), 0);
    // The file is read back with no fclose or fflush in between, so psg_rows_write must have
    // pushed out its buffered output before it returned.
    EXPECT_EQ(dir.read("out"), "0x00123,0x0,0x20064,0xF,0x00001,0x1,0x10005,0xE\n"
                               "0x1003FF,0xF,0x00000,0x1F,0x00007,0x2,0xFFFFFFFF,0xFFFFFFFF\n");
}

TEST(PsgWrite, ReportsAFailedWrite)
{
    channel_rows a;
    a.push(1, 0);
    // Opening this device works and writing to it fails with ENOSPC. A line this short fits in the
    // stdio buffer, so the error shows up at the flush or close, and the result has to cover that
    // step too.
    FILE *f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(psg_rows_write(f, {&a, &a, &a, &a}, 1), ENOSPC);
}

// Levels 0 and 1 stand for 254 and 202, whose midpoint is 228: 228 gives level 0 and 227 gives
// level 1. Values outside the table go to the loudest level or, when negative, to 14, the quietest
// that is not silent.
TEST(PsgVolume, NearestLevelOfTheSnTable)
{
    // Midpoints go to the louder entry; only 0 reaches silence.
    const std::pair<int32_t, int> cases[] = {{255, 0}, {254, 0}, {228, 0}, {227, 1}, {5, 14},
                                             {4, 14},  {1, 14},  {0, 15},  {-3, 14}, {100000, 0}};
    for (auto [volume, level] : cases)
        EXPECT_EQ(psg_volume_level(sn_volume_table, volume), level) << volume;
}

TEST(PsgRead, FieldsAsTheCLibraryScansThem)
{
    // The reader takes the fields that the two scan patterns convert, the decimal one only when the
    // hexadecimal one converts nothing; each column pair loads exactly when both its fields convert.
    const char *lines[] = {
        "0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8\n", "1,2,3,4,5,6,7,8\n", " 0x1,0x2,0x3,0x4\n", "0x-5,0x+7,0x 9,0x8\n",
        "-1,-2,-3,-4,-5,-6\n",               "0x0x5,0x6\n",        "99999999999,1,2,3\n", "0xFFFFFFFFF,0x1\n",
        "1,2,3,4\r\n",                       "0x1,2,0x3,4\n",     "+1,+2, 3, 4\n",       "0x,0x,0x,0x\n",
        "1,,2,3\n",                          "1 ,2,3,4\n",        "0x1A,0x2b,0xC,0xd\n", "0,0x5,6,7\n",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        unsigned h[8];
        int f[8];
        // sscanf serves as the reference here: n is the number of leading fields converted, and it
        // can be negative when the input ends before the first conversion, hence the n > 0 guard
        // below.
        int n = std::sscanf(line, "0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5],
                            &h[6], &h[7]);
        for (int i = 0; i < (n > 0 ? n : 0); ++i)
            f[i] = static_cast<int>(h[i]);
        // "0,0x5,6,7" fails the hex pattern at its first comma and so comes here, where %d reads 0
        // and then the 0 of "0x5" before stopping at the x: two fields, so just column 0 loads.
        if (n <= 0)
            n = std::sscanf(line, "%d,%d,%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
        for (int column = 0; column <= 6; column += 2) {
            channel_table t;
            bool ok = false;
            // Loading as noise from a channel file keeps the widest set of tone bits, 0x30FFF, and
            // applies no chip conversion, so the scanned fields can be compared almost directly.
            load(t, line, {{column, true}}, false, psg_chip::sn, &ok);
            EXPECT_EQ(ok, n >= column + 2) << "column " << column;
            // Fields from n onward were not set by the scan, so f is read only for a pair that
            // loaded.
            if (ok) {
                EXPECT_EQ(channel_table_tone(t, 0, 0), f[column] & 0x30FFF) << "column " << column;
                EXPECT_EQ(channel_table_volume(t, 0, 0), f[column + 1] & 0xFF) << "column " << column;
            }
        }
    }
}
