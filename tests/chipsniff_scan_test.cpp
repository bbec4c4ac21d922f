// Show that chipsniff steps over every command by its length, says each once-only message once,
// stops at unknown commands, keeps the scan within its bounds, and makes the SN, AY and wait checks.
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

using B = std::initializer_list<int>;

// A file with an SN at 60 or 50 Hz and these commands from 0x40; `messages` is everything the scan
// prints before "** DONE **" (or before the end, for a failure).
struct scan_row {
    std::string name;
    // Placed as given, with no end command added; a row without 0x66 relies on the scan stopping
    // at the end of the data.
    std::string commands;
    std::string messages;
    // Also decides the ending: sniff_done is expected after the messages only when this is 0.
    int exit_code = 0;
    // Must be 50 or 60, because run_scan_rows knows just these two tick lengths and expects no
    // rate warning.
    std::uint32_t rate = 60;
    std::map<unsigned, std::uint32_t> fields = {};  // header fields besides the SN clock and the rate
    std::string before_version = "";                // a header warning printed before the version
};

// Compares the whole output, so a row with empty messages proves that its commands draw no warning
// at all.
void run_scan_rows(const std::vector<scan_row> &rows)
{
    for (const auto &row : rows) {
        vgm_fixture vgm{.version = 0x150, .fields = {{0x0C, 3579545}, {0x24, row.rate}}, .bytes = {{0x2A, 16}},
                        .commands = row.commands};
        // Assignment lets a row replace a default field as well as add one. Set the rate through
        // row.rate rather than here, since the expected text is worked out from that member.
        for (const auto &[at, v] : row.fields)
            vgm.fields[at] = v;
        std::string file = vgm.file();
        cli_case c{.name = row.name, .args = {"f.vgm"}, .files = {{"f.vgm", file}}, .exit_code = row.exit_code};
        c.out = sniff_reading("f.vgm", file.size()) + row.before_version +
                sniff_version_rate(0x150, static_cast<int>(row.rate), row.rate == 50 ? 882 : 735) + sniff_sn_lines() +
                "\n" + row.messages + (row.exit_code == 0 ? sniff_done : "");
        run_cli_case("chipsniff", c);
    }
}

// Every known command and its length with the command byte (data blocks add their size).
const std::vector<std::pair<int, int>> command_lengths = [] {
    // Three tests rely on this table: one checks the lengths, one takes each byte missing from it,
    // except 0x66, as unknown, and one uses it to pad operands. A new command must be added here
    // or the unknown-command test will expect it to fail. The 7 for 0x67 covers the command, the
    // 0x66 byte, the type and the four-byte size.
    std::vector<std::pair<int, int>> v = {{0x30, 2}, {0x4F, 2}, {0x50, 2}, {0x61, 3}, {0x62, 1}, {0x63, 1},
                                          {0x67, 7}, {0x68, 12}, {0x90, 5}, {0x91, 5}, {0x92, 6}, {0x93, 11},
                                          {0x94, 2}, {0x95, 5}, {0xA0, 3}, {0xA2, 3}, {0xA3, 3}, {0xE0, 5},
                                          {0xFF, 5}};
    // Both ends are included; the int counter also lets a range run up to 0xFF without wrapping.
    auto span = [&v](int first, int last, int length) {
        for (int b = first; b <= last; b++)
            v.push_back({b, length});
    };
    span(0x51, 0x5F, 3);
    span(0x70, 0x8F, 1);
    span(0xB0, 0xBB, 3);
    span(0xC0, 0xC4, 4);
    span(0xD0, 0xD4, 4);
    return v;
}();

const std::string nonframe = "Warning: Uses non-frame sized wait values, timing may be off.\n";

// The offset counts from the start of the file, so the first command is at 0x40. The width in %04X
// is a minimum, and larger offsets print with more digits.
std::string unsupported(int command, unsigned offset)
{
    char s[96];
    std::snprintf(s, sizeof s, "\rUnsupported command byte 0x%02X at offset 0x%04X\n", command, offset);
    return s + std::string("Will not be able to process file.\n");
}

}  // namespace

