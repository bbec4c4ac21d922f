// Show that chipsniff reads its command line as documented, and reports the header fields each
// VGM version has (rate, chips, clocks, dual and unusual lines, shift register, AY subtype).
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

// Opens the expected output of the command_line rows written out by hand, which are the failures
// and quiet mode. Reports of a normal run get their opening from sniff_reading instead.
const std::string banner = "CHIPSNIFF - v20201001\n\n";
// A single 0x66 byte, the command that ends the scan, so a file with nothing else in its data adds
// no scan message to the report.
const std::string end_cmd = "\x66";
// A clock that draws no "Unusual" line. The clocks test shows that 3579535 and 3579555, 10 Hz to
// either side, pass as well, while 3579534 does not.
constexpr std::uint32_t sn_clock = 3579545;

// A header row: the file, and everything printed after its "Reading" line.
struct header_row {
    std::string name;
    vgm_fixture vgm;
    std::string report;
    // A failing row sets 255 and leaves sniff_done out of its report, because the run stops before
    // that text.
    int exit_code = 0;
};

// Writes each row's fixture as f.vgm, runs chipsniff on it and compares the whole output, so an
// extra or missing line in the report fails the row.
void run_header_rows(const std::vector<header_row> &rows)
{
    for (const auto &row : rows) {
        // The bytes are built before the case because they are needed twice: as the input file and
        // for the size in the expected "Reading" line.
        std::string file = row.vgm.file();
        cli_case c{.name = row.name, .args = {"f.vgm"}, .files = {{"f.vgm", file}}, .exit_code = row.exit_code};
        c.out = sniff_reading("f.vgm", file.size()) + row.report;
        run_cli_case("chipsniff", c);
    }
}

// "Unusual" line of a chip, with the scale factor printed as the program prints it.
std::string unusual(const char *chip, unsigned clock, unsigned reference)
{
    char s[128];
    // The cast makes this a floating-point division; in integers 3579545 / 4000000 would give 0
    // instead of 0.894886. A clock of 0 is not passed here: the row that needs it writes "inf" out
    // by hand.
    std::snprintf(s, sizeof s, "  Unusual %s clock rate %uHz. Scale factor %f.\n", chip, clock,
                  static_cast<double>(reference) / clock);
    return s;
}

}  // namespace

TEST(chipsniff, command_line)
{
    // Version 0x100 has no rate field, so the expected rate is 60 Hz, with 44100 / 60 = 735
    // samples per tick.
    vgm_fixture vgm{.version = 0x100, .fields = {{0x0C, sn_clock}}, .commands = end_cmd};
    std::string file = vgm.file();
    std::string report = sniff_reading("f.vgm", file.size()) + sniff_version_rate(0x100, 60, 735) + sniff_sn_lines() +
                         "\n" + sniff_done;
    // Each spinner character follows a carriage return, so on a terminal it overwrites the one
    // before. Quiet mode drops the "Reading", version and rate lines but still prints the SN lines
    // and the closing text.
    std::string quiet = banner + "\r|\r/\r-\r\\" + sniff_sn_lines() + "\n" + sniff_done;
    // Options are judged before the file is opened: the "-quiet" row supplies no f.vgm and still
    // expects the unknown command message, not a failed open. An argument in last place is not
    // judged as an option, which is why "-q" can name a file. Once a file name has been taken,
    // what follows is not looked at, so "-x" passes there.
    const std::vector<cli_case> rows = {
        {.name = "no arguments", .exit_code = 255,
         .out = banner + "chipsniff <filename>\n <filename> - VGM file to read.\n"},
        {.name = "unknown option", .args = {"-x", "f.vgm"}, .files = {{"f.vgm", file}}, .exit_code = 255,
         .out = banner + "\rUnknown command '-x'\n"},
        {.name = "unknown option after -q", .args = {"-q", "-quiet", "f.vgm"}, .exit_code = 255,
         .out = banner + "\rUnknown command '-quiet'\n"},
        {.name = "missing file", .args = {"none.vgm"}, .exit_code = 255,
         .out = banner + "\rfailed to open file 'none.vgm'\n"},
        {.name = "a lone -q is the file name", .args = {"-q"}, .exit_code = 255,
         .out = banner + "\rfailed to open file '-q'\n"},
        {.name = "the last argument is always the file name", .args = {"-q", "-q"}, .files = {{"-q", file}},
         .out = quiet},
        {.name = "arguments after the file name are ignored", .args = {"f.vgm", "-x", "more"},
         .files = {{"f.vgm", file}}, .out = report},
        {.name = "quiet mode spins in place of progress", .args = {"-q", "f.vgm"}, .files = {{"f.vgm", file}},
         .out = quiet},
    };
    for (const auto &row : rows)
        run_cli_case("chipsniff", row);
}

