// Show that vgmread replays the SN76489 and AY-3-8910 writes of VGM and VGZ files into channel
// files, one row per tick holding the chips' state at its end: every command kind and wait, both
// chips and their second chips, clocks other than the reference, rates, the noise trigger, loops,
// the AY envelope, other chips and data blocks, fixed noise rates of another clock; that an earlier
// import's files are kept under their backup names; that damaged input and unwritable output end
// with a message and exit code 255, leave no half-written file and put the earlier import back.
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

// DUAL is ORed into a chip's clock field to declare a second chip of the same kind. AY_CLOCK is
// half of SN_CLOCK to within half a hertz, so AY periods at this clock come back as the tone words
// written, while a case at 1773400 Hz is rescaled.
constexpr std::uint32_t SN_CLOCK = 3579545, AY_CLOCK = 1789772, DUAL = 0x40000000;
// Flags above the period in a noise row's tone word: T marks a row in whose tick the noise was set
// anew, P a periodic noise, and R3 a noise that follows tone 3, whose word then fills the low
// bits. Control byte 0xE3 with tone 3 at 0x1AB gives T | P | R3 | 0x1AB, and 0xE4 gives T | 16.
constexpr int T = 0x10000, P = 0x20000, R3 = 0x40000;
// The waits last 735 samples (a tick at 60 Hz) and 882 samples (a tick at 50 Hz). They are
// std::string rather than char pointers so that two of them can be joined with +.
const std::string wait60 = "\x62", wait50 = "\x63", end_cmd = "\x66";

// Command 0x61 takes its count of samples as two bytes, low byte first: 1503 is 0x05DF and gives
// 0x61 0xDF 0x05. n must fit in 16 bits, so longer waits are built from several commands.
std::string wait_n(int n)
{
    return byte_string({0x61, n & 0xFF, n >> 8});
}

// A VGM file of version 1.50 (data at 0x40, 60 Hz) with an SN at the reference clock.
std::string sn_file(const std::string &commands, std::map<unsigned, std::uint32_t> fields = {})
{
    // emplace leaves a key that is already there alone, so a case that passes its own 0x0C, such
    // as 4000000 or DUAL | SN_CLOCK, keeps it and the others get the reference clock.
    fields.emplace(0x0C, SN_CLOCK);
    return vgm_fixture{.fields = fields, .commands = commands}.file();
}

// A VGM file of version 1.51 with an AY at `clock` and its data at 0x80.
std::string ay_file(const std::string &commands, std::uint32_t clock = AY_CLOCK, std::map<unsigned, std::uint32_t> fields = {})
{
    fields.emplace(0x74, clock);
    // The AY clock sits at 0x74, past the end of a 0x40-byte header, hence the longer header here.
    return vgm_fixture{.version = 0x151, .fields = fields, .commands = commands, .header_size = 0x80}.file();
}

// One import: the input file, and every channel file there is afterwards.
struct import_case {
    // Many cases below fill these fields by position, so their order is part of how the tables
    // read: a new field belongs at the end, with a default, or the later values of those rows land
    // in the wrong members.
    std::string name;
    std::string vgm;
    // Everything expected beside the input after the run, not just channels: loop files, backups
    // and untouched files of other songs are listed here too. Left empty, it says that the run
    // leaves nothing behind.
    std::map<std::string, std::string> channels = {};
    std::vector<std::string> out_has = {};
    int exit_code = 0;
    std::map<std::string, std::string> before = {};  // files there before the run
    // A case that needs another prefix, such as one in a folder that does not exist, replaces the
    // whole list, so it has to name f.vgm again.
    std::vector<std::string> args = {"f.vgm", "s"};
    // A limit in bytes on the size of a written file, used to make a write fail partway; -1 sets
    // none.
    long file_size_limit = -1;
    std::vector<std::string> out_lacks = {};
    // Names a system call and which use of it is to fail: "rename=4" refuses the fourth rename. It
    // reaches failures that file contents alone cannot bring about.
    std::string fault = {};
};

// Turns each import_case into a cli_case and runs it. The file check is exact (only_files), so a
// leftover temporary file or an unexpected channel fails a case even when its output text is
// right.
void run_import_cases(const std::vector<import_case> &cases)
{
    for (const auto &ic : cases) {
        cli_case c{.name = ic.name, .args = ic.args, .files = ic.before, .exit_code = ic.exit_code,
                   .out_has = ic.out_has, .out_lacks = ic.out_lacks, .only_files = true, .file_size_limit = ic.file_size_limit,
                   .fault = ic.fault};
        c.files["f.vgm"] = ic.vgm;
        // The input is expected afterwards with the same bytes: the exact file check would
        // otherwise count it as a stray, and this also shows that the import does not alter it.
        c.after["f.vgm"] = ic.vgm;
        for (const auto &[name, text] : ic.channels)
            c.after[name] = text;
        run_cli_case("vgmread", c);
    }
}

}  // namespace

