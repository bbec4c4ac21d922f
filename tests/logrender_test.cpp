// Show that logrender takes its options, finds and loads a song from a file prefix, channel files,
// a PSG file or a song of an SBF bank, assigns the slots to its roles with the documented warnings
// and failures, and writes a VGM log whose header and per-row bytes are exact for SN and AY.
#include "sbf_build.h"
#include "support/cli.h"
#include "support/sbf_forms.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Joins the expected logs and console text from small pieces and runs logrender against them.
// Channel text, PSG lines and sbf_build_bank supply the input files; sn_tone, ay_tone, ay_noise
// and row_end supply the data of a row, and vgm wraps that data in its header and end command.
// Messages are joined in the order they must appear, from the banner through the reading lines and
// warnings to the closing text. Every test hands its list of cases to run_all, which passes them
// to run_cli_case one by one.
const std::string banner = "Tamblo VGM Test Output - v20220919\n";
const std::string usage =
    "logrender [-ay|-sn] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.vgm>\n"
    " -ay - write as AY data (else will be SN)\n"
    " -sn - write as SN data (default)\n"
    " -sbfsong x - import SBF song 'x' instead of song 0\n"
    " <file prefix> - PSG file prefix (usually the name of the original VGM).\n"
    " <track1> etc - instead of a prefix, you may explicitly list the files to play\n"
    " <outputfile.vgm> - VGM output to write\n"
    "Prefix will search for 60hz, 50hz, 30hz, and 25hz in that order.\n"
    "Non-prefix can be a list of track files, or a single PSG file.\n";
// Both lines belong to a successful run that writes out.vgm, so cases with another output name or
// a failing write spell out the first line themselves.
const std::string writing = "Going to write VGM file 'out.vgm'\n** DONE **\n";
const std::string tone3_warning = "Warning: tone channel 3 is not index 3 - may affect user defined noise\n";

// The warning for a song whose rows are not sixtieths of a second.
std::string rate_warning(int hz, int speed, const std::string &name)
{
    // The caller works out the speed as 60 divided by the song's rate. At 50 Hz a row should last
    // 1/50 s but is written as 1/60 s, which gives 120 percent; 30 Hz gives 200 and 25 Hz gives
    // 240.
    return "* Warning: the song is at " + std::to_string(hz) + " Hz but every row is written as 1/60 s, so it plays at " +
           std::to_string(speed) + "% speed; 'retime " + name + " 60' brings it to 60 Hz\n";
}

// The limits are the largest values the SN registers take, ten bits of tone period and three bits
// of noise control. The message is expected after the reading lines and before the writing starts,
// and it does not stop the log from being written.
std::string ay_file_warning(const std::string &name)
{
    return "* Warning: '" + name + "' holds a tone period above 1023 or a noise above 7, which no SN file has: "
           "it looks like an AY file, as target8910 writes them, which logrender plays with -ay\n";
}

// Takes ints so that register bytes such as 0xF0 can be listed without a narrowing error where
// char is signed. It also keeps zero bytes, at which a string built from a plain literal would
// end.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// Overwrites four bytes in place, lowest byte first, so the string must already reach at + 4 and
// its length does not change. The value 735, which is 0x2DF, is stored as DF 02 00 00.
void put32(std::string &s, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// A whole VGM file as the log format fixes it: the 256-byte header, the data, the end command.
// SN logs state the TI's noise: feedback 0x0003 on a 15-bit shift register.
std::string vgm(bool ay, int rows, const std::string &data)
{
    // Starts with 256 zero bytes, so each field not set below is expected to be zero. That
    // includes the loop fields at 0x1C and 0x20, which a song without a loop must leave alone.
    std::string h(256, '\0');
    h.replace(0, 4, "Vgm ");
    // The end-of-file offset counts from its own field at 0x04, hence the minus 4; the 1 is the
    // end command. A log without rows is 257 bytes long and stores 253 here.
    put32(h, 0x04, static_cast<uint32_t>(256 + data.size() + 1 - 4));
    put32(h, 0x08, 0x170);
    // Exactly one of the two chip clocks is set, this one for SN or the one at 0x74 for AY. A zero
    // clock tells a player that the chip is not used.
    put32(h, 0x0C, ay ? 0 : 3579540);
    // The length is counted in samples at 44100 per second, and 44100 / 60 gives 735 for each row.
    // Two rows make 1470.
    put32(h, 0x18, static_cast<uint32_t>(rows) * 735);
    put32(h, 0x24, 60);
    h[0x28] = ay ? 0 : 3;
    // Set for both chips, unlike the feedback at 0x28, which is zero in an AY log.
    h[0x2A] = 15;
    // The data offset also counts from its own field: 0x34 + 0xCC is 0x100, the first byte after
    // the header.
    put32(h, 0x34, 0xCC);
    put32(h, 0x74, ay ? 1789772 : 0);
    return h + data + "\x66";
}

// SN writes of tone channel j: period low nibble, period bits 4-11, attenuation.
std::string sn_tone(int j, int w, int att)
{
    // Each 0x50 command sends one byte to the chip. For channel 1, period 0x123 and attenuation 1
    // the chip bytes are A3, 12 and B1. The period is cut to twelve bits, so 0x12345 gives nibble
    // 5 and then 0x34. The attenuation is not masked and must stay within 0 to 15, or it would
    // spill into the channel bits.
    return bytes({0x50, 0x80 | (j << 5) | (w & 0x0F), 0x50, (w >> 4) & 0xFF, 0x50, 0x90 | (j << 5) | att});
}

// AY writes of tone channel j: fine and coarse period, volume.
std::string ay_tone(int j, int w, int vol)
{
    // Each 0xA0 command carries a register number and its value. Channel 1 with period 0xABC
    // writes BC to register 2, 0A to register 3 and the volume to register 9. Volume counts up to
    // 15 as the loudest, the reverse of the SN attenuation, where 0 is loudest.
    return bytes({0xA0, 2 * j, w & 0xFF, 0xA0, 2 * j + 1, (w >> 8) & 0x0F, 0xA0, 8 + j, vol});
}

std::string ay_noise(int period, int mixer)
{
    // Register 6 takes the noise period and register 7 the mixer, in which a set bit switches
    // something off: bits 0 to 2 the tones, bits 3 to 5 the noise on each channel. So 0x38 plays
    // three tones without noise, and 0x30 lets the noise through on the first channel.
    return bytes({0xA0, 6, period, 0xA0, 7, mixer});
}

// The command that waits 735 samples, which is 1/60 s. It ends a row whatever rate the song has,
// and that is why rate_warning exists. Keeping it in a string of its own also stops the hex escape
// from swallowing digits that follow it.
const std::string row_end = "\x62";

// One row per volume, all on one tone word.
std::string tone_rows(int tone, std::initializer_list<int> volumes)
{
    std::vector<std::pair<int, int>> rows;
    for (int v : volumes)
        rows.emplace_back(tone, v);
    return channel_text(rows);
}

// A bank of one song given as plain streams, with an SN and an AY reading of tone index 0.
std::string bank(const std::map<int, std::vector<uint8_t>> &streams, bool ay = false)
{
    sbf_song_streams s;
    // Only the streams a case names are filled; the others stay empty. A key must be a valid
    // stream index, since it is used as a subscript without a check.
    for (const auto &[k, data] : streams)
        s[static_cast<size_t>(k)] = data;
    // The bank gets a tone table of one entry, so a tone stream can only refer to index 0. That
    // index means period 0xABC in an AY bank and 0x1FE in an SN bank, the values the expected logs
    // contain.
    const sbf_tone_entry tone = ay ? sbf_tone_entry_ay(0xABC) : sbf_tone_entry_sn(0x1FE);
    const std::vector<uint8_t> b = sbf_build_bank({s}, {tone}, {}).value();
    return std::string(b.begin(), b.end());
}

void run_all(const std::vector<cli_case> &cases)
{
    for (const cli_case &c : cases)
        run_cli_case("logrender", c);
}

}  // namespace

