// Show that chipsniff unwraps gzip-compressed VGM files, made by zlib in the test and by the gzip
// program, skipping the optional header fields, warning about a bad trailer, cutting data above
// 1 MB and reporting every header or data fault before its tag failure.
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

const std::string vgm = vgm_fixture{.version = 0x150, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}},
                                    .commands = std::string(200, '\x62') + "\x66"}
                            .file();
const std::string report = sniff_version_rate(0x150, 60, 735) + sniff_sn_lines() + "\n" + sniff_done;
const std::string trying = "Signature not detected.. trying gzip (vgz)\n";
const std::string no_tag = "\rFailed to find VGM tag.\n";

// Output for `vgz` that unwraps to `data` with these warnings, then reports `after`.
std::string unwrapped(const std::string &vgz, const std::string &warnings, std::size_t length = vgm.size(),
                      const std::string &after = report)
{
    // Only the length of vgz enters the text. Callers may therefore pass the unchanged member for
    // a copy with altered bytes, as long as the size is the same.
    return sniff_reading("f.vgz", vgz.size()) + trying + warnings + "\rDecompressed to " + std::to_string(length) +
           " bytes\n" + after;
}

// Output for `vgz` whose unwrapping stops with `message`.
std::string refused(const std::string &vgz, const std::string &message)
{
    return sniff_reading("f.vgz", vgz.size()) + trying + message + no_tag;
}

cli_case vgz_case(const std::string &name, const std::string &vgz, const std::string &out, int exit_code = 0)
{
    return {.name = name, .args = {"f.vgz"}, .files = {{"f.vgz", vgz}}, .exit_code = exit_code, .out = out};
}

// Changes byte `at` (counted from the end when negative) of a copy.
std::string with_byte(std::string s, long at, int value)
{
    // A negative position wraps when added to the unsigned size and lands that far from the end:
    // with 100 bytes, -8 gives index 92.
    s[at < 0 ? s.size() + at : static_cast<std::size_t>(at)] = static_cast<char>(value);
    return s;
}

std::string random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

}  // namespace

TEST(chipsniff_gzip, header_fields_and_trailer)
{
    // A gzip member is a 10-byte header with its flags at byte 3, optional fields, the deflate
    // data and an 8-byte trailer. The trailer holds the CRC at -8 and the output size at -4, both
    // little-endian, which are the positions changed below.
    const std::string plain = gzip_member(vgm);
    const std::string crc_warning = "\rWARNING: GZIP CRC does not match output data\n";
    const std::string size_warning = "\rWARNING: output size does not match file\n";
    const std::string skip_crc = "\rWarning, skipping header CRC\n";
    const std::string other = "another song, shorter";
    // The trailer is taken from the last eight bytes of the file, and the CRC is compared only if
    // the size matches. Setting the last byte to 1 adds 16777216 to the stored size, so that row
    // expects the size warning alone despite its CRC edit. With a second member appended, the size
    // found is 21, the length of the other text, against 265 for the song. Flipping a bit with ^ 1
    // guarantees a wrong CRC whatever its value. None of these warnings stops the unwrapping.
    const std::vector<cli_case> rows = {
        vgz_case("no optional fields", plain, unwrapped(plain, "")),
        vgz_case("text flag", gzip_member(vgm, FTEXT), unwrapped(gzip_member(vgm, FTEXT), "")),
        vgz_case("name and comment", gzip_member(vgm, FNAME | FCOMMENT),
                 unwrapped(gzip_member(vgm, FNAME | FCOMMENT), "")),
        vgz_case("extra field", gzip_member(vgm, FEXTRA), unwrapped(gzip_member(vgm, FEXTRA), "")),
        vgz_case("header CRC", gzip_member(vgm, FHCRC), unwrapped(gzip_member(vgm, FHCRC), skip_crc)),
        vgz_case("every field", gzip_member(vgm, 0x1F), unwrapped(gzip_member(vgm, 0x1F), skip_crc)),
        vgz_case("reserved flags", gzip_member(vgm, 0xE0 | FHCRC),
                 unwrapped(gzip_member(vgm, 0xE0 | FHCRC), skip_crc + "\rUnknown flags, decompression may fail.\n")),
        vgz_case("bad CRC", with_byte(plain, -8, plain[plain.size() - 8] ^ 1),
                 unwrapped(plain, crc_warning)),
        vgz_case("bad size, so the CRC is not looked at", with_byte(with_byte(plain, -8, 0), -1, 1),
                 unwrapped(plain, size_warning)),
        vgz_case("trailing garbage: the trailer is read from the end", plain + "garbage!garbage!",
                 unwrapped(plain + "garbage!garbage!", size_warning)),
        vgz_case("only the first member is unwrapped", plain + gzip_member(other),
                 unwrapped(plain + gzip_member(other), size_warning)),
    };
    for (const auto &row : rows)
        run_cli_case("chipsniff", row);
}