TEST(vgmread, command_line)
{
    const std::string banner = "Tamblo VGM Import - v20261224\n\n";
    // One tick of a single tone. SN volume 0 is the loudest setting and comes out as 254, whereas
    // the loudest AY level, 15, comes out as 255; the expected rows of the two chips therefore
    // differ at full volume.
    const std::string song = sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + wait60 + end_cmd);
    const std::string rows = channel_text({{0x100, 254}});
    // A file mapped to std::nullopt in `after` must be absent, which shows that an unknown option
    // stops the run before anything is written. The quiet case compares the whole output, so one
    // progress step more or less in the tool changes the expected spinner text.
    const std::vector<cli_case> cases = {
        {.name = "no arguments", .exit_code = 255,
         .out = banner + "vgmread [-q] <file.vgm|file.vgz> [<song prefix>]\n"
                         " -q - quieter: progress lines become a spinner\n"
                         " <file.vgm|file.vgz> - VGM file to read, plain or gzip-compressed\n"
                         " <song prefix> - the channel files are <prefix>_tonNN.<rate>hz and <prefix>_noiNN.<rate>hz\n"
                         "                 (default: the input file name)\n"},
        {.name = "unknown option", .args = {"-x", "f.vgm"}, .files = {{"f.vgm", song}}, .exit_code = 255,
         .out = banner + "\rUnknown command '-x'\n", .after = {{"f.vgm_ton00.60hz", std::nullopt}}},
        {.name = "a name that does not open", .args = {"none.vgm"}, .exit_code = 255,
         .out = banner + "\rfailed to open file 'none.vgm'\n"},
        {.name = "the prefix defaults to the input name", .args = {"f.vgm"}, .files = {{"f.vgm", song}},
         .out_has = {"Writing: f.vgm_ton00.60hz\n", "** DONE **\n"}, .after = {{"f.vgm_ton00.60hz", rows}}},
        {.name = "quiet: a spinner for progress, counts silenced, never the writing line",
         .args = {"-q", "f.vgm", "s"}, .files = {{"f.vgm", song}},
         .out = banner + "\r|\r/\r-\r\\\r|\r/Writing: s_ton00.60hz\n\r-\r\\\r|\r/\r-\r\\\r|** DONE **\n",
         .after = {{"s_ton00.60hz", rows}}},
        {.name = "the counts", .args = {"f.vgm", "s"}, .files = {{"f.vgm", song}},
         .out_has = {"1 rows at 60 Hz\n1 channels written\n0 old channel files kept under their backup names\n0 writes skipped\n"
                     "** DONE **\n"}},
    };
    for (const auto &c : cases)
        run_cli_case("vgmread", c);

    // The input files of a case are names with text, which cannot describe a directory, so this
    // one is made by hand and the tool is run directly. A folder has to end in the same message as
    // a name that does not open, not in an attempt to read it.
    cli_case folder{.name = "a folder", .args = {"dir"}, .exit_code = 255, .out = banner + "\rfailed to open file 'dir'\n"};
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "dir");
    EXPECT_EQ(run_tool("vgmread", folder.args, dir.path()).out, *folder.out);
}