// Checks how the command line is taken apart before any song is played. A call with too few
// arguments and an unknown option end with 255, while a known option used wrongly ends with 1.
TEST(logrender, usage_and_options)
{
    const std::string one = "a_ton00.60hz";
    const std::string rows = tone_rows(0x100, {0x80});
    // The last two arguments are set aside as input and output before options are read. So
    // "-sbfsong out.vgm" tries to open a file named "-sbfsong" and fails with code 2, no such
    // file. With "-sbfsong 1 out.vgm" the option is recognised but its number is one of those two,
    // which gives the message about insufficient arguments. Naming one chip twice is accepted;
    // naming both is refused.
    run_all({
        {.name = "no arguments", .exit_code = 255, .out = banner + usage},
        {.name = "one argument", .args = {"out.vgm"}, .exit_code = 255, .out = banner + usage},
        {.name = "unknown option", .args = {"-x", one, "out.vgm"}, .files = {{one, rows}},
         .exit_code = 255, .out = banner + "\rUnknown command '-x'\n", .after = {{"out.vgm", std::nullopt}}},
        {.name = "options are case-sensitive", .args = {"-AY", one, "out.vgm"}, .files = {{one, rows}},
         .exit_code = 255, .out = banner + "\rUnknown command '-AY'\n"},
        {.name = "both chips", .args = {"-sn", "-ay", one, "out.vgm"}, .files = {{one, rows}},
         .exit_code = 1, .out = banner + "\rInvalid to specify both AY and SN restrictions\n"},
        {.name = "repeated chip option", .args = {"-ay", "-ay", one, "out.vgm"}, .files = {{one, rows}},
         .out_has = {"** DONE **\n"}},
        {.name = "song number not numeric", .args = {"-sbfsong", "x1", one, "out.vgm"},
         .files = {{one, rows}}, .exit_code = 1, .out = banner + "\rArgument for -sbfsong must be numeric\n"},
        {.name = "song number leaves no input", .args = {"-sbfsong", "1", "out.vgm"}, .exit_code = 1,
         .out = banner + "\rInsufficient arguments for -sbfsong\n"},
        {.name = "song number announced", .args = {"-sbfsong", "3", one, "out.vgm"}, .files = {{one, rows}},
         .out = banner + "Importing SBF song 3 (if SBF is loaded)\n" + "Reading TONE channel 0 from " + one +
                "... read 1 lines\n" + writing},
        {.name = "the last two arguments are never options", .args = {"-sbfsong", "out.vgm"},
         .exit_code = 1, .out = banner + "Failed to open '-sbfsong', code 2\n"},
    });
}