TEST(chipsniff, fields_by_version)
{
    // Fields a version does not have are set to values that would show if they were read.
    std::map<unsigned, std::uint32_t> all = {
        {0x0C, sn_clock}, {0x24, 50},      {0x2C, 7670454}, {0x74, 1789772},
        {0x80, 4194304},  {0x84, 1789772}, {0xB0, 1789772},
    };
    // Copies the fields at or below an offset, so that a row can declare chips its version must
    // ignore while staying inside its header. For example, up_to(0x2C) gives the SN, the rate and
    // the YM2612, up_to(0x74) adds the AY, and up_to(0xB0) needs a header of 0xC0 bytes.
    auto up_to = [&all](unsigned last) {
        std::map<unsigned, std::uint32_t> f;
        for (const auto &[at, v] : all)
            if (at <= last)
                f[at] = v;
        return f;
    };
    // The rows store 15 at 0x2A. A report of 15 bits therefore proves that the byte was read, and
    // one of 16 bits, expected below version 0x110, that it was not.
    const std::string sn15 = sniff_sn_lines(15), ym = "\n* Detected YM2612 (MD) with clock of 7670454Hz\n";
    const std::string ay = "\n* Detected AY with clock of 1789772Hz\n  Subtype AY8910...\n";
    // Expected at version 0x161 only. The 0x151 row holds the same three clocks in its header and
    // must not mention them.
    const std::string late = "\n* Detected DMG (Gameboy) with clock of 4194304Hz\n"
                             "\n* Detected APU (NES) with clock of 1789772Hz\n"
                             "\n* Detected POKEY with clock of 1789772Hz\n";
    // The report does not follow header order: the YM2612 clock sits at 0x2C, before the AY at
    // 0x74, yet its lines come last. Rows that set no rate field expect 60 Hz, and the row with a
    // data offset of 0 also leaves 0x2A unset, hence its shift register size of 0.
    const std::vector<header_row> rows = {
        {"0x100 reads only the SN", {.version = 0x100, .fields = up_to(0x2C), .bytes = {{0x2A, 15}}, .commands = end_cmd},
         sniff_version_rate(0x100, 60, 735) + sniff_sn_lines(16) + "\n" + sniff_done},
        {"0x101 reads the rate", {.version = 0x101, .fields = up_to(0x2C), .bytes = {{0x2A, 15}}, .commands = end_cmd},
         sniff_version_rate(0x101, 50, 882) + sniff_sn_lines(16) + "\n" + sniff_done},
        {"0x110 reads the shift register and YM2612, not the data offset",
         {.version = 0x110, .fields = [&] { auto f = up_to(0x2C); f[0x34] = 0x1000; return f; }(),
          .bytes = {{0x2A, 15}}, .commands = end_cmd},
         sniff_version_rate(0x110, 50, 882) + sn15 + ym + "\n" + sniff_done},
        {"0x150 reads the data offset, not the AY",
         {.version = 0x150, .fields = up_to(0x74), .bytes = {{0x2A, 15}}, .commands = end_cmd, .header_size = 0x80},
         sniff_version_rate(0x150, 50, 882) + sn15 + ym + "\n" + sniff_done},
        {"0x150 with a data offset of 0 starts at 0x40",
         {.version = 0x150, .fields = {{0x0C, sn_clock}, {0x34, 0}}, .commands = end_cmd},
         sniff_version_rate(0x150, 60, 735) + sniff_sn_lines(0) + "\n" + sniff_done},
        {"0x151 reads the AY",
         {.version = 0x151, .fields = up_to(0xB0), .bytes = {{0x2A, 15}}, .commands = end_cmd, .header_size = 0xC0},
         sniff_version_rate(0x151, 50, 882) + sn15 + ay + ym + "\n" + sniff_done},
        {"0x161 reads every chip, in the order of the report",
         {.version = 0x161, .fields = up_to(0xB0), .bytes = {{0x2A, 15}}, .commands = end_cmd, .header_size = 0xC0},
         sniff_version_rate(0x161, 50, 882) + sn15 + ay + late + ym + "\n" + sniff_done},
        {"no chips at all", {.version = 0x171, .commands = end_cmd, .header_size = 0x100},
         sniff_version_rate(0x171, 60, 735) + "\n" + sniff_done},
    };
    run_header_rows(rows);
}