// The mixed waits add up to 1503 + 882 + 16 + 15 = 2416 samples: three full ticks of 735 and a
// fourth cut short. Volume 1 is written at sample 1503, inside the third tick (1470 to 2205), so
// rows 0 and 1 still hold 254 and rows 2 and 3 hold 202. The one skipped write is 0x8F, which both
// writes to another chip and waits 15 samples.
TEST(vgmread, sn_writes_and_waits)
{
    // A tone takes two writes of two bytes each, a latch byte with the low 4 bits and a data byte
    // with the upper 6. One case keeps just the latch with substr(0, 2) and sends data 0x20 a tick
    // later, turning 0x123 into (0x20 << 4) | 3 = 0x203.
    const std::string tone = sn_tone(0, 0x100) + sn_volume(0, 0);
    // At 4 MHz the periods are multiplied by 3579545 / 4000000 and rounded: 0x100 becomes 229 and
    // 0x3FF becomes 915. The fixed noise rate 16 becomes 14, which no fixed rate can give, so the
    // noise follows tone 3 and tone 3 is written with that period at volume 0. Tones are otherwise
    // written only where they sound; a noise that follows tone 3 forces all three out, because the
    // position of tone 3 among the files matters.
    run_import_cases({
        {"latch and data bytes; each row holds the state at the end of its tick",
         sn_file(sn_tone(0, 0x1FE) + sn_volume(0, 0) + wait60 + sn_volume(0, 2) + sn_tone(0, 0x101) + sn_volume(0, 4) +
                 wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x1FE, 254}, {0x101, 100}})}}},
        {"a data byte alone sets the high bits of the latched tone",
         sn_file(sn_tone(1, 0x123) + sn_volume(1, 0) + wait60 + sn_tone(1, 0x123).substr(0, 2) + "\x50\x20" + wait60 +
                 end_cmd),
         {{"s_ton00.60hz", channel_text({{0x123, 254}, {0x203, 254}})}}},
        {"waits of every kind add up in samples; a tick cut short still gives its row",
         sn_file(tone + wait_n(1503) + sn_volume(0, 1) + wait50 + "\x7F\x8F" + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x100, 254}, {0x100, 254}, {0x100, 202}, {0x100, 202}})}},
         {"4 rows at 60 Hz\n", "1 writes skipped\n"}},
        {"writes after the last wait last no time", sn_file(tone + wait60 + sn_volume(0, 15) + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}}},
        {"the data ends without an end command", sn_file(tone + wait60 + wait60),
         {{"s_ton00.60hz", channel_text({{0x100, 254}, {0x100, 254}})}}},
        {"the noise trigger is on the row of a noise control write only",
         sn_file("\x50\xE4" + sn_volume(3, 0) + wait60 + wait60 + "\x50\xE5" + wait60 + end_cmd),
         {{"s_noi00.60hz", channel_text({{T | 16, 254}, {16, 254}, {T | 32, 254}})}}},
        {"a noise following a silent tone 3 has all three tones written, so that tone 3 stays third",
         sn_file(sn_tone(2, 0x1AB) + sn_volume(2, 15) + "\x50\xE3" + sn_volume(3, 1) + wait60 + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{1, 0}, {1, 0}})},
          {"s_ton01.60hz", channel_text({{1, 0}, {1, 0}})},
          {"s_ton02.60hz", channel_text({{0x1AB, 0}, {0x1AB, 0}})},
          {"s_noi03.60hz", channel_text({{T | P | R3 | 0x1AB, 202}, {P | R3 | 0x1AB, 202}})}}},
        {"channels are numbered in order, tone and noise sharing the count",
         sn_file(sn_tone(1, 0x80) + sn_volume(1, 0) + "\x50\xE6" + sn_volume(3, 0) + sn_tone(2, 0x90) + sn_volume(2, 0) +
                 wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x80, 254}})},
          {"s_ton01.60hz", channel_text({{0x90, 254}})},
          {"s_noi02.60hz", channel_text({{T | 64, 254}})}}},
        {"a second SN through 0x30 is numbered after the first",
         sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + sn_tone(0, 0x200, 0x30) + sn_volume(0, 3, 0x30) +
                     byte_string({0x30, 0xE4}) + sn_volume(3, 0, 0x30) + wait60 + end_cmd,
                 {{0x0C, DUAL | SN_CLOCK}}),
         {{"s_ton00.60hz", channel_text({{0x100, 254}})},
          {"s_ton01.60hz", channel_text({{0x200, 128}})},
          {"s_noi02.60hz", channel_text({{T | 16, 254}})}},
         {"  Second SN76489 on the same clock\n"}},
        {"the second SN's writes are skipped when the header declares one",
         sn_file(tone + sn_tone(0, 0x200, 0x30) + sn_volume(0, 3, 0x30) + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}}, {"3 writes skipped\n"}},
        {"an SN at 4 MHz keeps its pitch, and its free tone 3 carries the fixed noise at the file's rate",
         sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + sn_tone(1, 0x3FF) + sn_volume(1, 0) + "\x50\xE4" +
                     sn_volume(3, 0) + wait60 + end_cmd,
                 {{0x0C, 4000000}}),
         {{"s_ton00.60hz", channel_text({{229, 254}})},
          {"s_ton01.60hz", channel_text({{915, 254}})},
          {"s_ton02.60hz", channel_text({{14, 0}})},
          {"s_noi03.60hz", channel_text({{T | R3 | 14, 254}})}},
         {"* SN76489 with clock of 4000000Hz\n  Tones rescaled by 0.894886 to keep their pitch\n",
          "1 noise rows at a fixed rate follow tone 3 to keep their rate\n"},
         0, {}, {"f.vgm", "s"}, -1, {"Warning"}},
    });
}