// Covers how an input is recognised: as a prefix, a PSG file or a single channel file. The exact
// reading lines show which files were picked and in what order.
TEST(logrender, input_kinds)
{
    const std::string row = tone_rows(0x100, {0x80});
    // Four pairs of value and volume, three tones and then the noise. One such line gives one row
    // to each of four slots.
    const std::string psg = "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x00004,0x3\n";
    // Exactly as long as the part of a name that is used, so an argument with "_more" behind it
    // must still open this file.
    const std::string long_name(127, 'a');
    // In the prefix cases a file with the bare name "t" has to exist, and having no channel data
    // in it is what starts the search. The first rate with a channel 00 wins and files of other
    // rates are ignored: with t_ton00.30hz and t_noi00.60hz present, only the noise is loaded. The
    // line count warning compares a channel with the one loaded just before it, so lengths 1, 2,
    // 1, 1 warn twice and not a third time.
    run_all({
        {.name = "prefix: 50hz when there is no 60hz", .args = {"t", "out.vgm"},
         .files = {{"t", "a VGM file\n"}, {"t_ton00.50hz", row}, {"t_ton00.30hz", row}},
         .out = banner + "Working with prefix 't'... Found extension 50hz\n"
                         "Reading TONE channel 0 from t_ton00.50hz... read 1 lines\n" +
                rate_warning(50, 120, "t_ton00.50hz") + writing},
        {.name = "prefix: a noise channel 00 fixes the rate too", .args = {"t", "out.vgm"},
         .files = {{"t", ""}, {"t_ton00.30hz", row}, {"t_noi00.25hz", row}, {"t_noi00.60hz", row}},
         .out = banner + "Working with prefix 't'... Found extension 60hz\n"
                         "Reading NOISE channel 0 from t_noi00.60hz... read 1 lines\n" + writing},
        {.name = "prefix: 30hz before 25hz", .args = {"t", "out.vgm"},
         .files = {{"t", ""}, {"t_noi00.25hz", row}, {"t_noi00.30hz", row}},
         .out_has = {"Found extension 30hz\nReading NOISE channel 0 from t_noi00.30hz... read 1 lines\n" +
                     rate_warning(30, 200, "t_noi00.30hz") + "Going"}},
        {.name = "prefix: 25hz last; numbers with gaps; 99 not tried; later inputs not looked at",
         .args = {"t", "missing", "out.vgm"},
         .files = {{"t", ""}, {"t_ton00.25hz", row}, {"t_ton02.25hz", row}, {"t_ton99.25hz", row},
                   {"t_noi05.25hz", row}},
         .out = banner + "Working with prefix 't'... Found extension 25hz\n"
                         "Reading TONE channel 0 from t_ton00.25hz... read 1 lines\n"
                         "Reading TONE channel 2 from t_ton02.25hz... read 1 lines\n"
                         "Reading NOISE channel 5 from t_noi05.25hz... read 1 lines\n" +
                rate_warning(25, 240, "t_ton00.25hz") + writing},
        {.name = "a PSG file fills four slots", .args = {"a.psg", "out.vgm"}, .files = {{"a.psg", psg + psg}},
         .out = banner + "Reading TONE channel 0 from a.psg... read 2 lines\n"
                         "Reading TONE channel 1 from a.psg... read 2 lines\n"
                         "Reading TONE channel 2 from a.psg... read 2 lines\n"
                         "Reading NOISE channel 3 from a.psg... read 2 lines\n" + writing},
        {.name = "channel files in any order; the noise by its name; shorter loads warn",
         .args = {"x_noi00.60hz", "x_ton01.60hz", "b", "c", "out.vgm"},
         .files = {{"x_noi00.60hz", row}, {"x_ton01.60hz", row + row}, {"b", row}, {"c", row}},
         .out = banner + "Reading NOISE channel 0 from x_noi00.60hz... read 1 lines\n"
                         "Reading TONE channel 1 from x_ton01.60hz... read 2 lines\n"
                         "* Warning: line count changed from 1 to 2...\n"
                         "Reading TONE channel 2 from b... read 1 lines\n"
                         "* Warning: line count changed from 2 to 1...\n"
                         "Reading TONE channel 3 from c... read 1 lines\n" + tone3_warning + writing},
        {.name = "a channel file's rate is taken from its name; the first other than 60 Hz is warned about",
         .args = {"s_ton00.60hz", "s_ton01.50hz", "s_noi00.30hz", "out.vgm"},
         .files = {{"s_ton00.60hz", row}, {"s_ton01.50hz", row}, {"s_noi00.30hz", row}},
         .out = banner + "Reading TONE channel 0 from s_ton00.60hz... read 1 lines\n"
                         "Reading TONE channel 1 from s_ton01.50hz... read 1 lines\n"
                         "Reading NOISE channel 2 from s_noi00.30hz... read 1 lines\n" +
                rate_warning(50, 120, "s_ton01.50hz") + writing},
        {.name = "a name that only looks like a rate is no rate", .args = {"s_ton01.50", "out.vgm"},
         .files = {{"s_ton01.50", row}}, .out_lacks = {"Warning"}},
        {.name = "only the first 127 characters of a name are used", .args = {long_name + "_more", "out.vgm"},
         .files = {{long_name, row}},
         .out = banner + "Reading TONE channel 0 from " + long_name + "... read 1 lines\n" + writing},
    });
}