TEST(chipsniff_scan, every_command_has_its_length)
{
    // Operands are unknown bytes and so are the bytes after the end command: a length too short
    // or too long lands on one of them.
    for (const auto &[command, length] : command_lengths) {
        std::string cmds = byte_string({command});
        // A data block needs a real size. Filled with 0x31 like the other operands, its size would
        // be 0x31313131, which runs past the end and stops the scan before the length could be
        // tested.
        if (command == 0x67)
            cmds += byte_string({0x66, 0x00}) + le32(3) + std::string(3, '\x31');
        else
            cmds += std::string(length - 1, '\x31');
        // For the three-byte 0x61 the stream is 61 31 31 66 31 and so on: a length of 2 or of 4
        // lands on 0x31, which is unknown, and only 3 reaches the end command.
        cmds += "\x66" + std::string(16, '\x31');
        vgm_fixture vgm{.version = 0x150, .fields = {{0x0C, 3579545}}, .commands = cmds};
        // Many of these commands print messages of their own, so the case looks for the closing
        // text and the absence of the error instead of matching the whole output.
        run_cli_case("chipsniff", {.name = "command " + std::to_string(command), .args = {"f.vgm"},
                                   .files = {{"f.vgm", vgm.file()}}, .out_has = {sniff_done},
                                   .out_lacks = {"Unsupported command"}});
    }
}

TEST(chipsniff_scan, unknown_commands_stop_the_scan)
{
    std::vector<scan_row> rows;
    // The counter is an int because a byte-sized one could never reach 256 and end the loop.
    for (int b = 0; b < 256; b++) {
        bool known = b == 0x66;
        for (const auto &[command, length] : command_lengths)
            known = known || command == b;
        // The leading 0x62 puts the byte under test at 0x41, so the reported offset must have
        // moved with the scan. If the byte were skipped, the 0x66 after it would end the run with
        // exit code 0.
        if (!known)
            rows.push_back({"byte " + std::to_string(b), byte_string({0x62, b, 0x66}), unsupported(b, 0x41), 255});
    }
    // The block starts at 0x40, has 7 bytes ahead of its contents and holds 0x10000 bytes, so the
    // next command is at 0x10047.
    rows.push_back({"an offset past 64 KB is printed whole",
                    byte_string({0x67, 0x66, 0}) + le32(0x10000) + std::string(0x10000, '\0') + byte_string({0xA1}),
                    "\rUnsupported data block skipped\n" + unsupported(0xA1, 0x10047), 255});
    run_scan_rows(rows);
}

TEST(chipsniff_scan, once_only_messages)
{
    // Each command twice; rows with their own flag but the same text say it once each.
    const std::vector<std::pair<std::vector<int>, std::string>> pairs = {
        {{0x51, 0x51}, "chip YM2413"},       {{0x54, 0x54}, "chip YM2151"},     {{0x55, 0x55}, "chip YM2203"},
        {{0x56, 0x57}, "chip YM2608"},       {{0x58, 0x59}, "chip YM2610"},     {{0x5A, 0x5A}, "chip YM3812"},
        {{0x5B, 0x5B}, "chip YM3526"},       {{0x5C, 0x5C}, "chip YM8950"},     {{0x5D, 0x5D}, "chip YMZ280B"},
        {{0x5E, 0x5F}, "chip YMF262"},       {{0x68, 0x68}, "PCM RAM"},         {{0x90, 0x95}, "DAC Stream"},
        {{0x91, 0x91}, ""},                  {{0xB0, 0xB0}, "chip RF5C68"},     {{0xB1, 0xB1}, "chip RF5C164"},
        {{0xB2, 0xB2}, "chip PWM"},          {{0xB5, 0xB5}, "chip MultiPCM"},   {{0xB6, 0xB6}, "chip uPD7759"},
        {{0xB7, 0xB7}, "chip OKIM6258"},     {{0xB8, 0xB8}, "chip OKIM6295"},   {{0xB9, 0xB9}, "chip Hu6280"},
        {{0xBA, 0xBA}, "chip K053260"},      {{0xC0, 0xC0}, "chip Sega PCM"},   {{0xC1, 0xC1}, "chip RF5C68"},
        {{0xC2, 0xC2}, "chip RF5C164"},      {{0xC3, 0xC3}, "chip MultiPCM"},   {{0xC4, 0xC4}, "chip QSound"},
        {{0xD0, 0xD0}, "chip YMF278B"},      {{0xD1, 0xD1}, "chip YMF271"},     {{0xD2, 0xD2}, "chip SCC1"},
        {{0xD3, 0xD3}, "chip K054539"},      {{0xD4, 0xD4}, "chip C140"},
    };
    std::string cmds, messages;
    for (const auto &[commands, what] : pairs) {
        for (int command : commands) {
            int length = 0;
            // A command missing from command_lengths would leave the length at 0, and the padding
            // of length - 1 would then make std::string throw. Each command in the pairs must
            // therefore be in that table.
            for (const auto &[c, l] : command_lengths)
                length = c == command ? l : length;
            cmds += byte_string({command}) + std::string(length - 1, '\0');
        }
        if (!what.empty())
            messages += "\rUnsupported " + what + " skipped\n";
    }
    // One block with a byte of contents and one with none; both are stepped over and the message
    // appears once.
    cmds += byte_string({0x67, 0x66, 0}) + le32(1) + "x" + byte_string({0x67, 0x66, 0}) + le32(0);
    messages += "\rUnsupported data block skipped\n";
    cmds += byte_string({0x70, 0x7F, 0x75});
    messages += "\rWarning: Using fine timing which can't be tracked.\n";
    cmds += byte_string({0x61, 1, 0, 0x61, 2, 0});
    messages += nonframe;
    run_scan_rows({{"every once-only message", cmds + "\x66", messages}});
}