TEST(chipsniff, rates)
{
    // A wait of 0 and a wait of 1 show how the wait check treats the tick length.
    const std::string waits = byte_string({0x61, 0, 0, 0x61, 1, 0, 0x66});
    const std::string nonframe = "Warning: Uses non-frame sized wait values, timing may be off.\n";
    // Version 0x101 is the lowest one here that reads the rate; in a 0x100 file the field would be
    // ignored and the rows would all report 60 Hz.
    auto rate_file = [&waits](std::uint32_t rate) {
        return vgm_fixture{.version = 0x101, .fields = {{0x0C, sn_clock}, {0x24, rate}}, .commands = waits};
    };
    // An odd rate is a warning, not a failure: the rows that use this keep exit code 0 and go on
    // to the tick length and the scan.
    auto weird = [](int rate) {
        return "Weird refresh rate " + std::to_string(rate) + " - only 50hz or 60hz supported\n";
    };
    // The same ending serves each rate, because a wait of 1 sample fits none of the tick lengths
    // and draws the warning once. The last two rows matter most: their tick length is 0, by which
    // an integer remainder would be undefined, and the run must still finish normally.
    const std::string tail = sniff_sn_lines() + "\n" + nonframe + sniff_done;
    const std::vector<header_row> rows = {
        {"zero is taken as 60 Hz", rate_file(0),
         "Warning: rate set to zero - treating as 60hz\nRefresh rate 60 Hz (735 samples per tick)\n" + tail},
        {"50 Hz", rate_file(50), "Refresh rate 50 Hz (882 samples per tick)\n" + tail},
        {"60 Hz", rate_file(60), "Refresh rate 60 Hz (735 samples per tick)\n" + tail},
        {"30 Hz", rate_file(30), weird(30) + "Refresh rate 30 Hz (1470 samples per tick)\n" + tail},
        {"25 Hz", rate_file(25), weird(25) + "Refresh rate 25 Hz (1764 samples per tick)\n" + tail},
        {"100 Hz", rate_file(100), weird(100) + "Refresh rate 100 Hz (441 samples per tick)\n" + tail},
        {"44100 Hz truncates to no samples", rate_file(44100),
         weird(44100) + "Refresh rate 44100 Hz (0 samples per tick)\n" + tail},
        {"above 44100 Hz", rate_file(96000), weird(96000) + "Refresh rate 96000 Hz (0 samples per tick)\n" + tail},
    };
    // The rate warnings come between the version line and the refresh line, so the rows spell out
    // the refresh line themselves and the version line is put in front of each here. The table is
    // const, hence the copy.
    std::vector<header_row> with_version = rows;
    for (auto &row : with_version)
        row.report = "\nReading version 0x101\n" + row.report;
    run_header_rows(with_version);
}

