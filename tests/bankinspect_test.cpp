// Show that bankinspect lists every kind of command of a stream with the bytes it stands for,
// finds where a stream ends, reads the version 1 code, rejects damaged tables with their
// message and exit code 1, sums the listing up without dividing by zero, and reads the words after
// the index as its options.
#include "sbf_build.h"
#include "sbf_inspect.h"
#include "support/cli.h"

#include <gtest/gtest.h>
#include <memory>

using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

using bytes = std::vector<uint8_t>;

const std::string BANNER = "Tamblo2 Stream Analysis Tool - v20200718\n\n";
const std::string USAGE = "bankinspect <name.sbf> <stream index (0-based)> [-old]\n"
                          "Pass optional switch \"-old\" to analyze an old v1 stream\n"
                          "Note that if you have multiple songs, you need to manually\n"
                          "specify a higher stream index (9 streams per song for new)\n";

std::string text(const bytes &b)
{
    return std::string(b.begin(), b.end());
}

std::string assembled(const std::vector<sbf_song_streams> &stored)
{
    auto bank = sbf_assemble_bank(stored, {sbf_tone_entry_sn(100)});
    EXPECT_TRUE(bank);
    return bank ? text(*bank) : std::string();
}

// One song whose stream 0 holds every kind of command and ends with the end marker.
std::string every_kind_bank()
{
    bytes s = {0x0B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,  // inline of 12
               0x5F, 0x07,                                  // run of 34
               0x80, 0x11, 0x22,                            // run of 2, 4 bytes
               0xA1, 0x01, 0x02, 0x03,                      // run of 3, 9 bytes
               0x61, 0x09, 0x08, 0x07, 0x06,                // run of 4, 12 bytes
               0xC1, 0xFF, 0xE4,                            // back-reference: 5 bytes from 0x0004
               0x01, 0xEE, 0xEF,                            // inline of 2
               0xC0, 0x00, 0x00,                            // end marker
               0x40, 0x55};                                 // never listed: after the end marker
    std::vector<sbf_song_streams> songs(1);
    songs[0][0] = s;
    songs[0][SBF_TIME] = bytes{0x00, 0x01};
    return assembled(songs);
}

// Two songs: song 0 has streams 0 and 8 without end markers, song 1 has no streams at all.
std::string extent_bank()
{
    std::vector<sbf_song_streams> songs(2);
    songs[0][0] = bytes{0x01, 0xAA, 0xBB};
    songs[0][SBF_TIME] = bytes{0x44, 0x07};
    return assembled(songs);
}

// A version 1 bank: one song of twelve streams, stream 0 and stream 1 present.
std::string v1_bank()
{
    bytes stream0 = {0x03, 0xA1, 0xA2, 0xA3,  // inline of 3
                     0x45, 0x09,              // run of 5
                     0x82, 0x01,              // short back-reference: 2 bytes from the stream's start + 1
                     0xC4, 0x00, 0x04,        // long back-reference: 4 bytes from 0x0004
                     0x00};                   // inline of 0
    bytes stream1 = {0x41, 0x33};
    bytes b = {0, 0, 0, 0};
    b.insert(b.end(), stream0.begin(), stream0.end());
    b.insert(b.end(), stream1.begin(), stream1.end());
    int s = static_cast<int>(b.size()), t = s + 24;
    b[0] = 0, b[1] = static_cast<uint8_t>(s), b[2] = 0, b[3] = static_cast<uint8_t>(t);
    int offsets[12] = {4, 4 + static_cast<int>(stream0.size())};
    for (int o : offsets) {
        b.push_back(static_cast<uint8_t>(o >> 8));
        b.push_back(static_cast<uint8_t>(o));
    }
    b.push_back(0x12);
    b.push_back(0x34);
    return text(b);
}

// The bank of `base` with the 16-bit value at `pos` replaced.
std::string patched(std::string base, size_t pos, int value)
{
    base[pos] = static_cast<char>(value >> 8);
    base[pos + 1] = static_cast<char>(value & 0xFF);
    return base;
}

std::string head(int index, const char *role)
{
    return BANNER + "Processing stream " + std::to_string(index) + "\n" + role;
}

// A table row with the bank written as a.sbf (none when empty) and the exact output.
cli_case row(const std::string &name, std::vector<std::string> args, const std::string &bank, int exit_code,
             const std::string &out)
{
    cli_case c;
    c.name = name;
    c.args = std::move(args);
    if (!bank.empty())
        c.files["a.sbf"] = bank;
    c.exit_code = exit_code;
    c.out = out;
    return c;
}

// A row that checks pieces of the output only.
cli_case row_has(const std::string &name, std::vector<std::string> args, const std::string &bank,
                 std::vector<std::string> pieces)
{
    cli_case c = row(name, std::move(args), bank, 0, "");
    c.out.reset();
    c.out_has = std::move(pieces);
    return c;
}

}  // namespace