TEST(chipsniff_scan, bounds)
{
    // Belongs to the header, so rows pass it as before_version and not among the scan messages.
    const std::string past = "Warning: EOF in header past end of file! Truncating.\n";
    // The values after the messages are exit code, rate and extra fields. The end-of-file offset
    // at 0x04 is relative to its own position: 0x41 - 4 puts the end at 0x41, leaving one byte to
    // scan. The largest values guard against 32-bit sums: 0xFFFFFFFF + 4 would wrap to 3, and a
    // data offset of 0xFFFFFFFF from 0x34 would wrap to 0x33, inside the header. The 0x31 bytes
    // are unknown commands, so reaching one would fail the row.
    const std::vector<scan_row> rows = {
        {"the end command ends the scan before the rest", byte_string({0x62, 0x66, 0x31}), ""},
        {"a stream without an end command ends at the end of the data", byte_string({0x62, 0x63}), ""},
        {"the end-of-file offset ends the scan early", byte_string({0x62, 0x31}), "", 0, 60, {{0x04, 0x41 - 4}}},
        {"an end-of-file offset past the data is cut to it", byte_string({0x62}), "", 0, 60, {{0x04, 0x1000}}, past},
        {"the largest end-of-file offset does not wrap around", byte_string({0x62}), "", 0, 60,
         {{0x04, 0xFFFFFFFF}}, past},
        {"operands past the end of the scan are still read", byte_string({0x50, 0xE2}),
         "Warning: low frequency fixed noise too low for accurate AY replay (E2)\n"
         "Warning: periodic noise not available for accurate AY replay (E2)\n",
         0, 60, {{0x04, 0x41 - 4}}},
        {"operands past the end of the file read as zero", byte_string({0x62, 0xA0}), ""},
        {"a data block past the end ends the scan", byte_string({0x67, 0x66, 0}) + le32(100) + "\x31",
         "\rUnsupported data block skipped\n"},
        {"the largest data block does not wrap around", byte_string({0x67, 0x66, 0}) + le32(0xFFFFFFFF) + "\x31",
         "\rUnsupported data block skipped\n"},
        {"a data offset past the end scans nothing", byte_string({0x31}), "", 0, 60, {{0x34, 0x10000}}},
        {"the largest data offset does not wrap around", byte_string({0x31}), "", 0, 60, {{0x34, 0xFFFFFFFF}}},
    };
    run_scan_rows(rows);
}

