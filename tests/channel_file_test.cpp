// Show that channel rows parse exactly as the C library scans "0x%X,0x%X" then "%d,%d",
// that line pieces, row caps and lockstep reads behave as tools rely on, and that rows write back unchanged.
#include "channel_file.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// The reference: sscanf on the line up to its first NUL, hexadecimal form first.
bool reference_parse(const std::string &line, int32_t *tone, int32_t *volume)
{
    std::string s(line.c_str());
    unsigned a = 0, b = 0;
    // Literal parts of the format match byte for byte, while each %X skips white space and takes
    // its own sign and 0x prefix. So "0x 1F,0x2" and "0x+0x1f,0x2" both read 31 and 2, but "0x1F,
    // 0x2" stops at the space after the comma with one conversion and falls through to the decimal
    // form.
    if (std::sscanf(s.c_str(), "0x%X,0x%X", &a, &b) == 2) {
        *tone = static_cast<int32_t>(a);
        *volume = static_cast<int32_t>(b);
        return true;
    }
    int c = 0, d = 0;
    // A hexadecimal tone is not rescued here: for "0x10,5" the first %d reads the 0, then x fails
    // to match the comma, so one conversion is counted and the line is refused.
    if (std::sscanf(s.c_str(), "%d,%d", &c, &d) == 2) {
        *tone = c;
        *volume = d;
        return true;
    }
    return false;
}

// The ASSERT macros return from this helper alone, so a caller that should stop at the first
// mismatch has to ask HasFatalFailure. Values are compared just for accepted lines; what a refused
// parse leaves in its outputs is not pinned down.
void expect_same(const std::string &line)
{
    int32_t t1 = 0, v1 = 0, t2 = 0, v2 = 0;
    // The parser gets the full length, with NUL bytes and what follows them, whereas the reference
    // cuts at the first NUL; agreement shows that the parser stops there too.
    bool ours = channel_row_parse(line.data(), line.size(), &t1, &v1);
    bool ref = reference_parse(line, &t2, &v2);
    ASSERT_EQ(ours, ref) << "line: [" << line << "]";
    if (ref) {
        ASSERT_EQ(t1, t2) << "line: [" << line << "]";
        ASSERT_EQ(v1, v2) << "line: [" << line << "]";
    }
}

}  // namespace

TEST(channel_row_parse, matches_scanf_on_chosen_lines)
{
    const char *lines[] = {
        "0x00000123,0x0F\n", "0x1f,0xAb", "291,15", "  12,  -3\n", "+5,\t-3", "12 ,3", "0x1F, 0x2",
        "0x 1F,0x2", "0x-5,0x3", "0x+0x1f,0x2", "0x0x,0x5", "0x0xg,0x5", "0x,0x5", "0X1F,0x2", "0x1F,0X2",
        "0x123456789,0x1", "0xFFFFFFFFFFFFFFFFF,0x1", "0x-FFFFFFFFFFFFFFFFF,0x1", "99999999999999999999,1",
        "-99999999999999999999,1", "4294967297,-4294967297", "9223372036854775807,9223372036854775808",
        "-9223372036854775808,-9223372036854775809", "-,1", "- 5,1", "", "\n", "0x10,5", "0,5", "junk",
        "0x1,0x2 trailing text", "1,2,3", "0x00000001,0x1FF", "\v\f\r7,8",
    };
    for (const char *line : lines)
        expect_same(line);
}