TEST(chipsniff, clocks)
{
    // Declares one chip in a version that reads every field tested here. The 0xC0 byte header
    // keeps even the POKEY clock at 0xB0 ahead of the data; a field past the data start would read
    // as zero.
    auto chip_file = [](unsigned field, std::uint32_t clock, std::map<unsigned, std::uint8_t> bytes = {}) {
        return vgm_fixture{.version = 0x161, .fields = {{field, clock}}, .bytes = bytes, .commands = end_cmd,
                           .header_size = 0xC0};
    };
    auto report = [](const std::string &lines) { return sniff_version_rate(0x161, 60, 735) + lines + "\n" + sniff_done; };
    // The SN rows leave the byte at 0x2A unset, so this version reports a width of 0.
    const std::string sn = "\n* Detected PSG with clock of ", shift0 = "  Shift register size: 0\n";
    // Within a chip the order is clock, dual line, unusual line, then shift register or subtype.
    // Bit 30 marks a dual chip, and the top two bits are masked off the clock: 0xC0000000 |
    // 3579545 is printed as 3579545. Presence is judged on the whole field, so flags alone still
    // declare a chip at 0 Hz. The APU and POKEY rows lie 11 Hz from their reference of 1789772,
    // one above and one below.
    const std::vector<header_row> rows = {
        {"SN at the low edge of its range", chip_file(0x0C, 3579535), report(sn + "3579535Hz\n" + shift0)},
        {"SN at the high edge of its range", chip_file(0x0C, 3579555), report(sn + "3579555Hz\n" + shift0)},
        {"SN just below its range", chip_file(0x0C, 3579534),
         report(sn + "3579534Hz\n" + unusual("PSG", 3579534, 3579545) + shift0)},
        {"SN at 4 MHz", chip_file(0x0C, 4000000), report(sn + "4000000Hz\n" + unusual("PSG", 4000000, 3579545) + shift0)},
        {"two SN chips; the flag bits are not part of the clock", chip_file(0x0C, 0xC0000000 | 3579545),
         report(sn + "3579545Hz\n  Dual PSG output specified.\n" + shift0)},
        {"an SN field holding only flags is judged at 0 Hz", chip_file(0x0C, 0x40000000),
         report(sn + "0Hz\n  Dual PSG output specified.\n  Unusual PSG clock rate 0Hz. Scale factor inf.\n" + shift0)},
        {"an AY field holding only flags has no range test and no subtype", chip_file(0x74, 0x40000000),
         report("\n* Detected AY with clock of 0Hz\n  Dual AY output specified.\n")},
        {"AY at 1.77 MHz", chip_file(0x74, 1773400, {{0x78, 0x10}}),
         report("\n* Detected AY with clock of 1773400Hz\n" + unusual("AY", 1773400, 1789772) +
                "  Subtype YM2149 (untested)...\n")},
        {"dual DMG", chip_file(0x80, 0x40000000 | 4194304),
         report("\n* Detected DMG (Gameboy) with clock of 4194304Hz\n  Dual DMG output specified.\n")},
        {"APU off its clock", chip_file(0x84, 1789783),
         report("\n* Detected APU (NES) with clock of 1789783Hz\n" + unusual("APU", 1789783, 1789772))},
        {"dual POKEY off its clock", chip_file(0xB0, 0x40000000 | 1789761),
         report("\n* Detected POKEY with clock of 1789761Hz\n  Dual POKEY output specified.\n" +
                unusual("POKEY", 1789761, 1789772))},
        {"dual YM2612 off its clock", chip_file(0x2C, 0x40000000 | 8000000),
         report("\n* Detected YM2612 (MD) with clock of 8000000Hz\n  Dual YM2612 output specified.\n" +
                unusual("YM2612", 8000000, 7670454))},
    };
    run_header_rows(rows);
}

TEST(chipsniff, ay_subtypes)
{
    // The type byte at 0x78 and the text after "Subtype". The values 0x04 and 0xFF stand for the
    // gaps between and after the known types, and their text has no trailing dots.
    const std::vector<std::pair<int, std::string>> types = {
        {0x00, "AY8910..."},
        {0x01, "AY8912 (untested)..."},
        {0x02, "AY8913 (untested)..."},
        {0x03, "AY8930 (untested)..."},
        {0x10, "YM2149 (untested)..."},
        {0x11, "YM3439 (untested)..."},
        {0x12, "YMZ284 (untested)..."},
        {0x13, "YMZ294 (untested)..."},
        {0x04, "unknown AY variant (untested)"},
        {0xFF, "unknown AY variant (untested)"},
    };
    std::vector<header_row> rows;
    for (const auto &[type, line] : types) {
        // Row names show the type in decimal, so 0x10 appears as "type 16". The 0x80 byte header
        // matters: with data starting at 0x78, the type byte would read as 0 and each row would
        // report an AY8910.
        rows.push_back({"type " + std::to_string(type),
                        {.version = 0x151, .fields = {{0x74, 1789772}}, .bytes = {{0x78, std::uint8_t(type)}},
                         .commands = end_cmd, .header_size = 0x80},
                        sniff_version_rate(0x151, 60, 735) + "\n* Detected AY with clock of 1789772Hz\n  Subtype " +
                            line + "\n\n" + sniff_done});
    }
    run_header_rows(rows);
}