TEST(chipsniff_gzip, bytes_past_the_unwrapped_data_read_as_zero)
{
    // The song ends in an SN write without its operand; the file goes on with noise bytes that
    // would warn if they were read as that operand.
    const std::string song = vgm_fixture{.version = 0x150, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}},
                                         .commands = "\x50"}
                                 .file();
    std::string vgz = gzip_member(song);
    // The file is padded to 16 bytes more than the song, 81 for a 64-byte header and the lone
    // 0x50, so noise lies beyond the song's end. The member must not be longer than that, or the
    // count would wrap. The noise also stands where the trailer is looked for, hence the size
    // warning.
    vgz += std::string(song.size() + 16 - vgz.size(), '\xE2');
    const std::string after = sniff_version_rate(0x150, 60, 735) + sniff_sn_lines() + "\n" + sniff_done;
    run_cli_case("chipsniff", vgz_case("noise after the member", vgz,
                                       unwrapped(vgz, "\rWARNING: output size does not match file\n", song.size(), after)));
}

TEST(chipsniff_gzip, refusals)
{
    const std::string plain = gzip_member(vgm);
    const std::string failed = "\rDecompression failed.\n";
    const std::string deflated = raw_deflate(vgm);
    const std::string header = plain.substr(0, 10);
    // With no NUL to end the name, skipping it uses up the whole file and leaves no deflate data.
    const std::string unterminated = with_byte(header, 3, FNAME) + "song.vgm-without-end";
    // The extra field claims 65535 bytes, so skipping it passes the end although valid deflate
    // data follows.
    const std::string long_extra = with_byte(header, 3, FEXTRA) + byte_string({0xFF, 0xFF}) + deflated;
    const std::string hcrc_only = with_byte(header, 3, FHCRC);
    const std::string text = "This is not a song.\n";
    const std::string empty = gzip_member("");
    // Nine bytes is one short of the fixed header. Byte 2 is the method, where 8 means deflate.
    // Byte 10 starts the deflate data, and 0xFF there selects block type 3, which the format
    // reserves, so inflating fails at once. An empty member is no fault for the unwrapper: it
    // reports 0 bytes and the tag check then fails.
    const std::vector<cli_case> rows = {
        vgz_case("a text file", text, refused(text, "\rNo GZIP signature.\n"), 255),
        vgz_case("too short", plain.substr(0, 9), refused(plain.substr(0, 9), "\rToo short for GZIP header\n"), 255),
        vgz_case("an empty file", "", refused("", "\rToo short for GZIP header\n"), 255),
        vgz_case("not deflate", with_byte(plain, 2, 7), refused(plain, "\rNot deflate method.\n"), 255),
        vgz_case("bad deflate data", with_byte(plain, 10, 0xFF), refused(plain, failed), 255),
        vgz_case("deflate data cut short", plain.substr(0, 10 + deflated.size() / 2),
                 refused(plain.substr(0, 10 + deflated.size() / 2), failed), 255),
        vgz_case("an unterminated name runs past the data", unterminated, refused(unterminated, failed), 255),
        vgz_case("an extra field longer than the file", long_extra, refused(long_extra, failed), 255),
        vgz_case("a header CRC past the data", hcrc_only,
                 refused(hcrc_only, "\rWarning, skipping header CRC\n" + failed), 255),
        vgz_case("an empty member unwraps to nothing", empty, unwrapped(empty, "", 0, no_tag), 255),
        vgz_case("a member that holds no VGM", gzip_member(text), unwrapped(gzip_member(text), "", text.size(), no_tag),
                 255),
    };
    for (const auto &row : rows)
        run_cli_case("chipsniff", row);
}