TEST(channel_row_parse, matches_scanf_on_generated_and_mutated_lines)
{
    std::mt19937 rng(20201008);
    // The NUL piece is built from a count because a literal holding just a NUL would convert to an
    // empty string. No piece may be empty: the replace edit below takes element 0 of a piece.
    const std::vector<std::string> pieces = {
        "0x", "0X", "0", "1", "7", "9", "a", "F", "f", "g", ",", ",", " ", "\t", "+", "-", "\n", "\r",
        std::string(1, '\0'), "x", "FFFFFFFF", "123456789012", "99999999999999999999", "00000000000000000000001",
        "fffffffffffffffff", "#", "\xff", ".", "0x1F", "255",
    };
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        if (i % 2 == 0) {
            // A valid row of either form, then a few random edits.
            char buf[64];
            // The tone covers all 32-bit values and the volume runs from -100 to 499. A negative
            // volume prints as eight hexadecimal digits, for example -1 as 0xFFFFFFFF, because
            // %02X sets only a minimum width.
            int32_t t = static_cast<int32_t>(rng()), v = static_cast<int32_t>(rng() % 600) - 100;
            if (i % 4 == 0)
                std::snprintf(buf, sizeof buf, "0x%08X,0x%02X\n", static_cast<unsigned>(t), static_cast<unsigned>(v));
            else
                std::snprintf(buf, sizeof buf, "%d,%d\n", t, v);
            line = buf;
            for (size_t edits = pick(4); edits > 0; --edits) {
                // The position may equal the length, which is a valid place to insert but not to
                // erase or overwrite; hence the checks in the other two cases.
                size_t at = pick(line.size() + 1);
                switch (pick(3)) {
                case 0: line.insert(at, pieces[pick(pieces.size())]); break;
                case 1: if (at < line.size()) line.erase(at, 1); break;
                default: if (at < line.size()) line[at] = pieces[pick(pieces.size())][0]; break;
                }
            }
        } else {
            for (size_t n = 1 + pick(8); n > 0; --n)
                line += pieces[pick(pieces.size())];
        }
        expect_same(line);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// Reads `text` as a channel file through a temporary file; returns the rows and what was printed.
channel_rows read_text(const std::string &text, int cap, std::string *printed)
{
    tamblo_test::temp_dir dir;
    dir.write("in", text);
    FILE *f = std::fopen((dir.path() / "in").c_str(), "rb");
    // Text already buffered in stdout would otherwise be flushed into the capture and be taken for
    // the reader's.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    channel_rows rows = channel_file_read(f, 3, cap);
    std::fflush(stdout);
    *printed = testing::internal::GetCapturedStdout();
    std::fclose(f);
    return rows;
}

}  // namespace