// Slots are handed out in loading order and given their roles only after all inputs are read. That
// is why the failures here come after complete reading lines.
TEST(logrender, channel_assignment)
{
    const std::string row = tone_rows(0x100, {0x80});
    const std::string psg = "0x00100,0x0,0x00200,0x1,0x00300,0x2,0x00004,0x3\n";
    // Loading the noise first moves the tones to slots 1, 2 and 3. The third tone is then outside
    // slot 2, which matters on the SN because its noise can follow the pitch of the third tone.
    const std::map<std::string, std::string> noise_first = {
        {"n_noi00.60hz", row}, {"a", row}, {"b", row}, {"c", row}};
    // A song with only two tones has no third one to misplace, so its noise in slot 2 gives no
    // warning. Two PSG files fill slots 0 to 7 with six tones and two noises; both are read to the
    // end, then the tone limit is reported and no log is left behind.
    run_all({
        {.name = "third tone outside slot 2 warns in SN mode", .args = {"n_noi00.60hz", "a", "b", "c", "out.vgm"},
         .files = noise_first, .out_has = {tone3_warning, "** DONE **\n"}},
        {.name = "and not in AY mode", .args = {"-ay", "n_noi00.60hz", "a", "b", "c", "out.vgm"},
         .files = noise_first, .out_lacks = {tone3_warning}},
        {.name = "two tones and a noise from a prefix: no warning", .args = {"t", "out.vgm"},
         .files = {{"t", ""}, {"t_ton00.60hz", row}, {"t_ton01.60hz", row}, {"t_noi00.60hz", row}},
         .out_has = {"** DONE **\n"}, .out_lacks = {"Warning"}},
        {.name = "two PSG files: a fourth tone", .args = {"a.psg", "b.psg", "out.vgm"},
         .files = {{"a.psg", psg}, {"b.psg", psg}}, .exit_code = 1,
         .out_has = {"Reading NOISE channel 7 from b.psg... read 1 lines\nToo many tone channels (maximum = 3)\n"},
         .after = {{"out.vgm", std::nullopt}}},
        {.name = "two noise channels", .args = {"a_noi00.60hz", "b_noi00.60hz", "out.vgm"},
         .files = {{"a_noi00.60hz", row}, {"b_noi00.60hz", row}}, .exit_code = 1,
         .out_has = {"read 1 lines\nToo many noise channels (maximum = 1)\n"}, .out_lacks = {"Going to write"}},
    });
}

// Compares whole SN logs. Input volumes are 8-bit levels where 254 is loud and 0 silent, and the
// log must hold the matching 4-bit attenuation.
TEST(logrender, sn_log_bytes)
{
    // Gives all tone channels the same two periods, so the channels differ only in the channel
    // bits and the volume. Period 0x123 becomes the bytes 83 12 on channel 0, and 0x0FE becomes 8E
    // 0F.
    auto two_rows = [](int a, int b) { return channel_text({{0x123, a}, {0x0FE, b}}); };
    // Volume 228 lies midway between the levels 254 and 202 and takes the louder one, attenuation
    // 0. Volume 4 gives 14, because 15 is kept for 0. Only the low eight bits count, so 0x105 acts
    // as 5 and -3 as 253. In a noise value 0x10000 is the trigger and 0x20000 selects periodic
    // noise: 0x30040 writes E2, 0x10040 writes E6, and 0x20040 writes just the volume because it
    // is not triggered. Periods 0x10, 0x20 and 0x40 select rates 0, 1 and 2, and 0x123 selects 3.
    run_all({
        {.name = "a song of no rows", .args = {"t", "out.vgm"}, .files = {{"t", ""}, {"t_ton00.60hz", ""}},
         .out = banner + "Working with prefix 't'... Found extension 60hz\n"
                         "Reading TONE channel 0 from t_ton00.60hz... read 0 lines\n" + writing,
         .after = {{"out.vgm", vgm(false, 0, "")}}},
        {.name = "three tones and a noise triggered on row 0 only",
         .args = {"a", "b", "c", "d_noi00.60hz", "out.vgm"},
         .files = {{"a", two_rows(254, 0)}, {"b", two_rows(202, 10)}, {"c", two_rows(16, 12)},
                   {"d_noi00.60hz", channel_text({{0x10010, 254}, {0x20040, 100}})}},
         .after = {{"out.vgm", vgm(false, 2,
                                   bytes({0x50, 0x83, 0x50, 0x12, 0x50, 0x90, 0x50, 0xA3, 0x50, 0x12, 0x50, 0xB1,
                                          0x50, 0xC3, 0x50, 0x12, 0x50, 0xDC, 0x50, 0xE4, 0x50, 0xF0, 0x62,
                                          0x50, 0x8E, 0x50, 0x0F, 0x50, 0x9F, 0x50, 0xAE, 0x50, 0x0F, 0x50, 0xBE,
                                          0x50, 0xCE, 0x50, 0x0F, 0x50, 0xDD, 0x50, 0xF4, 0x62}))}}},
        {.name = "volume levels: nearest entry, lower on a tie, 15 only for 0; channel files keep 8 bits",
         .args = {"a", "out.vgm"}, .files = {{"a", tone_rows(0x100, {228, 5, 4, 0, 255, 203, 0x105, -3})}},
         .after = {{"out.vgm", vgm(false, 8,
                                   sn_tone(0, 0x100, 0) + row_end + sn_tone(0, 0x100, 14) + row_end +
                                       sn_tone(0, 0x100, 14) + row_end + sn_tone(0, 0x100, 15) + row_end +
                                       sn_tone(0, 0x100, 0) + row_end + sn_tone(0, 0x100, 1) + row_end +
                                       sn_tone(0, 0x100, 14) + row_end + sn_tone(0, 0x100, 0) + row_end)}}},
        {.name = "noise control only on triggered rows", .args = {"n_noi00.60hz", "out.vgm"},
         .files = {{"n_noi00.60hz",
                    channel_text({{0x30040, 254}, {0x10040, 254}, {0x10123, 254}, {0x20040, 254}, {0x10020, 254}})}},
         .after = {{"out.vgm", vgm(false, 5,
                                   bytes({0x50, 0xE2, 0x50, 0xF0, 0x62, 0x50, 0xE6, 0x50, 0xF0, 0x62,
                                          0x50, 0xE7, 0x50, 0xF0, 0x62, 0x50, 0xF0, 0x62,
                                          0x50, 0xE5, 0x50, 0xF0, 0x62}))}}},
        {.name = "periods are not clipped; two tone channels write two", .args = {"a", "b", "out.vgm"},
         .files = {{"a", channel_text({{0x3FF, 254}, {0xABC, 254}})},
                   {"b", channel_text({{0x12345, 254}, {0x7, 0}})}},
         .after = {{"out.vgm", vgm(false, 2,
                                   sn_tone(0, 0x3FF, 0) + sn_tone(1, 0x12345, 0) + row_end +
                                       sn_tone(0, 0xABC, 0) + sn_tone(1, 0x7, 15) + row_end)}}},
    });
}