// Mixer bits in register 7 are active low, tones in bits 0 to 2 and noise in bits 3 to 5. 0x24
// lets tone and noise through on A and B, so the noise row takes the louder of level 15 (255) and
// level 12 (90). Writing the same noise period again sets no T, unlike the SN, where each noise
// control write does.
TEST(vgmread, ay_writes)
{
    // Channel A at period 0x123 and level 15, in three writes of three bytes. The envelope case
    // takes the first six bytes, the period alone, and puts 0x10 (envelope mode) in the level
    // register instead.
    const std::string tone_a = ay_write(0, 0x23) + ay_write(1, 0x01) + ay_write(8, 15);
    // With envelope period 1 at this clock, the 16 steps of the ramp take about 6 of the tick's
    // 735 samples. Shape 0x0D then holds level 15, so the mean over the tick is already the full
    // 255. For the second AY, register 0x82 stands for register 2 of that chip, 0x89 for 9 and
    // 0x87 for 7.
    run_import_cases({
        {"tone and level; the noise channel takes the loudest channel that mixes it in",
         ay_file(tone_a + ay_write(7, 0x3E) + wait60 + ay_write(2, 0x00) + ay_write(3, 0x02) + ay_write(9, 12) +
                 ay_write(6, 0x10) + ay_write(7, 0x24) + wait60 + ay_write(6, 0x10) + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x123, 255}, {0x123, 255}, {0x123, 255}})},
          {"s_ton01.60hz", channel_text({{1, 0}, {0x200, 90}, {0x200, 90}})},
          {"s_noi02.60hz", channel_text({{1, 0}, {T | 16, 255}, {16, 255}})}}},
        {"a channel with noise but no tone plays tone word 1",
         ay_file(tone_a + ay_write(6, 0x1F) + ay_write(7, 0x37) + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{1, 255}})}, {"s_noi01.60hz", channel_text({{T | 31, 255}})}}},
        {"a channel with neither tone nor noise is silent", ay_file(tone_a + ay_write(7, 0x3F) + wait60 + end_cmd), {}},
        {"an AY at 1.77 MHz keeps its pitch",
         ay_file(ay_write(0, 0x00) + ay_write(1, 0x02) + ay_write(8, 15) + ay_write(7, 0x3E) + wait60 + end_cmd, 1773400),
         {{"s_ton00.60hz", channel_text({{517, 255}})}},
         {"* AY-3-8910 with clock of 1773400Hz\n  Tones rescaled by 1.009232 to keep their pitch\n"}},
        {"a second AY through bit 7 of the register is numbered after the first",
         ay_file(tone_a + ay_write(7, 0x3E) + ay_write(0x82, 0x45) + ay_write(0x89, 10) + ay_write(0x87, 0x3D) + wait60 +
                     end_cmd,
                 DUAL | AY_CLOCK),
         {{"s_ton00.60hz", channel_text({{0x123, 255}})}, {"s_ton01.60hz", channel_text({{0x45, 45}})}}},
        {"a held envelope: the level after its first ramp",
         ay_file(tone_a.substr(0, 6) + ay_write(8, 0x10) + ay_write(7, 0x3E) + ay_write(11, 1) + ay_write(13, 0x0D) +
                 wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x123, 255}})}}},
    });
}