TEST(chipsniff_gzip, one_megabyte_limits)
{
    // A song of 1,500,000 bytes that is one long data block: the unwrapped data is cut at 1 MB,
    // which also cuts what the header declares.
    vgm_fixture big{.version = 0x150, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}},
                    .commands = byte_string({0x67, 0x66, 0}) + le32(1500000 - 0x40 - 8) +
                                std::string(1500000 - 0x40 - 8, '\0') + "\x66"};
    const std::string song = big.file();
    // The 8 taken off in the block length is its 7-byte head (0x67, 0x66, type and four length
    // bytes) plus the closing 0x66: 64 + 7 + 1499928 + 1 = 1500000.
    ASSERT_EQ(song.size(), 1500000u);
    // The zeros compress to far less than 1 MB, so the file is read whole and only its output is
    // cut.
    const std::string vgz = gzip_member(song);
    const std::string cut = "\rResulting file larger than buffer size (1MB), truncating.\n";
    // The header still gives the end of the full song, so the scan warns about it; the block also
    // claims more than the 1048576 bytes kept, and the scan still ends normally.
    const std::string after = "Warning: EOF in header past end of file! Truncating.\n" + sniff_version_rate(0x150, 60, 735) +
                              sniff_sn_lines() + "\n\rUnsupported data block skipped\n" + sniff_done;
    run_cli_case("chipsniff", vgz_case("unwrapped data above 1 MB", vgz, unwrapped(vgz, cut, 1048576, after)));

    // A compressed file above 1 MB is itself cut when read, so its data ends early.
    vgm_fixture noisy{.version = 0x150, .commands = byte_string({0x67, 0x66, 0}) + le32(1100000) +
                                                    random_bytes(1100000, 9) + "\x66"};
    const std::string large = gzip_member(noisy.file());
    ASSERT_GT(large.size(), 1048576u);
    // Built by hand because refused would print the full file size, while the reading line shows
    // the 1048576 bytes kept.
    std::string read = sniff_reading("f.vgz", 1048576) + trying + "\rDecompression failed.\n" + no_tag;
    run_cli_case("chipsniff", vgz_case("a file above 1 MB", large, read, 255));
}

TEST(chipsniff_gzip, made_by_the_gzip_program)
{
    // gzip stores the file name unless told not to; both forms unwrap.
    for (const std::string options : {"-9", "-n -1"}) {
        temp_dir dir;
        dir.write("song.vgm", vgm);
        std::string command = "cd '" + dir.path().string() + "' && gzip -c " + options + " song.vgm > f.vgz";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string vgz = *dir.read("f.vgz");
        EXPECT_EQ((vgz[3] & FNAME) != 0, options == "-9");
        run_cli_case("chipsniff", vgz_case("gzip " + options, vgz, unwrapped(vgz, "")));
    }
}

TEST(chipsniff_gzip, quiet_mode)
{
    const std::string vgz = gzip_member(vgm, FNAME);
    // The reading, unwrapping and version lines give way to six steps of a four-character spinner;
    // the chip report stays.
    run_cli_case("chipsniff", {.name = "spinner", .args = {"-q", "f.vgz"}, .files = {{"f.vgz", vgz}},
                               .out = "CHIPSNIFF - v20201001\n\n\r|\r/\r-\r\\\r|\r/" + sniff_sn_lines() + "\n" +
                                      sniff_done});
    // The last byte is the top byte of the stored size, so the size check fails. The warning lands
    // between spinner steps without advancing the cycle: it follows the dash, and the backslash
    // comes next.
    const std::string bad = with_byte(vgz, -1, 0x7F);
    run_cli_case("chipsniff", {.name = "warnings stay", .args = {"-q", "f.vgz"}, .files = {{"f.vgz", bad}},
                               .out = "CHIPSNIFF - v20201001\n\n\r|\r/\r-\rWARNING: output size does not match "
                                      "file\n\r\\\r|\r/" +
                                      sniff_sn_lines() + "\n" + sniff_done});
}