// Compares whole AY logs, above all the mixer value in register 7. It comes from the noise volume
// of a PSG line, or from matching levels when the channels are separate files.
TEST(logrender, ay_log_bytes)
{
    // AY PSG lines: noise on channel 1, channel 3 alone with its tone off, no noise, channel 2.
    const std::string psg = "0x00ABC,0xF,0x00123,0x8,0x00001,0x0,0x0001F,0xC\n"
                            "0x00ABC,0xF,0x00123,0x8,0x00050,0x9,0x0001F,0x7\n"
                            "0x00ABC,0xF,0x00123,0x8,0x00050,0x9,0x0000A,0xE\n"
                            "0x00ABC,0xF,0x00123,0x8,0x00050,0x9,0x0002A,0xA\n";
    // In a PSG line the noise volume is a mask, and shifted left by two it is the mixer value: 0xC
    // gives 0x30, 0x7 gives 0x1C, 0xE gives 0x38 and 0xA gives 0x28. In the second row the third
    // tone is switched off, so its period is written as 1 although the file holds 0x50, while its
    // volume 9 stays to carry the noise. The noise period keeps five bits, so 0x2A becomes 0x0A.
    // Without a noise channel register 6 is not written at all.
    run_all({
        {.name = "noise routed through the mixer to the channel that carries it", .args = {"-ay", "a.psg", "out.vgm"},
         .files = {{"a.psg", psg}}, .out_lacks = {"Warning"},
         .after = {{"out.vgm", vgm(true, 4,
                                   ay_tone(0, 0xABC, 15) + ay_tone(1, 0x123, 8) + ay_tone(2, 1, 0) +
                                       ay_noise(0x1F, 0x30) + row_end +
                                       ay_tone(0, 0xABC, 15) + ay_tone(1, 0x123, 8) + ay_tone(2, 1, 9) +
                                       ay_noise(0x1F, 0x1C) + row_end +
                                       ay_tone(0, 0xABC, 15) + ay_tone(1, 0x123, 8) + ay_tone(2, 0x50, 9) +
                                       ay_noise(0x0A, 0x38) + row_end +
                                       ay_tone(0, 0xABC, 15) + ay_tone(1, 0x123, 8) + ay_tone(2, 0x50, 9) +
                                       ay_noise(0x0A, 0x28) + row_end)}}},
        {.name = "without a noise channel every noise stays off", .args = {"-ay", "a", "out.vgm"},
         .files = {{"a", tone_rows(0x234, {254, 0})}},
         .after = {{"out.vgm", vgm(true, 2,
                                   ay_tone(0, 0x234, 15) + bytes({0xA0, 7, 0x38}) + row_end +
                                       ay_tone(0, 0x234, 0) + bytes({0xA0, 7, 0x38}) + row_end)}}},
        {.name = "a noise at no tone channel's level is not heard", .args = {"-ay", "a", "n_noi00.60hz", "out.vgm"},
         .files = {{"a", tone_rows(0x234, {254})}, {"n_noi00.60hz", tone_rows(0x30005, {100})}},
         .after = {{"out.vgm", vgm(true, 1, ay_tone(0, 0x234, 15) + ay_noise(0x05, 0x38) + row_end)}}},
    });
}