TEST(vgmread, header_rates_loops_and_other_chips)
{
    const std::string tone = sn_tone(0, 0x100) + sn_volume(0, 0);
    const std::string rows2 = channel_text({{0x100, 254}, {0x100, 254}});
    vgm_fixture looping{.fields = {{0x0C, SN_CLOCK}}, .commands = tone + wait60 + sn_volume(0, 1) + wait60 + end_cmd};
    // The loop offset counts from its own field at 0x1C. The six bytes of the tone and one of the
    // wait put the loop at 0x47 in the file, on the volume write that begins row 1, so the field
    // holds 0x2B.
    looping.fields[0x1C] = 0x40 + static_cast<std::uint32_t>(tone.size() + 1) - 0x1C;
    vgm_fixture data_at_0x40{.version = 0x151, .fields = {{0x0C, SN_CLOCK}}};
    // 26 writes of two bytes fill 0x40 to 0x73, so that the next four bytes land on 0x74, where a
    // longer header keeps the AY clock.
    for (int i = 0; i < 26; i++)
        data_at_0x40.commands += sn_volume(0, 0);
    // Read as a header field, the bytes 50 1F 50 04 would be a clock of 0x04501F50 and declare an
    // AY that is not there. As commands they only change the volume latched before them, and the
    // tone and volume that follow settle the row.
    data_at_0x40.commands += "\x50\x1F\x50\x04" + sn_tone(0, 0x100) + sn_volume(0, 0) + wait60 + end_cmd;
    // A rate field of 30 with a wait of 1470 samples still gives 60 Hz, as 1470 is two ticks of
    // 735, and hence two rows. The four skipped writes are the two to 0x52, the data block and the
    // stereo byte. In the long VGZ the volume write comes after 1500000 bytes of block data, so a
    // row of 160 proves that the data past them was unpacked.
    run_import_cases({
        {"rate 50: rows of 882 samples, files at 50hz", sn_file(tone + wait50 + wait50 + end_cmd, {{0x24, 50}}),
         {{"s_ton00.50hz", rows2}}},
        {"rate 0 with 50 Hz waits", sn_file(tone + wait50 + wait50 + end_cmd, {{0x24, 0}}),
         {{"s_ton00.50hz", rows2}}, {"Rate field is 0 - taking 50 Hz from the most common wait (882 samples)\n"}},
        {"rate 30 with waits of two sixtieths", sn_file(tone + wait_n(1470) + end_cmd, {{0x24, 30}}),
         {{"s_ton00.60hz", rows2}}, {"Rate field is 30 - taking 60 Hz from the most common wait (1470 samples)\n"}},
        {"the loop point is noted, the song imported once", looping.file(),
         {{"s_ton00.60hz", channel_text({{0x100, 254}, {0x100, 202}})}, {"s_loop.60hz", "1\n"}},
         {"Loop point at row 1 - the song is imported once through\n"}},
        {"other chips are named once; their writes, data blocks and stereo are skipped",
         sn_file(tone + byte_string({0x52, 0x28, 0x00, 0x52, 0x28, 0x01, 0x67, 0x66, 0x00}) + le32(4) + "abcd" + "\x4F\xFF" + wait60 + end_cmd,
                 {{0x10, 3579545}, {0x2C, 7670454}}),
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}},
         {"Warning: YM2413 in the header - not imported\nWarning: YM2612 in the header - not imported\n",
          "4 writes skipped\n"}},
        {.name = "header bytes at or past the start of data read as 0: an SN-only file of 1.51 with data at 0x40",
         .vgm = data_at_0x40.file(),
         .channels = {{"s_ton00.60hz", channel_text({{0x100, 254}})}},
         .out_lacks = {"AY-3-8910"}},
        {"a VGZ", gzip_member(sn_file(tone + wait60 + end_cmd), FNAME), {{"s_ton00.60hz", channel_text({{0x100, 254}})}}},
        {"a VGZ unwraps whole past 1 MB: the writes after a long data block are replayed",
         gzip_member(sn_file(tone + byte_string({0x67, 0x66, 0x00}) + le32(1500000) + std::string(1500000, '\0') +
                             sn_volume(0, 2) + wait60 + end_cmd)),
         {{"s_ton00.60hz", channel_text({{0x100, 160}})}}},
    });
}