TEST(chipsniff, shift_register)
{
    // Version 0x110 is the lowest one here that reads the width at 0x2A. Passing a clock of 0
    // makes a file without an SN.
    auto sn_file = [](unsigned width, std::uint32_t clock = sn_clock) {
        return vgm_fixture{.version = 0x110, .fields = {{0x0C, clock}}, .bytes = {{0x2A, std::uint8_t(width)}},
                           .commands = end_cmd};
    };
    const std::string head = sniff_version_rate(0x110, 60, 735) + "\n* Detected PSG with clock of 3579545Hz\n";
    // A bad width ends the run: nothing follows this line, not even the blank line after the
    // chips, and the rows expect 255.
    auto weird = [&head](int w) {
        return head + "  Weird shift register " + std::to_string(w) + " - only 15 or 16 bit supported\n";
    };
    // A width of 0 is accepted although the message names only 15 and 16. The last row reuses the
    // rejected width 17 to show that the check belongs to the SN and is skipped without one.
    const std::vector<header_row> rows = {
        {"0 bits", sn_file(0), head + "  Shift register size: 0\n\n" + sniff_done},
        {"15 bits", sn_file(15), head + "  Shift register size: 15\n\n" + sniff_done},
        {"16 bits", sn_file(16), head + "  Shift register size: 16\n\n" + sniff_done},
        {"17 bits", sn_file(17), weird(17), 255},
        {"1 bit", sn_file(1), weird(1), 255},
        {"the width does not matter without an SN", sn_file(17, 0),
         sniff_version_rate(0x110, 60, 735) + "\n" + sniff_done},
    };
    run_header_rows(rows);
}

TEST(chipsniff, header_bytes_past_the_start_of_data_read_as_zero)
{
    // SN writes that happen to sit where the AY clock field would be: 0x50 0x1F 0x50 0x04 at 0x74.
    std::string sn_writes;
    // 26 writes of two bytes fill 0x34 bytes, which takes the data from 0x40 up to 0x74, where the
    // AY clock field would begin.
    for (int i = 0; i < 26; i++)
        sn_writes += byte_string({0x50, 0x9F});
    // Read as a little-endian clock, these four bytes would be 0x04501F50, which is not zero and
    // would wrongly report an AY.
    sn_writes += byte_string({0x50, 0x1F, 0x50, 0x04});
    // In the second row the header ends at 0x78, so the clock at 0x74 to 0x77 is still read, but
    // the type byte would fall on the first command, 0x62. Read as a type, that would give the
    // unknown variant; the expected AY8910 shows it was taken as 0.
    const std::vector<header_row> rows = {
        {"an SN-only file with its data at 0x40 declares no AY",
         {.version = 0x151, .fields = {{0x0C, sn_clock}}, .bytes = {{0x2A, 16}}, .commands = sn_writes + end_cmd},
         sniff_version_rate(0x151, 60, 735) + sniff_sn_lines(16) + "\n" + sniff_done},
        {"a field before the data is read; the type byte at the data start is 0",
         {.version = 0x151, .fields = {{0x74, 1789772}}, .commands = "\x62" + end_cmd, .header_size = 0x78},
         sniff_version_rate(0x151, 60, 735) + "\n* Detected AY with clock of 1789772Hz\n  Subtype AY8910...\n\n" +
             sniff_done},
    };
    run_header_rows(rows);
}