TEST(chipsniff_scan, a_file_above_one_megabyte)
{
    // The file is cut at 1 MB, where a command stands whose operands would lie beyond it.
    const std::size_t size = 1048576;
    // The header, the 7 bytes that open the block and these contents add up to size - 1, which
    // leaves 0x93 as the last byte before the cut. The two bytes after it are lost.
    std::string block(size - 0x40 - 7 - 1, '\0');
    vgm_fixture vgm{.version = 0x150, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}},
                    .commands = byte_string({0x67, 0x66, 0}) + le32(static_cast<std::uint32_t>(block.size())) + block +
                                byte_string({0x93, 0x50, 0xE2})};
    const std::string file = vgm.file();
    ASSERT_EQ(file.size(), size + 2);
    // The "Reading" line gives the size after the cut, not that of the file on disk. The
    // end-of-file warning follows because the header still names an end beyond the cut.
    run_cli_case("chipsniff", {.name = "cut at 1 MB", .args = {"f.vgm"}, .files = {{"f.vgm", file}},
                               .out = sniff_reading("f.vgm", size) +
                                      "Warning: EOF in header past end of file! Truncating.\n" +
                                      sniff_version_rate(0x150, 60, 735) + sniff_sn_lines() +
                                      "\n\rUnsupported data block skipped\n" + sniff_done});
}

TEST(chipsniff_scan, waits)
{
    // Stores the count low byte first: 735 is 0x02DF and becomes 0xDF 0x02. The count must fit in
    // 16 bits.
    auto wait = [](int n) { return byte_string({0x61, n & 0xFF, n >> 8}); };
    // Whole multiples of the tick pass, including 0, and 0x62 and 0x63 pass at both rates. At 50
    // Hz a wait of 735 is no multiple of 882 and warns. The largest wait, 65535, is 89 ticks of
    // 735 with 120 samples left over.
    const std::vector<scan_row> rows = {
        {"60 Hz frames", wait(735) + wait(1470) + wait(0) + byte_string({0x62, 0x63, 0x66}), ""},
        {"50 Hz frames", wait(882) + wait(1764) + byte_string({0x62, 0x63, 0x66}), "", 0, 50},
        {"a 60 Hz frame at 50 Hz", wait(882) + wait(735) + wait(1), nonframe, 0, 50},
        {"the largest wait", wait(0xFFFF), nonframe},
    };
    run_scan_rows(rows);
}

TEST(chipsniff_scan, sn_noise_checks)
{
    const std::string low = "Warning: low frequency fixed noise too low for accurate AY replay (%02X)\n";
    const std::string periodic = "Warning: periodic noise not available for accurate AY replay (%02X)\n";
    // Fills in the byte that set off the warning, as two hex digits.
    auto said = [](const std::string &format, int b) {
        char s[128];
        std::snprintf(s, sizeof s, format.c_str(), b);
        return std::string(s);
    };
    auto rate = [](const char *period) {
        return "Warning: user-defined noise rate too low for accurate AY replay (" + std::string(period) + ")\n";
    };
    // Puts the command in front of every byte, since each SN write carries one byte; 0x50
    // addresses the first chip and 0x30 the second.
    auto sn = [](B bytes, int command = 0x50) {
        std::string s;
        for (int b : bytes)
            s += byte_string({command, b});
        return s;
    };
    // The byte 0xC0 latches the third tone with its low four bits, and a data byte supplies the
    // bits above: 0xC0, 0x02 gives 0x020, and 0xCF, 0x01 gives 0x01F, the highest period that
    // passes. This period counts only while the noise control selects the third tone, as 0xE3 and
    // 0xE7 do, and it is checked whichever of the two is written last. In the latch-only row,
    // 0x030 becomes 0x035 through 0xC5, and the volume write 0xD0 leaves it alone.
    const std::vector<scan_row> rows = {
        {"lowest fixed periodic noise says both, low first", sn({0xE2}), said(low, 0xE2) + said(periodic, 0xE2)},
        {"lowest fixed white noise", sn({0xE6}), said(low, 0xE6)},
        {"periodic noise", sn({0xE0}), said(periodic, 0xE0)},
        {"other noise and volume writes pass", sn({0xE4, 0xE5, 0xE7, 0xF2, 0xF0, 0xC2}), ""},
        {"the second SN is checked too", sn({0xE2}, 0x30), said(low, 0xE2) + said(periodic, 0xE2)},
        {"each warning once, with the first byte", sn({0xE6, 0xE1, 0xE2, 0xE0}), said(low, 0xE6) + said(periodic, 0xE1)},
        {"noise on the third tone above 0x1F", sn({0xC0, 0x02, 0xE7}), rate("020")},
        {"noise on the third tone at 0x1F", sn({0xCF, 0x01, 0xE7}), ""},
        {"the period written after the noise control", sn({0xE7, 0xCF, 0x03}), rate("03F")},
        {"the largest period, once", sn({0xE7, 0xCF, 0x3F, 0xC0, 0x02}), rate("3FF")},
        {"it comes before the other two", sn({0xC0, 0x02, 0xE3}), rate("020") + said(periodic, 0xE3)},
        {"the latch is shared by both chips", sn({0xC0}) + sn({0x02}, 0x30) + sn({0xE7}), rate("020")},
        {"data bytes feed only the latched register", sn({0xC0, 0xA0, 0x02, 0xE7}), ""},
        {"data before any latch feeds nothing", sn({0x02, 0xE7}), ""},
        {"a latch-only change, then the noise control", sn({0xC0, 0x03, 0xC5, 0xD0, 0xE7}), rate("035")},
        {"noise at a fixed rate", sn({0xC0, 0x02, 0xE6}), said(low, 0xE6)},
    };
    run_scan_rows(rows);
}