TEST(vgmread, damaged_input)
{
    const std::string tone = sn_tone(0, 0x100) + sn_volume(0, 0);
    // This file is 0x48 bytes long: the 0x40 header, six bytes of tone and volume, a wait and the
    // end command. The offsets in the messages expected below follow from that layout.
    const std::string good = sn_file(tone + wait60 + end_cmd);
    std::string eof_past = good;
    // The end-of-file offset is the 32-bit field at byte 4, right after the tag; it is overwritten
    // in place so that the rest of the file stays valid.
    eof_past.replace(4, 4, le32(0x1000));
    std::string eof_zero = good;
    eof_zero.replace(4, 4, le32(0));
    // No end command either: the commands stop at the tag that follows them.
    vgm_fixture eof_zero_tag{.fields = {{0x0C, SN_CLOCK}, {0x04, 0}, {0x14, 0x40 + 7 - 0x14}}, .commands = tone + wait60,
                             .tail = "Gd3 " + le32(0x100) + le32(0)};
    // The data offset counts from its own field, so 0x34 + 0x1000 gives the 0x1034 of the message.
    vgm_fixture data_past{.fields = {{0x0C, SN_CLOCK}, {0x34, 0x1000}}, .commands = tone + wait60 + end_cmd};
    std::string bad_deflate = gzip_member(good);
    // The deflate data starts after the ten fixed bytes of the gzip header. A first byte of 0xFF
    // selects block type 3, which deflate reserves, so unpacking has to fail at once.
    bad_deflate.replace(10, 8, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    // Damage that still leaves readable commands gives a warning and keeps the rows so far; a file
    // with nothing usable, or with a command of unknown length, ends with 255 and no files. The
    // block size 0x80000004 counts as 4 once bit 31 is masked off. In the case with newer commands
    // a wrong length would make an operand be taken for a command, and the second row would not
    // come out as expected.
    run_import_cases({
        {"an end-of-file offset past the end: imported up to the data's end", eof_past,
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}}, {"Warning: EOF in header past end of file! Truncating.\n"}},
        {"an end-of-file offset of 0: read to the end of the data", eof_zero,
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}}, {"Warning: EOF offset in header is 0 - reading to the end of the data.\n"}},
        {"a file cut inside a command: the rows before it are kept",
         sn_file(tone + wait60 + sn_volume(0, 2) + wait60 + "\x61\x10").substr(0, 0x40 + tone.size() + 6),
         {{"s_ton00.60hz", channel_text({{0x100, 254}, {0x100, 160}})}},
         {"Warning: command 0x61 at offset 0x004A runs past the end of the data - stopping there.\n"}},
        {"a data block for the second chip (size bit 31) is skipped by its size",
         sn_file(tone + byte_string({0x67, 0x66, 0x00}) + le32(0x80000004) + "abcd" + sn_volume(0, 2) + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x100, 160}})}}},
        {"an end-of-file offset of 0, no end command: read up to the tag", eof_zero_tag.file(),
         {{"s_ton00.60hz", channel_text({{0x100, 254}})}}, {"Warning: EOF offset in header is 0"}},
        {"a data offset past the end", data_past.file(), {},
         {"Data offset 0x1034 lies at or past the end of the data (0x48) - nothing to import.\n"}, 255},
        {"a header cut short", good.substr(0, 20), {}, {"nothing to import"}, 255},
        {"not VGM at all", "Vg", {}, {"\rToo short for GZIP header\n\rFailed to find VGM tag.\n"}, 255},
        {"a VGZ that does not inflate", bad_deflate, {}, {"\rDecompression failed.\n\rFailed to find VGM tag.\n"}, 255},
        {"a command byte the format does not have: nothing written",
         sn_file(tone + wait60 + byte_string({0x20, 0x00}) + wait60 + end_cmd), {},
         {"\rUnsupported command byte 0x20 at offset 0x0047\nWill not be able to process file.\n"}, 255},
        {"commands of newer chips are skipped by the length of their range",
         sn_file(tone + wait60 + byte_string({0x31, 0x00, 0x3F, 0xFF, 0x40, 1, 2, 0xA5, 1, 2, 0xBD, 1, 2, 0xC8, 1, 2, 3, 0xE1,
                                              1, 2, 3, 4}) + wait60 + end_cmd),
         {{"s_ton00.60hz", channel_text({{0x100, 254}, {0x100, 254}})}}},
        {"no SN and no AY", vgm_fixture{.fields = {{0x2C, 7670454}}, .commands = wait60 + end_cmd}.file(), {},
         {"No SN76489 or AY-3-8910 in the header - nothing to import.\n"}, 255},
    });
}