// An AY file given to the SN output is written as it stands, with a warning naming -ay.
TEST(logrender, ay_file_to_sn_output)
{
    // A first row at the upper limits, 0x3FF for a tone and 7 for the noise beneath its trigger
    // bit, which must not warn by itself. Each case adds a second row, so the check has to look
    // beyond the first one.
    const std::string sn_line = "0x003FF,0x0,0x00001,0xF,0x00001,0xF,0x10007,0x0\n";
    const std::string reading = "Reading TONE channel 0 from a.psg... read 2 lines\n"
                                "Reading TONE channel 1 from a.psg... read 2 lines\n"
                                "Reading TONE channel 2 from a.psg... read 2 lines\n"
                                "Reading NOISE channel 3 from a.psg... read 2 lines\n";
    // Period 0x400 is the first value above the limit and still goes into the log as C0 40, and
    // noise 8 is the first above 7. The decimal line shows that values need not be hexadecimal. In
    // 0xF03FF and 0xF0007 the bits above the lower sixteen are flags and are left out of the
    // comparison, so 0x3FF and 7 remain and nothing is printed.
    run_all({
        {.name = "a tone period above 1023", .args = {"a.psg", "out.vgm"},
         .files = {{"a.psg", sn_line + "0x003FF,0x0,0x00001,0xF,0x00400,0xF,0x10007,0x0\n"}},
         .out = banner + reading + ay_file_warning("a.psg") + writing,
         .after = {{"out.vgm", vgm(false, 2,
                                   sn_tone(0, 0x3FF, 0) + sn_tone(1, 1, 15) + sn_tone(2, 1, 15) +
                                       bytes({0x50, 0xE7, 0x50, 0xF0}) + row_end + sn_tone(0, 0x3FF, 0) +
                                       sn_tone(1, 1, 15) + sn_tone(2, 0x400, 15) + bytes({0x50, 0xE7, 0x50, 0xF0}) +
                                       row_end)}}},
        {.name = "a noise above 7", .args = {"a.psg", "out.vgm"},
         .files = {{"a.psg", sn_line + "1023,0,1,15,1,15,8,0\n"}},
         .out = banner + reading + ay_file_warning("a.psg") + writing},
        {.name = "the flag bits and every SN value are no sign of an AY file", .args = {"a.psg", "out.vgm"},
         .files = {{"a.psg", sn_line + "0xF03FF,0x0,0x00001,0xF,0x00001,0xF,0xF0007,0x0\n"}},
         .out = banner + reading + writing},
        {.name = "with -ay it is the file's chip", .args = {"-ay", "a.psg", "out.vgm"},
         .files = {{"a.psg", sn_line + "0x00ABC,0x0,0x00001,0xF,0x00001,0xF,0x0001F,0xE\n"}},
         .out = banner + reading + writing},
    });
}