TEST(bankinspect, usage_and_file_errors)
{
    const cli_case cases[] = {
        row("no arguments", {}, "", 1, BANNER + USAGE),
        row("one argument", {"a.sbf"}, extent_bank(), 1, BANNER + USAGE),
        row("missing file", {"missing.sbf", "0"}, "", 1, BANNER + "Can't open file 'missing.sbf', code 2\n"),
        row("a folder", {".", "0"}, "", 1, BANNER + "Can't open file '.', code 21\n"),
        row("3-byte file", {"a.sbf", "0"}, "\x01\x02\x03", 1, BANNER + "File too small to be an SBF file.\n"),
        row("4-byte file reaches the table checks", {"a.sbf", "0"}, std::string(4, '\0'), 1,
            head(0, "Tone stream...\n") + "Stream is not found in file\n"),
        row("negative index", {"a.sbf", "-1"}, extent_bank(), 1,
            BANNER + "Processing stream -1\nIllegal stream index.\n"),
    };
    for (const auto &c : cases)
        run_cli_case("bankinspect", c);
}

TEST(bankinspect, table_checks_fail_without_a_listing)
{
    std::string bank = extent_bank();  // S = 9, T = 9 + 36 = 45, one tone entry
    const cli_case cases[] = {
        row("tone table at the end of the file", {"a.sbf", "0"}, patched(bank, 2, static_cast<int>(bank.size())), 1,
            head(0, "Tone stream...\n") + "Tonetable appears to be invalid\n"),
        row("index past the song table", {"a.sbf", "18"}, bank, 1,
            head(18, "Tone stream...\n") + "Stream is not found in file\n"),
        row("stream pointer at its own entry", {"a.sbf", "0"}, patched(bank, 9, 9), 1,
            head(0, "Tone stream...\n") + "Stream pointer doesn't appear valid\n"),
        row("version 1: pointer past its entry", {"a.sbf", "1", "-old"}, patched(bank, 11, 0x4000), 1,
            head(1, "Tone stream...\n") + "Stream pointer doesn't appear valid\n"),
    };
    for (const auto &c : cases)
        run_cli_case("bankinspect", c);
}

TEST(bankinspect, lists_every_kind_and_sums_up)
{
    run_cli_case("bankinspect",
                 row("every kind", {"a.sbf", "0"}, every_kind_bank(), 0,
                     head(0, "Tone stream...\n") +
                         "0x0004: INLINE -  12 bytes: 01 02 03 04 05 06 07 08 09 0A ...\n"
                         "0x0011: RLE    -  34 bytes: 07\n"
                         "0x0013: RLE16  -   4 bytes: 11 22\n"
                         "0x0016: RLE24  -   9 bytes: 01 02 03\n"
                         "0x001A: RLE32  -  12 bytes: 09 08 07 06\n"
                         "0x001F: BACKREF-   5 bytes: 0B 01 02 03 04 \n"
                         "0x0022: INLINE -   2 bytes: EE EF \n"
                         "0x0025: BACKREF-   4 bytes: --END--\n"
                         "\n"
                         "Stream size 82 -> 38 bytes: Compressed to 46%\n"
                         " - inlines  :    16 bytes: 42% of stream, 17% of data\n"
                         " - RLE      :     2 bytes:  5% of stream, 41% of data\n"
                         " - RLE16    :     3 bytes:  7% of stream,  4% of data\n"
                         " - RLE24    :     4 bytes: 10% of stream, 10% of data\n"
                         " - RLE32    :     5 bytes: 13% of stream, 14% of data\n"
                         " - long ref :     6 bytes: 15% of stream, 10% of data\n"));
}