TEST(vgmread, fixed_noise_rates_at_another_clock)
{
    const std::string white = "\x50\xE4" + sn_volume(3, 0);
    // Row 0: white noise at the middle rate, tone 3 silent. Row 1: the noise silent, tone 3 playing.
    // Row 2: a new periodic noise at the lowest rate while tone 3 plays.
    const std::string mixed = "\x50\xE5" + sn_volume(3, 0) + wait60 + sn_volume(3, 15) + sn_tone(2, 0x100) +
                              sn_volume(2, 0) + wait60 + "\x50\xE2" + sn_volume(3, 0) + wait60 + end_cmd;
    // Tones 1 and 2 never sound here but are written all the same, as a noise in the song follows
    // tone 3 and tone 3 has to stay third.
    const std::string silent = channel_text({{1, 0}, {1, 0}, {1, 0}});
    // At 4 MHz the middle rate, 32, becomes 32 * 0.894886 = 28.6, so 29 on the silent tone 3. In
    // row 2 tone 3 is playing 229 and cannot be borrowed: the noise keeps 64 and sounds 1 -
    // 0.894886 = 10.5% lower, which the warning reports. At half the clock the factor is 2, so 16
    // becomes 32 through tone 3, or stays 16 and sounds 100% higher. 3546893 Hz is off by a ratio
    // of 1.009, within the quarter-tone of 1.029, and nothing moves.
    run_import_cases({
        {"4 MHz: a noise follows tone 3 where tone 3 is free through it; the others keep their rate, counted",
         sn_file(mixed, {{0x0C, 4000000}}),
         {{"s_ton00.60hz", silent},
          {"s_ton01.60hz", silent},
          {"s_ton02.60hz", channel_text({{29, 0}, {229, 254}, {229, 254}})},
          {"s_noi03.60hz", channel_text({{T | R3 | 29, 254}, {R3 | 229, 0}, {T | P | 64, 254}})}},
         {"1 noise rows at a fixed rate follow tone 3 to keep their rate\n",
          "Warning: 1 noise rows at a fixed rate sound 10.5% lower than in the file - tone 3 plays with them\n"}},
        {"half the usual clock: the rate one step up, or a warning that it sounds higher",
         sn_file(white + wait60 + sn_tone(2, 0x100) + sn_volume(2, 0) + "\x50\xE4" + wait60 + end_cmd, {{0x0C, 1789772}}),
         {{"s_ton00.60hz", channel_text({{1, 0}, {1, 0}})},
          {"s_ton01.60hz", channel_text({{1, 0}, {1, 0}})},
          {"s_ton02.60hz", channel_text({{32, 0}, {0x200, 254}})},
          {"s_noi03.60hz", channel_text({{T | R3 | 32, 254}, {T | 16, 254}})}},
         {"Warning: 1 noise rows at a fixed rate sound 100.0% higher than in the file - tone 3 plays with them\n"}},
        {"a clock within a quarter-tone of the usual one keeps fixed rates as they are",
         sn_file(white + wait60 + end_cmd, {{0x0C, 3546893}}), {{"s_noi00.60hz", channel_text({{T | 16, 254}})}},
         {}, 0, {}, {"f.vgm", "s"}, -1, {"fixed rate"}},
    });
}

TEST(vgmread, earlier_imports_are_kept_as_backups)
{
    // Twenty ticks make each channel file longer than the 100 bytes that one case below allows, so
    // the write fails partway, with error 27 (file too large). Two tones are needed for the case
    // where the first new file is already in place when the second is refused.
    const std::string song = sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + sn_tone(1, 0x200) + sn_volume(1, 0) +
                                     std::string(20, '\x62') + end_cmd);
    std::vector<std::pair<int, int>> t0(20, {0x100, 254}), t1(20, {0x200, 254});
    // The new song has no noise channel, but an old noise file of the same prefix and rate is
    // still moved to a backup, so a failed import has to bring back both files and not just the
    // one it would replace.
    const std::map<std::string, std::string> edited = {{"s_ton00.60hz", "edited"}, {"s_noi00.60hz", "edited noise"}};
    // An existing backup is not overwritten: the rename stops with code 17 (file exists) and the
    // song is put back. With "rename=4", renames 1 and 2 move the two edited files away, the third
    // puts s_ton00 in place and the fourth, for s_ton01, is refused with code 13. Undoing this
    // means removing the new s_ton00 before its old version can return.
    run_import_cases({
        {"the old channel files of the song at that rate go to their backup names; others stay", song,
         {{"s_ton00.60hz", channel_text(t0)},
          {"s_ton01.60hz", channel_text(t1)},
          {"s_ton00.60hz.vgmread.old", "edited"},
          {"s_ton05.60hz.vgmread.old", "old"},
          {"s_noi07.60hz.vgmread.old", "old"},
          {"s_ton00.50hz", "old"},
          {"other_ton00.60hz", "old"}},
         {"3 old channel files kept under their backup names\n"},
         0,
         {{"s_ton00.60hz", "edited"}, {"s_ton05.60hz", "old"}, {"s_noi07.60hz", "old"}, {"s_ton00.50hz", "old"},
          {"other_ton00.60hz", "old"}}},
        {"a backup name taken by an earlier run: stops at the rename and puts the song back", song,
         {{"s_ton00.60hz", "edited again"}, {"s_noi00.60hz", "edited noise"}, {"s_ton00.60hz.vgmread.old", "edited"}},
         {"Error renaming 's_ton00.60hz' to 's_ton00.60hz.vgmread.old', code 17\n"},
         255,
         {{"s_ton00.60hz", "edited again"}, {"s_noi00.60hz", "edited noise"}, {"s_ton00.60hz.vgmread.old", "edited"}}},
        {"a command byte the format does not have: the edited files stay",
         sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + wait60 + byte_string({0x20, 0x00}) + end_cmd),
         {edited.begin(), edited.end()}, {"Will not be able to process file.\n"}, 255, edited},
        {"an output name that cannot be written", song, {}, {"Failed to open output file 'nodir/s_ton00.60hz', err 2\n"},
         255, {}, {"f.vgm", "nodir/s"}},
        {"a write that fails: the edited files stay and nothing half-written is left", song, {edited.begin(), edited.end()},
         {"Failed to write output file 's_ton00.60hz', err 27\n"}, 255, edited, {"f.vgm", "s"}, 100},
        {"a new file refused its place after the backups: the new files go, the old come back", song,
         {edited.begin(), edited.end()}, {"Error renaming 's_ton01.60hz.tmp0' to 's_ton01.60hz', code 13\n"},
         255, edited, {"f.vgm", "s"}, -1, {"Failed to restore"}, "rename=4"},
    });
}