TEST(chipsniff_scan, ay_checks)
{
    // Each write is 0xA0, register, data. Bit 7 of the register picks the second chip, so 0x81 is
    // its register 1.
    auto ay = [](std::initializer_list<std::pair<int, int>> writes) {
        std::string s;
        for (const auto &[r, d] : writes)
            s += byte_string({0xA0, r, d});
        return s;
    };
    const std::string envelope = "Warning: AY Envelope may be too fast for accurate PSG replay ";
    const std::string tone = "Warning: AY frequency may be too low for accurate PSG replay ";
    // Tone periods join a fine byte with four coarse bits, and the warning lists all three of the
    // chip's periods. In the shared-counter row the second and fourth tone writes test the first
    // chip, which is fine, and the sixth tests the second chip and finds 0x400. The envelope is
    // tested when register 13 is written, not before: with 0xE7 and 0x03 the message says 3E7, not
    // the half-written 0E7. Periods below 1000 warn, and a coarse value of 0x10 is masked to 0,
    // giving 000.
    const std::vector<scan_row> rows = {
        {"a tone period of 0x400", ay({{0, 0x00}, {1, 0x04}}), tone + "(400 000 000)\n"},
        {"a tone period of 0x3FF", ay({{0, 0xFF}, {1, 0x03}}), ""},
        {"only the low four bits of a coarse tone register count", ay({{2, 0xFF}, {3, 0xF3}}), ""},
        {"the third tone, once", ay({{4, 0x01}, {5, 0x0F}, {0, 0x00}, {1, 0x08}}), tone + "(000 000 F01)\n"},
        {"tested on every second tone write only", ay({{1, 0x04}, {8, 0x0F}}), ""},
        {"the counter is shared, the periods are per chip",
         ay({{0x81, 0x04}, {0x02, 0x10}, {0x03, 0x00}, {0x04, 0x00}, {0x80, 0x00}, {0x80, 0x00}}),
         tone + "(400 000 000)\n"},
        {"an envelope period of 999", ay({{11, 0xE7}, {12, 0x03}, {13, 0x00}}), envelope + "(3E7)\n"},
        {"an envelope period of 1000", ay({{11, 0xE8}, {12, 0x03}, {13, 0x00}}), ""},
        {"the upper bits of the coarse envelope register are dropped", ay({{11, 0x00}, {12, 0x10}, {13, 0x00}}),
         envelope + "(000)\n"},
        {"the envelope of each chip apart", ay({{0x8B, 0xE8}, {0x8C, 0x03}, {0x8D, 0x00}, {0x0D, 0x08}, {0x0D, 0x0E}}),
         envelope + "(000)\n"},
    };
    run_scan_rows(rows);
}