// Covers banks for both chips, both ways of counting back-references, and the ways a bank can be
// turned down. The form helpers supply the same song twice, so both readings have to end with 41
// lines.
TEST(logrender, sbf_banks)
{
    // The upper half of a volume byte is the level that reaches the log: 0x00 gives attenuation 0
    // here, and 0xF0 gives volume 15 in the AY bank below. Both songs come out as two rows, the
    // second one silent.
    const std::string sn_bank = bank({{SBF_TIME, {0x80}}, {SBF_TONE1, {0}}, {SBF_VOLUME1, {0x00}}});
    const std::string ay_bank = bank({{SBF_TIME, {0x90}}, {SBF_TONE1, {0}}, {SBF_NOISE, {0x11}},
                                      {SBF_VOLUME1, {0xF0}}, {SBF_NOISE_VOLUME, {0xC0}}},
                                     true);
    const std::string absolute_bank = tamblo_test::sbf_forms_bank(SBF_REF_ABSOLUTE);
    const std::string relative_bank = tamblo_test::sbf_forms_bank(SBF_REF_RELATIVE);
    // A copy, because the intact bank is still used by the other cases.
    std::string damaged = sn_bank;
    // The first two bytes of a bank give the position of the song's record, high byte first. The
    // casts to uint8_t are needed where char is signed, since a byte of 0x80 or more would
    // otherwise turn negative and spoil the sum.
    const int record = (static_cast<uint8_t>(damaged[0]) << 8) | static_cast<uint8_t>(damaged[1]);
    // The record holds a two-byte address for each stream. With 0xFF as its high byte the address
    // of the time stream becomes at least 0xFF00, far past the end of this small bank. The
    // expected message is worked out from the low byte that stays in place.
    damaged[static_cast<size_t>(record + 2 * SBF_TIME)] = static_cast<char>(0xFF);

    // A channel file that starts "0x00" and is 12352 bytes long: its first four bytes read as
    // a song table above the tone table, at a place that would pass for a bank.
    std::string text;
    // Each line is 16 bytes long, so 772 of them make up the 12352 bytes.
    for (int i = 0; i < 772; ++i)
        text += "0x00000100,0x10\n";
    // What the three unused channels of the SN bank must write in each row: period 1 at
    // attenuation 15 for the tones, and FF, attenuation 15 on the noise channel. No noise control
    // byte is expected, as nothing triggers it.
    const std::string silent_rest = sn_tone(1, 1, 15) + sn_tone(2, 1, 15) + bytes({0x50, 0xFF});
    // A bank needs an explicit chip even though SN is the default for other inputs. Songs are
    // numbered from 0, so song 1 of a single-song bank is invalid, and the name is then tried as a
    // prefix. The address 65528 is what -8 looks like as an unsigned 16-bit number, a backward
    // distance taken for a position. The expected hint follows the address error when the other
    // reading fits the bank, and the run still fails without leaving a log.
    run_all({
        {.name = "a bank needs a chip", .args = {"b.sbf", "out.vgm"}, .files = {{"b.sbf", sn_bank}},
         .exit_code = 1,
         .out = banner + "SBF import b.sbf...\nSBF files must specify -ay or -sn to be imported!\n",
         .after = {{"out.vgm", std::nullopt}}},
        {.name = "an SN bank", .args = {"-sn", "b.sbf", "out.vgm"}, .files = {{"b.sbf", sn_bank}},
         .out = banner + "SBF import b.sbf...\nRead 2 lines\n" + writing,
         .after = {{"out.vgm", vgm(false, 2,
                                   sn_tone(0, 0x1FE, 0) + silent_rest + row_end +
                                       sn_tone(0, 0x1FE, 15) + silent_rest + row_end)}}},
        {.name = "an AY bank: volumes count up, the mixer nibble routes the noise", .args = {"-ay", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", ay_bank}},
         .out = banner + "SBF import b.sbf...\nRead 2 lines\n" + writing,
         .after = {{"out.vgm", vgm(true, 2,
                                   ay_tone(0, 0xABC, 15) + ay_tone(1, 1, 0) + ay_tone(2, 1, 0) +
                                       ay_noise(0x11, 0x30) + row_end +
                                       ay_tone(0, 0xABC, 0) + ay_tone(1, 1, 0) + ay_tone(2, 1, 0) +
                                       ay_noise(0x11, 0x38) + row_end)}}},
        {.name = "an invalid song number falls back to the prefix", .args = {"-sbfsong", "1", "-sn", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", sn_bank}, {"b.sbf_ton00.60hz", tone_rows(0x100, {1})}},
         .out = banner + "Importing SBF song 1 (if SBF is loaded)\nSBF import b.sbf...\n"
                         "Invalid song 1 - SBF contains only 1 song(s).\n"
                         "Working with prefix 'b.sbf'... Found extension 60hz\n"
                         "Reading TONE channel 0 from b.sbf_ton00.60hz... read 1 lines\n" + writing},
        {.name = "a damaged bank stops before anything is written, and fails", .args = {"-sn", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", damaged}}, .exit_code = 1,
         .out = banner + "SBF import b.sbf...\n* bad SBF unpack address of " +
                std::to_string(0xFF00 | static_cast<uint8_t>(damaged[static_cast<size_t>(record + 2 * SBF_TIME + 1)])) +
                " (max " + std::to_string(damaged.size()) + ")\n",
         .after = {{"out.vgm", std::nullopt}}},
        {.name = "back-references read as positions", .args = {"-sn", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", absolute_bank}}, .out = banner + "SBF import b.sbf...\nRead 41 lines\n" + writing},
        {.name = "-relative reads them as distances", .args = {"-sn", "-relative", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", relative_bank}}, .out = banner + "SBF import b.sbf...\nRead 41 lines\n" + writing},
        {.name = "a relative bank read as positions names -relative", .args = {"-sn", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", relative_bank}}, .exit_code = 1,
         .out = banner + "SBF import b.sbf...\n* bad SBF unpack address of 65528 (max 74)\n"
                         "* The bank reads whole with back-references counted from their field, as bankpack "
                         "writes them by default: add -relative\n",
         .after = {{"out.vgm", std::nullopt}}},
        {.name = "an absolute bank read with -relative says to leave it out", .args = {"-relative", "-sn", "b.sbf", "out.vgm"},
         .files = {{"b.sbf", absolute_bank}}, .exit_code = 1,
         .out = banner + "SBF import b.sbf...\n* bad SBF unpack address of 90 (max 74)\n"
                         "* The bank reads whole with back-references as bank positions, as bankpack -absolute "
                         "writes them: leave out -relative\n",
         .after = {{"out.vgm", std::nullopt}}},
        {.name = "text starting 0x00 is not a bank", .args = {"-sn", "f", "out.vgm"}, .files = {{"f", text}},
         .out = banner + "Reading TONE channel 0 from f... read 772 lines\n" + writing},
    });
}

// Each case must end with exit code 1 and a message that fits the stage reached: opening, parsing,
// filling the table or writing. Codes 2, 21 and 27 are the Linux error numbers for a missing file,
// a folder and a file that grew too large.
TEST(logrender, failures)
{
    const std::string row = tone_rows(0x100, {0x80});
    std::map<std::string, std::string> full_prefix = {{"t", ""}, {"t_noi00.60hz", row}, {"t_noi01.60hz", row}};
    // Tones 00 to 98 are all the numbers a prefix search tries. These 99 and the first noise fill
    // the table of 100 slots, so the second noise is the one refused.
    for (int n = 0; n < 99; ++n) {
        char name[32];
        // The number needs its leading zero, since the channel names have two digits.
        std::snprintf(name, sizeof name, "t_ton%02d.60hz", n);
        full_prefix[name] = row;
    }
    // 97 tone slots taken: the four slots of a song no longer fit.
    std::map<std::string, std::string> nearly_full = {{"b.sbf", bank({{SBF_VOLUME1, {0x00}}})}};
    std::vector<std::string> nearly_full_args = {"-sn"};
    for (int n = 0; n < 97; ++n) {
        nearly_full["c" + std::to_string(n)] = row;
        nearly_full_args.push_back("c" + std::to_string(n));
    }
    // The bank has to come after the 97 channel files, so that the table is nearly full when it is
    // reached, and the output name goes last.
    nearly_full_args.insert(nearly_full_args.end(), {"b.sbf", "out.vgm"});
    // A log longer than the output buffer, so that the write itself fails.
    std::string long_song;
    // 700 rows of seven bytes with the header and the end command make 5157 bytes, well past the
    // size limit of 1000 in the case that uses them.
    for (int i = 0; i < 700; ++i)
        long_song += row;
    // The two write failures differ in when they show. The one-row log is 264 bytes long, small
    // enough to wait in the output buffer, so its limit of 200 is first met when the file is
    // closed. A comma decides between the input kinds: text without one is a parse error once a
    // channel is loaded, while a trailing comma makes the line a PSG line whose second channel is
    // missing. Its first channel is read before that shows.
    run_all({
        {.name = "input does not open", .args = {"nothing", "out.vgm"}, .exit_code = 1,
         .out = banner + "Failed to open 'nothing', code 2\n", .after = {{"out.vgm", std::nullopt}}},
        {.name = "a folder is not an input", .args = {".", "out.vgm"}, .exit_code = 1,
         .out = banner + "Failed to open '.', code 21\n"},
        {.name = "prefix without channel 00", .args = {"t", "out.vgm"},
         .files = {{"t", ""}, {"t_ton01.60hz", row}}, .exit_code = 1,
         .out = banner + "Working with prefix 't'... \nCan't find the song. Channel 00 must exist as ton or noi!\n"},
        {.name = "text without a comma after a loaded channel", .args = {"a", "t", "out.vgm"},
         .files = {{"a", row}, {"t", "text\n"}}, .exit_code = 1,
         .out = banner + "Reading TONE channel 0 from a... read 1 lines\n"
                         "Failed to parse file at first line of file 't'.\n"},
        {.name = "a trailing comma makes a PSG file", .args = {"a", "out.vgm"},
         .files = {{"a", "0x00000100,0x80,\n"}}, .exit_code = 1,
         .out = banner + "Reading TONE channel 0 from a... read 1 lines\n"
                         "Reading TONE channel 1 from a... Error parsing line 1\n"},
        {.name = "a 101st slot is refused", .args = {"t", "out.vgm"}, .files = full_prefix, .exit_code = 1,
         .out_has = {"Reading NOISE channel 1 from t_noi01.60hz... Too many channels (maximum = 100)\n"},
         .out_lacks = {"Going to write"}},
        {.name = "a song that does not fit in the table is refused", .args = nearly_full_args,
         .files = nearly_full, .exit_code = 1,
         .out_has = {"Reading TONE channel 96 from c96... read 1 lines\nSBF import b.sbf...\n"
                     "Too many channels (maximum = 100)\n"},
         .out_lacks = {"Read ", "Going to write"}, .after = {{"out.vgm", std::nullopt}}},
        {.name = "output does not open", .args = {"a", "no/out.vgm"}, .files = {{"a", row}}, .exit_code = 1,
         .out = banner + "Reading TONE channel 0 from a... read 1 lines\n"
                         "Going to write VGM file 'no/out.vgm'\nCan't open output file 'no/out.vgm'\n"},
        {.name = "a failed write is not success", .args = {"a", "out.vgm"}, .files = {{"a", row}},
         .exit_code = 1,
         .out = banner + "Reading TONE channel 0 from a... read 1 lines\n"
                         "Going to write VGM file 'out.vgm'\nFailed to write output file 'out.vgm', err 27\n",
         .file_size_limit = 200},
        {.name = "a write that fails before the close", .args = {"a", "out.vgm"},
         .files = {{"a", long_song}},
         .exit_code = 1,
         .out = banner + "Reading TONE channel 0 from a... read 700 lines\n"
                         "Going to write VGM file 'out.vgm'\nFailed to write output file 'out.vgm', err 27\n",
         .file_size_limit = 1000},
    });
}

// Checks the two loop fields of the header and where the loop row is looked up: in t_loop.60hz for
// a song set, and in s.psg.loop for a PSG file.
TEST(logrender, writes_the_loop_of_a_looping_song)
{
    // Three rows of one tone channel: seven bytes a row, row 1 at 0x107.
    const std::string song = tone_rows(0x100, {254, 202, 160});
    const std::string data = sn_tone(0, 0x100, 0) + row_end + sn_tone(0, 0x100, 1) + row_end + sn_tone(0, 0x100, 2) + row_end;
    std::string looped = vgm(false, 3, data);
    // The loop offset counts from its own field at 0x1C, so the stored value is 0xEB. Row 1 starts
    // at 0x107 because the header takes 256 bytes and row 0 takes seven.
    put32(looped, 0x1C, 0x107 - 0x1C);
    // The length of the looped part in samples: rows 1 and 2 repeat, which makes 1470. Both fields
    // are patched in place, so the end-of-file offset written by vgm stays right.
    put32(looped, 0x20, 2 * 735);
    const std::string psg = "0x100,0x0,0x1,0xF,0x1,0xF,0x1,0xF\n0x100,0x1,0x1,0xF,0x1,0xF,0x1,0xF\n";
    // Rows count from 0, so in a song of three rows the loop row 3 is already past the end. The
    // log is then written with both loop fields at zero, and the run still succeeds. Naming
    // t_ton00.60hz directly must give the same bytes as the prefix t, which shows that the loop
    // file is found from a channel's name too.
    run_all({
        {.name = "a song set found from its prefix", .args = {"t", "out.vgm"},
         .files = {{"t", "x\n"}, {"t_ton00.60hz", song}, {"t_loop.60hz", "1\n"}}, .out_has = {"Loop from row 1\n"},
         .after = {{"out.vgm", looped}}},
        {.name = "a song set's channel files named one by one", .args = {"t_ton00.60hz", "out.vgm"},
         .files = {{"t_ton00.60hz", song}, {"t_loop.60hz", "1\n"}}, .after = {{"out.vgm", looped}}},
        {.name = "a PSG file, its loop file beside it", .args = {"s.psg", "out.vgm"},
         .files = {{"s.psg", psg}, {"s.psg.loop", "1\n"}}, .out_has = {"Loop from row 1\n"}},
        {.name = "a loop row past the end writes no loop", .args = {"t_ton00.60hz", "out.vgm"},
         .files = {{"t_ton00.60hz", song}, {"t_loop.60hz", "3\n"}},
         .out_has = {"Loop row 3 lies past the end (3 rows) - the song no longer loops\n"},
         .after = {{"out.vgm", vgm(false, 3, data)}}},
    });
}