TEST(vgmread, a_song_longer_than_a_channel_holds_stops_at_the_cap)
{
    std::string waits;
    // 4900 waits of 65535 samples are 321121500 samples, or 436900 rows of 735, which passes the
    // cap of 432000 rows (two hours at 60 Hz). Fewer than 4846 of these waits would end the song
    // before the cap.
    for (int i = 0; i < 4900; i++)
        waits += wait_n(0xFFFF);
    temp_dir dir;
    dir.write("f.vgm", sn_file(sn_tone(0, 0x100) + sn_volume(0, 0) + waits + end_cmd));
    const run_result r = run_tool("vgmread", {"f.vgm", "s"}, dir.path());
    // Reaching the cap is not a failure: the exit code stays 0 and the rows up to it are written.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Song reaches 432000 rows - stopping there, keeping what was read.\n"), std::string::npos) << r.out;
    const auto rows = dir.read("s_ton00.60hz");
    // Has to be an ASSERT, as the next line dereferences the optional and must not run when the
    // file is missing.
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(std::count(rows->begin(), rows->end(), '\n'), 432000);
}

TEST(vgmread, writes_the_loop_row_beside_the_song)
{
    // Three rows; the loop offset points at the command of row `row`.
    const std::string note = sn_tone(0, 0x100) + sn_volume(0, 0);
    auto looping = [&](int row) {
        vgm_fixture f{.fields = {{0x0C, SN_CLOCK}}, .commands = note + wait60 + sn_volume(0, 1) + wait60 + sn_volume(0, 2) + wait60 + end_cmd};
        // Offsets into the commands where each row begins: the six bytes of the note and a wait
        // make 7, then each volume write and wait add 3, giving 10 and 13. The last is the end
        // command, where no row follows, so a loop there gives no loop file.
        const std::uint32_t at[] = {0, static_cast<std::uint32_t>(note.size() + 1), static_cast<std::uint32_t>(note.size() + 4),
                                    static_cast<std::uint32_t>(note.size() + 7)};
        // Even a loop to the first command gives a field other than 0, namely 0x40 - 0x1C = 0x24,
        // so row 0 can be told apart from a song without a loop.
        f.fields[0x1C] = 0x40 + at[row] - 0x1C;
        return f.file();
    };
    const std::string rows3 = channel_text({{0x100, 254}, {0x100, 202}, {0x100, 160}});
    // Loop files are moved to a backup and put back like channels but stay out of both counts,
    // hence "1 channels written" next to a loop file and "0 old channel files" when one was kept.
    // With "close=2" the import ends with 255: the earlier loop file still holds 7, and the new
    // channel file is not left behind, so a song and a loop row of different imports do not end up
    // side by side.
    run_import_cases({
        {"the loop row in its own file", looping(1), {{"s_ton00.60hz", rows3}, {"s_loop.60hz", "1\n"}},
         {"Loop point at row 1 - the song is imported once through\n", "Writing: s_loop.60hz\n",
          "1 channels written\n"}},
        {"a loop from the first row", looping(0), {{"s_ton00.60hz", rows3}, {"s_loop.60hz", "0\n"}}},
        {"a loop offset at the end of the data gives no loop file", looping(3), {{"s_ton00.60hz", rows3}}},
        {.name = "an earlier loop file is kept as a backup, also when the new song does not loop",
         .vgm = sn_file(note + wait60 + end_cmd),
         .channels = {{"s_ton00.60hz", channel_text({{0x100, 254}})}, {"s_loop.60hz.vgmread.old", "7\n"}},
         .out_has = {"0 old channel files kept under their backup names\n"}, .before = {{"s_loop.60hz", "7\n"}}},
        {.name = "a failed write leaves the earlier loop file in place", .vgm = looping(1),
         .channels = {{"s_loop.60hz", "7\n"}}, .exit_code = 255, .before = {{"s_loop.60hz", "7\n"}},
         .fault = "close=2"},
    });
}