TEST(bankinspect, roles_extents_and_versions)
{
    std::string two_songs = extent_bank();
    std::vector<sbf_song_streams> end_only(1);
    end_only[0][0] = bytes{0xC0, 0x00, 0x00};
    const cli_case cases[] = {
        row("stream ends at the next present stream", {"a.sbf", "0"}, two_songs, 0,
            head(0, "Tone stream...\n") + "0x0004: INLINE -   2 bytes: AA BB \n\n"
            "Stream size 2 -> 3 bytes: Compressed to 150%\n"
            " - inlines  :     3 bytes: 100% of stream, 100% of data\n"),
        row("only zero offsets follow: ends at the song table", {"a.sbf", "8"}, two_songs, 0,
            head(8, "Timestream...\n") + "0x0007: RLE    -   7 bytes: 07\n\n"
            "Stream size 7 -> 2 bytes: Compressed to 28%\n"
            " - RLE      :     2 bytes: 100% of stream, 100% of data\n"),
        row("absent stream of song 1", {"a.sbf", "17"}, two_songs, 0,
            head(17, "Timestream...\n") + "Undefined stream (no data present)\n\n"
            "Stream size 0 -> 0 bytes: Compressed to 0%\n"),
        row_has("volume role", {"a.sbf", "13"}, two_songs, {"Processing stream 13\nVolume stream...\nUndefined stream"}),
        row_has("noise role", {"a.sbf", "3"}, two_songs, {"Processing stream 3\nNoise stream...\n"}),
        row_has("text index counts as 0", {"a.sbf", "x1"}, two_songs,
                {"Processing stream 0\nTone stream...\n0x0004: INLINE"}),
        row("end marker first", {"a.sbf", "0"}, assembled(end_only), 0,
            head(0, "Tone stream...\n") + "0x0004: BACKREF-   4 bytes: --END--\n\n"
            "Stream size 4 -> 3 bytes: Compressed to 75%\n"
            " - long ref :     3 bytes: 100% of stream, 100% of data\n"),
        row_has("-OLD is not -old", {"a.sbf", "0", "-OLD"}, two_songs, {"0x0004: INLINE -   2 bytes: AA BB \n"}),
        row("version 1 listing", {"a.sbf", "0", "-old"}, v1_bank(), 0,
            head(0, "Tone stream...\n") +
                "0x0004: INLINE -   3 bytes: A1 A2 A3 \n"
                "0x0008: RLE    -   5 bytes: 09\n"
                "0x000A: SHORT  -   2 bytes: A1 A2 \n"
                "0x000C: LONG   -   4 bytes: 03 A1 A2 A3 \n"
                "0x000F: INLINE -   0 bytes: \n"
                "\n"
                "Stream size 14 -> 12 bytes: Compressed to 85%\n"
                " - inlines  :     5 bytes: 41% of stream, 21% of data\n"
                " - RLE      :     2 bytes: 16% of stream, 35% of data\n"
                " - short ref:     2 bytes: 16% of stream, 14% of data\n"
                " - long ref :     3 bytes: 25% of stream, 28% of data\n"),
        row("version 1: a zero pointer is listed from 0 up to the song table", {"a.sbf", "11", "-old"}, v1_bank(), 0,
            head(11, "Timestream...\n") +
                "0x0000: INLINE -   0 bytes: \n"
                "0x0001: INLINE -  18 bytes: 00 2A 03 A1 A2 A3 45 09 82 01 ...\n"
                "\n"
                "Stream size 18 -> 18 bytes: Compressed to 100%\n"
                " - inlines  :    20 bytes: 111% of stream, 100% of data\n"),
        row("version 1: no data, the next entry 0", {"a.sbf", "1", "-old"}, v1_bank(), 0,
            head(1, "Tone stream...\n") + "\nStream size 0 -> -16 bytes: Compressed to 0%\n"),
    };
    for (const auto &c : cases)
        run_cli_case("bankinspect", c);
}

// After the index, "-absolute" anywhere reads back-references as bank positions, other words are
// passed over, and only a third argument "-old" picks the version 1 code.
TEST(bankinspect, the_words_after_the_index)
{
    const std::string bank = every_kind_bank();
    const std::string v2 = "0x0004: INLINE -  12 bytes: ", relative = "0x001F: BACKREF-   5 bytes: 0B 01 02 03 04 \n",
                      absolute = "0x001F: BACKREF-   5 bytes: 00 00 00 00 00 \n";
    const cli_case cases[] = {
        row_has("relative by default", {"a.sbf", "0"}, bank, {v2, relative}),
        row_has("-absolute", {"a.sbf", "0", "-absolute"}, bank, {v2, absolute}),
        row_has("-absolute after another word", {"a.sbf", "0", "x", "-absolute"}, bank, {v2, absolute}),
        row_has("-old as the fourth argument is passed over", {"a.sbf", "0", "-absolute", "-old"}, bank,
                {v2, absolute}),
    };
    for (const auto &c : cases)
        run_cli_case("bankinspect", c);
}

TEST(bankinspect, reads_wrap_at_the_end_of_the_buffer)
{
    // A back-reference copying from 0xFFFC shows the last four bytes, then the bank's start.
    std::vector<sbf_song_streams> songs(1);
    songs[0][0] = bytes{0xC6, 0xFF, 0xF7, 0xC0, 0x00, 0x00};  // source 0xFFF7 + 5
    run_cli_case("bankinspect", row_has("source wraps", {"a.sbf", "0"}, assembled(songs),
                                        {"0x0004: BACKREF-  10 bytes: 00 00 00 00 00 0A 00 1C C6 FF \n"}));

    // A full buffer whose last command reaches past its end: the inline's bytes continue at 0.
    auto buf = std::make_unique<sbf_buffer>();
    sbf_buffer &b = *buf;
    b.fill(0);
    b[1] = 0x04;     // S = 4
    b[3] = 0x08;     // T = 8
    b[5] = 0x02;     // stream 0 at 2: 00 08 = inline of 1, then the entries themselves
    b[6] = 0xFF;     // the next entry, 0xFFFF, is where stream 0 ends
    b[7] = 0xFF;
    b[0xFFFD] = 0x3F;  // inline of 64 at the last command position
    std::string listing;
    sbf_inspect_counts counts;
    ASSERT_EQ(sbf_inspect_stream(b, SBF_BANK_MAX, 0, SBF_V2, listing, counts), SBF_INSPECT_LISTED);
    EXPECT_EQ(counts.stored, 0xFFFF - 2);
    std::string last = listing.substr(listing.rfind("0x"));
    EXPECT_EQ(last, "0xFFFD: INLINE -  64 bytes: 00 00 00 04 00 08 00 02 FF FF ...\n");
}