TEST(channel_file_read, stops_at_bad_lines_caps_and_reads_long_lines_in_pieces)
{
    struct row_case {
        const char *name;
        std::string text;
        int cap;
        int rows;
        std::string printed;
    };
    const std::string long_tail(200, '9');
    const row_case cases[] = {
        {"both forms", "0x10,0x20\n16,32\n", 10, 2, ""},
        {"no line end at the end", "0x10,0x20\n16,32", 10, 2, ""},
        {"trailing empty line", "1,2\n3,4\n\n", 10, 2, "Failed to parse line 3 for channel 3\n"},
        {"junk stops the reading", "1,2\nxx\n3,4\n", 10, 1, "Failed to parse line 2 for channel 3\n"},
        {"empty file", "", 10, 0, ""},
        {"exactly the cap", "1,2\n3,4\n5,6\n", 3, 3, "Maximum song length reached, truncating.\n"},
        {"past the cap", "1,2\n3,4\n5,6\n7,8\n", 3, 3, "Maximum song length reached, truncating.\n"},
        // The first 127 characters make a row; the rest of the line is the next piece and fails.
        {"long line", "1,2" + long_tail + "\n5,6\n", 10, 1, "Failed to parse line 2 for channel 3\n"},
        // 127 characters fill the piece, so the line end alone is the next piece.
        {"line of exactly 127", "1,2" + std::string(124, ' ') + "\n5,6\n", 10, 1,
         "Failed to parse line 2 for channel 3\n"},
        {"line of 126 and its end", "1,2" + std::string(123, ' ') + "\n5,6\n", 10, 2, ""},
        {"NUL byte ends the scan of its line", std::string("1,2\0junk\n3,4\n", 13), 10, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        channel_rows rows = read_text(c.text, c.cap, &printed);
        EXPECT_EQ(rows.count(), c.rows);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST(channel_file_read, long_line_first_piece_keeps_its_values)
{
    std::string printed;
    channel_rows rows = read_text("0x10,0x20" + std::string(300, ' ') + "\n", 10, &printed);
    ASSERT_GE(rows.count(), 1);
    EXPECT_EQ(rows.tone[0], 0x10);
    EXPECT_EQ(rows.volume[0], 0x20);
}

TEST(channel_files_read_lockstep, cuts_to_the_shortest_and_fills_blank_channels)
{
    tamblo_test::temp_dir dir;
    dir.write("a", "1,10\n2,20\n3,30\n");
    dir.write("b", "4,40\n5,50\n");
    FILE *a = std::fopen((dir.path() / "a").c_str(), "rb");
    FILE *b = std::fopen((dir.path() / "b").c_str(), "rb");
    // The null file stands for a blank channel: its rows start with tone 1 and volume 0, and it
    // does not limit the length. File b ends after two rows, so the third row of a is dropped.
    auto rows = channel_files_read_lockstep({a, nullptr, b}, 100);
    std::fclose(a);
    std::fclose(b);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &r : rows)
        EXPECT_EQ(r.count(), 2);
    EXPECT_EQ(rows[0].tone[1], 2);
    EXPECT_EQ(rows[1].tone[0], 1);
    EXPECT_EQ(rows[1].volume[0], 0);
    EXPECT_EQ(rows[2].volume[1], 50);

    // With no file to set a length, the result is empty rather than 100 blank rows.
    EXPECT_EQ(channel_files_read_lockstep({nullptr, nullptr}, 100)[0].count(), 0);
}

TEST(channel_files_read_lockstep, a_bad_line_drops_the_row_it_breaks)
{
    tamblo_test::temp_dir dir;
    dir.write("a", "1,10\n2,20\n3,30\n");
    dir.write("b", "4,40\nbad\n");
    FILE *a = std::fopen((dir.path() / "a").c_str(), "rb");
    FILE *b = std::fopen((dir.path() / "b").c_str(), "rb");
    testing::internal::CaptureStdout();
    // Row 2 of a parses, yet it is dropped because b fails on the same row; the message names b by
    // its index in the list, counted from 0.
    auto rows = channel_files_read_lockstep({a, b}, 100);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to parse line 2 for channel 1\n");
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(rows[0].count(), 1);
    EXPECT_EQ(rows[1].count(), 1);
}

TEST(channel_file_write, writes_the_fixed_row_form_and_reports_failures)
{
    tamblo_test::temp_dir dir;
    channel_rows rows;
    rows.push(0x123, 0x0F);
    rows.push(-1, 511);
    rows.push(0x10000, -1);
    auto name = (dir.path() / "out").string();
    EXPECT_EQ(channel_file_write(name, rows).failed, channel_write_result::ok);
    EXPECT_EQ(*dir.read("out"), "0x00000123,0x0F\n0xFFFFFFFF,0x1FF\n0x00010000,0xFFFFFFFF\n");

    EXPECT_EQ(channel_file_write((dir.path() / "no" / "such").string(), rows).failed,
              channel_write_result::open_failed);

    // The device that is always full: the write is reported, never taken for a success.
    auto full = channel_file_write("/dev/full", rows);
    EXPECT_EQ(full.failed, channel_write_result::write_failed);
    EXPECT_EQ(full.err, ENOSPC);
}

TEST(channel_file_backup, renames_once_and_refuses_a_taken_name)
{
    tamblo_test::temp_dir dir;
    dir.write("t_ton00.60hz", "1,2\n");
    auto name = (dir.path() / "t_ton00.60hz").string();
    EXPECT_EQ(channel_backup_name("t_ton00.60hz", "levelcap"), "t_ton00.60hz.levelcap.old");
    EXPECT_EQ(channel_file_backup(name, "levelcap"), 0);
    // The first backup moved the file away, so it is made anew with other contents to tell the two
    // apart.
    dir.write("t_ton00.60hz", "3,4\n");
    // On POSIX a plain rename would silently replace the old backup; here the taken name is
    // refused and both files keep their contents.
    EXPECT_EQ(channel_file_backup(name, "levelcap"), EEXIST);
    EXPECT_EQ(*dir.read("t_ton00.60hz"), "3,4\n");
    EXPECT_EQ(*dir.read("t_ton00.60hz.levelcap.old"), "1,2\n");
}
