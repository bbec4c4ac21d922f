// Show that cueread replays a TI sound list's chip writes into 60 Hz channel files: latch and data
// bytes with the latched register kept between blocks, noise controls with the trigger on the first
// row only, 50 Hz stretching, numbering shared by tone and noise channels with offsets and skipped
// channels (or kept as the chip's with -keep), tone 3 written for a noise that follows it, count
// warnings, lists without an end frame or ending in a link, several lists in one file, an earlier
// import kept under backup names and put back after a failure, and failures that stop before any
// file is touched. Also that a song written by cuebuild reads back with the periods and
// attenuations the SN pass gave it, and a game's effect with the same rows and length.
#include "common/chan/psg_file.h"
#include "common/sn/sn_map.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::operator+;
using tamblo_test::byte_string;
using tamblo_test::row_list;
using tamblo_test::rows_repeat;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// The expected outputs that are spelled out in full start with this text, whether the run succeeds
// or fails, so a change to the tool's greeting shows up in many cases at once.
const std::string banner = "Import TI PlayList - v20210911\n";
// Expected after the banner when there are no arguments, with exit code 255.
const std::string usage =
    "cueread [-50] [-q] [-d] [-o <n>] [-add <n>] <filename>\n"
    " -50 - input data is 50hz instead of 60hz\n"
    " -q - quieter verbose data\n"
    " -o <n> - output only channel <n> (1-5)\n"
    " -add <n> - add 'n' to the output channel number (use for multiple chips, otherwise starts at zero)\n"
    " <filename> - VGM file to read.\n";

// Flag or'ed into the period value of a noise row. It marks the row where the noise is started, so
// a held noise has it once and the rows after it carry the bare rate.
constexpr int T = NOISE_TRIGGER;
// Set for periodic noise and absent for white noise; on the chip the sense is the other way round,
// as bit 2 of the control byte is set for white.
constexpr int P = NOISE_PERIODIC;
// Set when the noise is clocked by tone 3. The low bits of the row then hold tone 3's period, as
// in R3 | 0x1AB, in place of a fixed rate of 16, 32 or 64.
constexpr int R3 = NOISE_TONE3_RATE;

// The lines of reading a file of n bytes.
std::string reading(const std::string &name, int n)
{
    // n is the number of bytes taken in, not the size on disk: for a file of more than a megabyte
    // the expected line says 1048576.
    return "\rReading " + name + " - " + std::to_string(n) + " bytes\n";
}

// Indexed by the chip's channel number, 1 to 3 for the tones and 4 for the noise; slot 0 is a
// filler that keeps the index equal to the number in the message.
const std::string skip_no_data[5] = {"", "Skipping channel 1 - no data\n", "Skipping channel 2 - no data\n",
                                     "Skipping channel 3 - no data\n", "Skipping channel 4 - no data\n"};

// Runs a table of cases against cueread. A case names just the fields it cares about and the rest
// keep their defaults. An exit code of 255 in the tables is the tool's -1, since an exit status
// keeps eight bits.
void run_all(const std::vector<cli_case> &cases)
{
    for (const cli_case &c : cases)
        run_cli_case("cueread", c);
}

// The smallest useful list: a count of 3, three chip bytes and a duration. 0x8E latches tone 1
// with the low four bits 0xE, 0x0F adds the upper six bits, giving period 0x0FE, and 0x90 sets
// attenuation 0, which is volume 254. Duration 0 ends the list but still lasts one tick, hence the
// single row 0x000000FE,0xFE.
const std::string one_note = byte_string({3, 0x8E, 0x0F, 0x90, 0});

}  // namespace

TEST(cueread, options)
{
    const std::map<std::string, std::string> in = {{"a.bin", one_note}};
    run_all({
        {.name = "no arguments", .exit_code = 255, .out = banner + usage},
        {.name = "unknown option", .args = {"-x", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "\rUnknown command '-x'\n", .after = {{"a.bin_ton00.60hz", std::nullopt}}},
        {.name = "-add without a value before the file", .args = {"-add", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "Not enough arguments for -add parameter.\n"},
        {.name = "-o without a value before the file", .args = {"-o", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "Not enough arguments for -o parameter.\n"},
        {.name = "-from without a value", .args = {"-from", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "Not enough arguments for -from parameter.\n"},
        {.name = "-from needs a number", .args = {"-from", "x", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "\rStart offset for -from must be a number: 'x'\n"},
        {.name = "-o 0", .args = {"-o", "0", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "output channel must be 1-3 (tone), or 4 (noise) (5-8 for second chip)\n"},
        {.name = "-o 9", .args = {"-o", "9", "a.bin"}, .files = in, .exit_code = 255,
         .out = banner + "output channel must be 1-3 (tone), or 4 (noise) (5-8 for second chip)\n"},
        {.name = "-o names the channel", .args = {"-o", "4", "a.bin"}, .files = in,
         .out_has = {banner + "Output ONLY channel 4: Noise\n"}},
        {.name = "-add is announced", .args = {"-add", "2", "a.bin"}, .files = in,
         .out_has = {banner + "Output channel index offset is now 2\n"},
         .after = {{"a.bin_ton02.60hz", "0x000000FE,0xFE\n"}}},
        {.name = "the last argument is always the file", .args = {"-q"}, .exit_code = 255,
         .out = banner + "\rfailed to open file '-q'\n"},
        {.name = "the first other argument is the file", .args = {"a.bin", "b.bin"}, .files = in,
         .after = {{"a.bin_ton00.60hz", "0x000000FE,0xFE\n"}}},
        {.name = "quiet: progress messages become a spinner", .args = {"-q", "a.bin"}, .files = in,
         .out = banner + "\r|\r/\r-\r\\\r|\r/\r-"},
    });
}

// How chip bytes become rows. A byte with the top bit set selects a register and gives its low
// four bits; a byte without it gives the upper six bits of the register selected last. In the
// second case 0x8E alone makes period 0x00E, and 0x0F in the next block still reaches tone 1 and
// makes 0x0FE. A noise control such as 0xE4 is white with rate code 0, period 16; 0xE3 is periodic
// and follows tone 3.
TEST(cueread, replay)
{
    // With -50 five ticks become six rows, and the doubled tick is the first of each five. So 1
    // tick gives 2 rows, 2 give 3, 4 give 5, and 8 give 10 because ticks 1 and 6 are doubled. The
    // tick of the closing block counts too: 7 + 1 ticks make nine loud rows and one silent. A
    // doubled trigger would start the noise twice, so the copy goes without it.
    run_all({
        {.name = "one block: one tone for one row", .args = {"a.bin"}, .files = {{"a.bin", one_note}},
         .out = banner + reading("a.bin", 5) + "-Writing channel 1 as a.bin_ton00.60hz...\n" + skip_no_data[2] +
                skip_no_data[3] + skip_no_data[4] + "done cueread.\n",
         .after = {{"a.bin", one_note}, {"a.bin_ton00.60hz", "0x000000FE,0xFE\n"}}, .only_files = true},
        {.name = "the latched register is kept from block to block", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({1, 0x8E, 1, 2, 0x0F, 0x90, 0})}},
         .after = {{"a.bin_ton00.60hz", channel_text({{0x0E, 0}, {0xFE, 254}})}}},
        {.name = "white noise at rate 0: the trigger on the first row only", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({2, 0xE4, 0xF0, 3, 1, 0xFF, 0})}},
         .after = {{"a.bin_noi00.60hz",
                    channel_text(row_list{{T | 16, 254}} + rows_repeat(16, 254, 2) + row_list{{16, 0}})}}},
        {.name = "periodic noise following silent tone 3: tone 3 is written with its period", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({4, 0xCB, 0x1A, 0xE3, 0xF0, 2, 1, 0xFF, 0})}},
         .out_has = {skip_no_data[2] + "-Writing channel 3 as a.bin_ton00.60hz...\n"
                                       "-Writing channel 4 as a.bin_noi01.60hz...\n"},
         .after = {{"a.bin", byte_string({4, 0xCB, 0x1A, 0xE3, 0xF0, 2, 1, 0xFF, 0})},
                   {"a.bin_ton00.60hz", channel_text(rows_repeat(0x1AB, 0, 3))},
                   {"a.bin_noi01.60hz",
                    channel_text({{T | P | R3 | 0x1AB, 254}, {P | R3 | 0x1AB, 254}, {P | R3 | 0x1AB, 0}})}},
         .only_files = true},
        {.name = "a noise following tone 3 that never sounds brings no tone 3", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({5, 0x80, 0x10, 0x90, 0xCB, 0x1A, 1, 2, 0xE7, 0xFF, 0})}},
         .after = {{"a.bin_ton00.60hz", channel_text({{0x100, 254}, {0x100, 254}})}, {"a.bin_ton01.60hz", std::nullopt}}},
        {.name = "a noise at a fixed rate brings no tone 3", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({4, 0xCB, 0x1A, 0xE5, 0xF0, 1, 1, 0xFF, 0})}},
         .out_has = {skip_no_data[3] + "-Writing channel 4 as a.bin_noi00.60hz...\n"}},
        {.name = "-50: 4 ticks give 5 rows", .args = {"-50", "a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 3, 1, 0x9F, 0})}},
         .after = {{"a.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 4) + row_list{{0x100, 0}})}}},
        {.name = "-50: 8 ticks give 10 rows", .args = {"-50", "a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 7, 1, 0x9F, 0})}},
         .after = {{"a.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 9) + row_list{{0x100, 0}})}}},
        {.name = "-50: the second row of a doubled tick has no trigger", .args = {"-50", "a.bin"},
         .files = {{"a.bin", byte_string({2, 0xE4, 0xF0, 1, 1, 0xFF, 0})}},
         .after = {{"a.bin_noi00.60hz", channel_text({{T | 16, 254}, {16, 254}, {16, 0}})}}},
        {.name = "the suffix stays .60hz with -50", .args = {"-50", "a.bin"}, .files = {{"a.bin", one_note}},
         .after = {{"a.bin_ton00.60hz", "0x000000FE,0xFE\n0x000000FE,0xFE\n"}}},
    });
}

// What ends a list and what is made up for missing bytes. A block takes count + 2 bytes, so after
// a count of 3 at offset 0 the next block is at offset 5. A count of 0 is a link followed by a
// two-byte address, high byte first, and adds no row, while a duration of 0 adds one. A duration
// cut off reads as 0 and so ends the list without a warning; a file that stops between blocks does
// give the warning.
TEST(cueread, counts_and_ends)
{
    // Stands for the result of an earlier import. Its period and volume match none of the rows
    // expected here, so an overwritten file cannot pass for an untouched one.
    const std::string old = channel_text({{0x123, 1}});
    run_all({
        {.name = "a count of 12 is unlikely but used", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({12, 0x80, 0x10, 0x90}) + std::string(9, '\x90') + byte_string({0})}},
         .out_has = {"Warning: unlikely count value of 12 at offset 0\n"},
         .after = {{"a.bin_ton00.60hz", channel_text({{0x100, 254}})}}},
        {.name = "a count above 31 stops before any file is touched", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({1, 0x90, 1, 32, 0x90, 0})}, {"a.bin_ton00.60hz", old}}, .exit_code = 255,
         .out = banner + reading("a.bin", 6) + "Fatal: unreasonable count value of 32 at offset 3\n",
         .after = {{"a.bin_ton00.60hz", old}}},
        {.name = "a list without an end frame keeps its rows", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 2})}},
         .out_has = {"5 bytes\nWarning: did not get end frame\n"},
         .after = {{"a.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 2))}}},
        {.name = "a missing duration makes the last block", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({1, 0x90, 1, 2, 0x80, 0x10})}},
         .out_lacks = {"end frame"},
         .after = {{"a.bin_ton00.60hz", channel_text({{1, 254}, {0x100, 254}})}}},
        {.name = "missing bytes of a block cut short are sent as 0", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({1, 0x90, 1, 3, 0x80, 0x10})}},
         .out_has = {"Skipping channel 1 - no data\n"},
         .out_lacks = {"end frame"},
         .after = {{"a.bin_ton00.60hz", std::nullopt}}},
        {.name = "a link ends the import without a tick", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 2, 0, 0xA0, 0x10, 0x55})}},
         .out_has = {"List continues at address >A010 (offset 5): import stops here\n"},
         .out_lacks = {"end frame"},
         .after = {{"a.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 2))}}},
        {.name = "a link whose address is cut off", .args = {"a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 2, 0, 0xA0})}},
         .out_has = {"List continues at address >A000 (offset 5): import stops here\n"},
         .after = {{"a.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 2))}}},
        {.name = "-d lists the blocks and where the list ends", .args = {"-d", "a.bin"},
         .files = {{"a.bin", byte_string({3, 0x80, 0x10, 0x90, 2, 1, 0x9F, 0, 7, 7})}},
         .out_has = {"10 bytes\nBlock at offset 0: count 3, duration 2, bytes 80 10 90\n"
                     "Block at offset 5: count 1, duration 0, bytes 9F\nList ends at offset 8\n-Writing"}},
    });
}

// File numbers are given out in order to the channels that are written, with tones and noise
// drawing on one counter; -keep uses the chip's channel number less one instead, and -add shifts
// both. Without -add, earlier files of this input are moved away whatever their number, because a
// leftover ton05 or noi99 would mix with the new song. With -add they may belong to another chip,
// so just the names about to be written are moved.
TEST(cueread, numbering)
{
    // Tone 1 silent; tone 2, tone 3 and the noise sound.
    const std::string three =
        byte_string({8, 0xA0, 0x10, 0xB0, 0xC0, 0x20, 0xD0, 0xE4, 0xF0, 1, 4, 0x9F, 0xBF, 0xDF, 0xFF, 0});
    // 0xA0, 0x10 is tone 2 at period 0x100. The first block lasts one tick and the closing block
    // mutes the channels for one more, which makes two rows.
    const std::string t2 = channel_text({{0x100, 254}, {0x100, 0}});
    // 0xC0, 0x20 is tone 3 at period 0x200, with the same two rows.
    const std::string t3 = channel_text({{0x200, 254}, {0x200, 0}});
    // 0xE4 is white noise at period 16. The closing block changes just the attenuation, so the
    // silent row keeps the rate and has no trigger.
    const std::string n = channel_text({{T | 16, 254}, {16, 0}});
    const std::string old = channel_text({{0x123, 1}});
    // Must differ from old: if a rename replaced the backup that is already there, the two
    // contents would otherwise look the same.
    const std::string older = channel_text({{0x456, 2}});
    // In the refused backup case the noise file is moved before the tone file, so there is a
    // finished rename to undo when the second one fails with code 17 (EEXIST). The backup already
    // there must survive as well. For -o, channels 5 to 8 are 1 to 4 again, so 7 selects tone 3,
    // and the number in the file name comes from -add alone.
    run_all({
        {.name = "tone and noise share the numbers; an earlier import is kept under backup names", .args = {"a.bin"},
         .files = {{"a.bin", three}, {"a.bin_ton05.60hz", old}, {"a.bin_noi00.60hz", old}, {"a.bin_noi99.60hz", old}},
         .out_has = {skip_no_data[1] + "-Writing channel 2 as a.bin_ton00.60hz...\n"},
         .after = {{"a.bin", three}, {"a.bin_ton00.60hz", t2}, {"a.bin_ton01.60hz", t3}, {"a.bin_noi02.60hz", n},
                   {"a.bin_ton05.60hz.cueread.old", old}, {"a.bin_noi00.60hz.cueread.old", old},
                   {"a.bin_noi99.60hz.cueread.old", old}},
         .only_files = true},
        {.name = "a backup name already taken stops the import; what was renamed is put back", .args = {"a.bin"},
         .files = {{"a.bin", three}, {"a.bin_noi00.60hz", old}, {"a.bin_ton00.60hz", old},
                   {"a.bin_ton00.60hz.cueread.old", older}},
         .exit_code = 255,
         .out_has = {"Error renaming 'a.bin_ton00.60hz' to 'a.bin_ton00.60hz.cueread.old', code 17\n"},
         .out_lacks = {"Writing"},
         .after = {{"a.bin", three}, {"a.bin_noi00.60hz", old}, {"a.bin_ton00.60hz", old},
                   {"a.bin_ton00.60hz.cueread.old", older}},
         .only_files = true},
        {.name = "-add 4: numbers from 4; only a file written over is kept under its backup name",
         .args = {"-add", "4", "a.bin"},
         .files = {{"a.bin", three}, {"a.bin_ton00.60hz", old}, {"a.bin_ton05.60hz", old}},
         .after = {{"a.bin", three}, {"a.bin_ton00.60hz", old}, {"a.bin_ton04.60hz", t2}, {"a.bin_ton05.60hz", t3},
                   {"a.bin_noi06.60hz", n}, {"a.bin_ton05.60hz.cueread.old", old}},
         .only_files = true},
        {.name = "-keep: each channel under its own number, the silent tone 1 too", .args = {"-keep", "a.bin"},
         .files = {{"a.bin", three}},
         .out_has = {"-Writing channel 1 as a.bin_ton00.60hz...\n-Writing channel 2 as a.bin_ton01.60hz...\n"
                     "-Writing channel 3 as a.bin_ton02.60hz...\n-Writing channel 4 as a.bin_noi03.60hz...\n"},
         .after = {{"a.bin", three}, {"a.bin_ton00.60hz", channel_text(rows_repeat(1, 0, 2))}, {"a.bin_ton01.60hz", t2},
                   {"a.bin_ton02.60hz", t3}, {"a.bin_noi03.60hz", n}},
         .only_files = true},
        {.name = "-keep with -add 4 and -o 2", .args = {"-keep", "-add", "4", "-o", "2", "a.bin"},
         .files = {{"a.bin", three}},
         .out_has = {"Skipping channel 1 - output not requested\n-Writing channel 2 as a.bin_ton05.60hz...\n"},
         .after = {{"a.bin", three}, {"a.bin_ton05.60hz", t2}}, .only_files = true},
        {.name = "-o 3 writes only tone 3, numbered from the offset", .args = {"-o", "3", "a.bin"},
         .files = {{"a.bin", three}},
         .out_has = {"Output ONLY channel 3: Tone 3\n", "Skipping channel 2 - output not requested\n",
                     "Skipping channel 4 - output not requested\n"},
         .after = {{"a.bin", three}, {"a.bin_ton00.60hz", t3}}, .only_files = true},
        {.name = "-o 7 is tone 3 of the list taken as a second chip", .args = {"-o", "7", "-add", "4", "a.bin"},
         .files = {{"a.bin", three}},
         .out_has = {"Output ONLY channel 7: Tone 3\n"},
         .after = {{"a.bin", three}, {"a.bin_ton04.60hz", t3}}, .only_files = true},
    });
}

// A game's music file: a list that loops through a link in the middle of the file, two lists that
// end with duration 0, and bytes after the last. Each list imports from its offset under names of its own.
TEST(cueread, several_lists_in_one_file)
{
    // The first list takes 5 + 3 + 3 bytes, so the second starts at offset 11; that one takes 7 +
    // 6, which puts the third at 24. It ends at 32, and three stray bytes bring the file to 35.
    // The cases use these numbers, so adding or removing a byte here means changing the offsets
    // given to -from and the expected messages.
    const std::string bank = byte_string({3, 0x80, 0x10, 0x90, 5, 1, 0x92, 5, 0, 0xA0, 0x00,  // 0: loops
                                    5, 0xA0, 0x20, 0xB0, 0xE5, 0xF3, 3, 4, 0x9F, 0xBF, 0xDF, 0xFF, 0,  // 11
                                    3, 0xC8, 0x08, 0xD1, 2, 1, 0xDF, 0,  // 24
                                    0, 0, 0xFF});
    const std::map<std::string, std::string> in = {{"m.bin", bank}};
    // An attenuation step is 2 dB, so the low four bits 0, 1, 2 and 3 come back as volumes 254,
    // 202, 160 and 128. An offset given with -from goes into the output names in decimal, so 0x18
    // yields m.bin.24, and imports of different lists from one file do not overwrite each other.
    // Offset 35 in 35 bytes is refused because no byte is left to read there.
    run_all({
        {.name = "the first list, up to its link", .args = {"-d", "m.bin"}, .files = in,
         .out_has = {"Block at offset 8: link to >A000\n"
                     "List continues at address >A000 (offset 8): import stops here\nList ends at offset 11\n"},
         .after = {{"m.bin", bank},
                   {"m.bin_ton00.60hz", channel_text(rows_repeat(0x100, 254, 5) + rows_repeat(0x100, 160, 5))}},
         .only_files = true},
        {.name = "the second list", .args = {"-from", "11", "m.bin"}, .files = in,
         .after = {{"m.bin", bank},
                   {"m.bin.11_ton00.60hz", channel_text(rows_repeat(0x200, 254, 3) + row_list{{0x200, 0}})},
                   {"m.bin.11_noi01.60hz",
                    channel_text(row_list{{T | 32, 128}} + rows_repeat(32, 128, 2) + row_list{{32, 0}})}},
         .only_files = true},
        {.name = "the third list, its offset in hex", .args = {"-from", "0x18", "m.bin"}, .files = in,
         .out_lacks = {"Warning"},
         .after = {{"m.bin", bank},
                   {"m.bin.24_ton00.60hz", channel_text(rows_repeat(0x88, 202, 2) + row_list{{0x88, 0}})}},
         .only_files = true},
        {.name = "an offset past the data", .args = {"-from", "35", "m.bin"}, .files = in, .exit_code = 255,
         .out = banner + reading("m.bin", 35) + "\rstart offset 35 is past the end of the data (35 bytes)\n"},
    });
}

// Input that is refused, and the two limits: 432000 rows, which is two hours at 60 Hz, and one
// megabyte of data. Where an earlier import is present it must still be there afterwards, so the
// checks have to come before the renaming.
TEST(cueread, bad_input)
{
    // The earlier import that a refused input must leave in place under its own name.
    const std::string old = channel_text({{0x123, 1}});
    // 432000 rows exactly, of a tone that never sounds (so nothing is written), and one tick more.
    std::string fits;
    // 1694 blocks of 255 ticks make 431970 rows. Attenuation 0 alone does not make tone 1 sound,
    // as its period is never set, so the channel is skipped and no huge file is written.
    for (int i = 0; i < 1694; ++i)
        fits += byte_string({1, 0x90, 255});
    // Taken from the common start before fits gets its own ending below. 431970 + 31 is 432001, so
    // the limit is passed before the closing block is reached.
    const std::string too_long = fits + byte_string({1, 0x90, 31, 1, 0x9F, 0});
    // 431970 + 29 + 1 is 432000: the closing block's tick counts towards the limit.
    fits += byte_string({1, 0x90, 29, 1, 0x9F, 0});
    // Over a megabyte of 4-byte blocks: the end frame after the first megabyte is never read.
    std::string huge;
    // Each block is four bytes: count 2, two mutes of tone 1, duration 1. The megabyte therefore
    // holds exactly 262144 blocks and the cut falls between two of them, not inside one. That is
    // also 262144 ticks, below the row limit, so the size limit is what is tested.
    while (huge.size() < 1048576)
        huge += std::string(1, 2) + std::string(2, static_cast<char>(0x9F)) + std::string(1, 1);
    // The only end frame, placed just behind the limit: the warning about a missing end frame
    // shows that these bytes were not read.
    huge += byte_string({1, 0x9F, 0});
    run_all({
        {.name = "a name that does not open", .args = {"nothing"}, .exit_code = 255,
         .out = banner + "\rfailed to open file 'nothing'\n"},
        {.name = "a folder", .args = {"."}, .exit_code = 255, .out = banner + "\rfailed to open file '.'\n"},
        {.name = "an empty file removes nothing", .args = {"a.bin"},
         .files = {{"a.bin", ""}, {"a.bin_ton00.60hz", old}},
         .exit_code = 255, .out = banner + reading("a.bin", 0) + "\rno sound list in file 'a.bin': it is empty\n",
         .after = {{"a.bin_ton00.60hz", old}}},
        {.name = "432000 rows fit", .args = {"a.bin"}, .files = {{"a.bin", fits}}, .out_lacks = {"too many"}},
        {.name = "one row more stops before any file is touched", .args = {"a.bin"},
         .files = {{"a.bin", too_long}, {"a.bin_ton00.60hz", old}}, .exit_code = 255,
         .out = banner + reading("a.bin", static_cast<int>(too_long.size())) +
                "\rtoo many ticks (432000), can not process. Need a shorter song.\n",
         .after = {{"a.bin_ton00.60hz", old}}},
        {.name = "only the first megabyte is read", .args = {"a.bin"}, .files = {{"a.bin", huge}},
         .out_has = {reading("a.bin", 1048576) + "Warning: did not get end frame\n" + skip_no_data[1]}},
    });
}

// After a failure the folder must look as it did before: partly written output is gone and files
// moved to backup names are back. The system error numbers are part of the expected text: 27 is
// EFBIG, from the file size limit, and 13 is EACCES, from the refused rename.
TEST(cueread, write_failures)
{
    // Five rows of 16 characters make an 80-byte channel file, well over the 20-byte limit set in
    // the cases, so the write has to fail.
    const std::string list = byte_string({3, 0x80, 0x10, 0x90, 5, 0});
    // Two earlier files are needed so that the second rename can fail after the first has
    // succeeded. Each holds one row, 16 bytes, and so stays under the 20-byte limit itself.
    const std::map<std::string, std::string> earlier = {
        {"a.bin", list}, {"a.bin_ton00.60hz", channel_text({{0x123, 1}})}, {"a.bin_noi01.60hz", channel_text({{16, 9}})}};
    run_all({
        {.name = "a failed write ends with -1", .args = {"a.bin"}, .files = {{"a.bin", list}}, .exit_code = 255,
         .out_has = {"-Writing channel 1 as a.bin_ton00.60hz...\n"
                     "Failed to write output file 'a.bin_ton00.60hz', err 27\n"},
         .out_lacks = {"done cueread."}, .after = {{"a.bin", list}}, .only_files = true, .file_size_limit = 20},
        {.name = "a failed write puts the earlier import back", .args = {"a.bin"}, .files = earlier, .exit_code = 255,
         .out_has = {"Failed to write output file 'a.bin_ton00.60hz', err 27\n"},
         .after = {earlier.begin(), earlier.end()}, .only_files = true, .file_size_limit = 20},
        {.name = "a refused rename puts the earlier files renamed before it back", .args = {"a.bin"}, .files = earlier,
         .exit_code = 255, .out_has = {"Error renaming 'a.bin_ton00.60hz' to 'a.bin_ton00.60hz.cueread.old', code 13\n"},
         .after = {earlier.begin(), earlier.end()}, .only_files = true, .fault = "rename=2"},
    });

    // Here a folder occupies the output name, so the file cannot be opened for writing.
    tamblo_test::temp_dir dir;
    dir.write("a.bin", one_note);
    std::filesystem::create_directory(dir.path() / "a.bin_ton00.60hz");
    // Something inside keeps the folder from being removed as an empty one.
    dir.write("a.bin_ton00.60hz/keep", "x");
    const tamblo_test::run_result r = tamblo_test::run_tool("cueread", {"a.bin"}, dir.path());
    EXPECT_EQ(r.exit_code, 255);
    // Only the error line matters here, so the output is searched instead of compared whole.
    EXPECT_NE(r.out.find("\nfailed to open file 'a.bin_ton00.60hz'\n"), std::string::npos) << r.out;
}

namespace {

// Turns channel file text back into (period, volume) pairs, one per line, so the size of the
// result is the number of rows. The final line break adds no row, and empty text gives no rows.
std::vector<std::pair<int, int>> parse_rows(const std::string &text)
{
    std::vector<std::pair<int, int>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Zeroed for each line, so a line that does not match counts as a row of zeros and does
        // not repeat the row before it.
        unsigned t = 0, v = 0;
        std::sscanf(line.c_str(), "0x%X,0x%X", &t, &v);
        out.emplace_back(static_cast<int>(t), static_cast<int>(v));
    }
    return out;
}

}  // namespace

// A song through cuebuild and back through cueread: every audible row of the mapped song comes
// back with its period and attenuation; the noise with its rate and kind.
TEST(cueread, round_trip_through_cuebuild)
{
    // The file names cuebuild is given for the song called s. Here the noise has its own count
    // from 00, unlike the files cueread writes.
    const char *names[4] = {"s_ton00.60hz", "s_ton01.60hz", "s_ton02.60hz", "s_noi00.60hz"};
    std::array<channel_rows, 4> song;
    // 300 rows, five seconds. Periods, volumes and noise settings change at different intervals,
    // so changes fall together in some rows and stand alone in others.
    for (int r = 0; r < 300; ++r) {
        // The period rises by 3 every 7 rows, from 256 to 382. Volumes range from 30 to 254, with
        // one silent row in each 11, so the attenuation changes at nearly each row.
        song[0].push(0x100 + (r / 7) * 3, r % 11 == 10 ? 0 : 30 + (r * 13) % 225);
        // For the first 100 rows the period is 1500, which does not fit the chip's ten bits (at
        // most 1023); what the SN pass makes of it is what must come back. After that the period
        // falls from 652 to 613.
        song[1].push(r < 100 ? 1500 : 0x2A0 - r / 5, (r / 20) % 3 == 0 ? 0 : 200);
        // Tone 3 moves slowly and rests for 15 rows in 40, which matters to a noise clocked by it.
        song[2].push(0x90 + (r / 30), r % 40 < 25 ? 120 : 0);
        // 16, 32 and 64 are the chip's fixed rates. 100 and 45 are not, so the SN pass has to
        // settle on something else for them.
        const int periods[5] = {16, 32, 64, 100, 45};
        song[3].push(((r % 9 == 0) ? NOISE_TRIGGER : 0) | ((r / 50) % 2 ? NOISE_PERIODIC : 0) | periods[(r / 17) % 5],
                     r % 13 < 8 ? 160 : 0);
    }

    // The files must be written from the song as it stands now: the SN pass further down works on
    // the same rows and replaces their values.
    tamblo_test::temp_dir dir;
    for (size_t k = 0; k < 4; ++k) {
        std::vector<std::pair<int, int>> text;
        for (int r = 0; r < 300; ++r)
            text.emplace_back(song[k].tone[static_cast<size_t>(r)], song[k].volume[static_cast<size_t>(r)]);
        dir.write(names[k], channel_text(text));
    }
    // The bare song name exists as an empty file beside its channel files, and it is this name
    // that cuebuild is given.
    dir.write("s", "");
    ASSERT_EQ(tamblo_test::run_tool("cuebuild", {"s", "out.bin"}, dir.path()).exit_code, 0);
    ASSERT_EQ(tamblo_test::run_tool("cueread", {"out.bin"}, dir.path()).exit_code, 0);

    // Works out the expected values with the pass itself. From here on the song holds chip values:
    // attenuations in place of volumes, and noise control codes in place of periods.
    sn_map_pass({&song[0], &song[1], &song[2], &song[3]}, 300, sn_map_mode::cue);
    // All four channels sound, so none is skipped; with the shared numbering the noise that went
    // in as 00 comes back as 03.
    const char *back[4] = {"out.bin_ton00.60hz", "out.bin_ton01.60hz", "out.bin_ton02.60hz", "out.bin_noi03.60hz"};
    std::array<std::vector<std::pair<int, int>>, 4> got;
    for (size_t k = 0; k < 4; ++k) {
        const std::optional<std::string> text = dir.read(back[k]);
        ASSERT_TRUE(text) << back[k];
        got[k] = parse_rows(*text);
        ASSERT_EQ(got[k].size(), 301u) << back[k];  // the end block adds one silent row
    }
    // Counts the rows really compared. Without it a song that was silent throughout after the pass
    // would skip each check and still succeed.
    int audible = 0;
    for (size_t r = 0; r < 300; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        for (size_t k = 0; k < 3; ++k) {
            const int32_t w = song[k].tone[r];
            const int32_t a = song[k].volume[r];
            // Rows that cannot be heard are not compared: their period and volume may come back
            // differently without changing the sound. Periods up to 7 are treated like silence.
            if (w <= 7 || a == SN_ATTENUATION_SILENT)
                continue;
            ++audible;
            // The chip holds ten bits of period, so only those can return.
            EXPECT_EQ(got[k][r].first, w & 0x3FF) << "tone " << k + 1;
            // The song now holds an attenuation from 0 to 15, while the file holds a volume; the
            // table converts one to the other, for example 0 to 254.
            EXPECT_EQ(got[k][r].second, sn_volume_table[a]) << "tone " << k + 1;
        }
        const int32_t nw = song[3].tone[r];
        if (song[3].volume[r] == SN_ATTENUATION_SILENT)
            continue;
        ++audible;
        const int g = got[3][r].first;
        EXPECT_EQ(got[3][r].second, sn_volume_table[song[3].volume[r]]);
        // The control code marks white noise and the file marks periodic noise, so exactly one of
        // the two flags is set.
        EXPECT_EQ((g & NOISE_PERIODIC) != 0, (nw & PSG_SN_WHITE) == 0);
        const int code = nw & PSG_SN_RATE_MASK;
        // Codes 0, 1 and 2 mean 16, 32 and 64, that is 16 << code. The remaining code follows tone
        // 3, so the expected value is the flag plus tone 3's period in this same row, even when
        // tone 3 is silent.
        const int rate = code == PSG_SN_RATE_TONE3 ? NOISE_TONE3_RATE | (song[2].tone[r] & 0x3FF) : 16 << code;
        // The mask leaves out the trigger and periodic flags, which are checked separately.
        EXPECT_EQ(g & (NOISE_TONE3_RATE | TONE_PERIOD_MASK), rate);
        // Checked one way only: a trigger in the song must come back, but extra ones are allowed,
        // since a new noise control written for a change of rate or kind starts the noise as well.
        EXPECT_TRUE(!(nw & NOISE_TRIGGER) || (g & NOISE_TRIGGER));
    }
    // The song has 273 + 200 + 195 + 185 = 853 rows with a volume above 0. The bound leaves room
    // for those the SN pass makes silent.
    EXPECT_GT(audible, 600);
}

// A game's sound file holds several lists; one is a noise effect as games write them: a lead-in of
// silent ticks, a noise that follows tone 3 while tone 3 itself stays silent (its period only
// clocks the noise), a blip on tone 2, and a link at its end. Imported from its offset, written
// by cuebuild and imported again, it gives the same channel files: the same rows, periods and length.
TEST(cueread, a_game_effect_comes_back_the_same_through_cuebuild)
{
    // The jingle takes 11 bytes, so the effect starts at 11. Its blocks begin at 11, 15, 21, 29
    // and 36 and its link is at 39. The link's address ends in 0x0B, which is 11, the effect's own
    // start in a file loaded at >A000; as no load address is given, the import simply stops there.
    const std::string game =
        byte_string({3, 0x80, 0x10, 0x90, 6, 1, 0x94, 6, 0, 0xA0, 0x00,  // 0: a jingle that loops
                     2, 0xDF, 0xFF, 10,                                   // 11: the effect's lead-in
                     4, 0xC6, 0x05, 0xE7, 0xF2, 3,                        // white noise following tone 3
                     6, 0xCA, 0x06, 0xF4, 0xA0, 0x18, 0xB3, 2,            // a lower rate, and a blip
                     5, 0xC2, 0x08, 0xE3, 0xF6, 0xBF, 2,                  // periodic noise, retriggered
                     1, 0xFF, 4, 0, 0xA0, 0x0B,                           // silence, then the link
                     3, 0x80, 0x20, 0x92, 4, 1, 0x9F, 0});                // 42: another list
    // The durations of the effect's five blocks, 21 in all. The link adds no row.
    const int rows = 10 + 3 + 2 + 2 + 4;
    // Without -keep the unused tone 1 is left out and the later channels move down one number;
    // with it tone 1 gets a silent file of its own. Both sets must survive the trip.
    for (const std::vector<std::string> &keep : {std::vector<std::string>{}, std::vector<std::string>{"-keep"}}) {
        SCOPED_TRACE(keep.empty() ? "numbered as found" : "-keep");
        tamblo_test::temp_dir dir;
        dir.write("game.bin", game);
        std::vector<std::string> args = keep;
        args.insert(args.end(), {"-from", "11", "game.bin"});
        const tamblo_test::run_result first = tamblo_test::run_tool("cueread", args, dir.path());
        ASSERT_EQ(first.exit_code, 0) << first.out;
        EXPECT_NE(first.out.find("List continues at address >A00B (offset 39): import stops here\n"),
                  std::string::npos) << first.out;

        // The channel files by what follows the list's name: _ton00.60hz and on.
        auto song = [&dir](const std::string &base) {
            std::map<std::string, std::string> out;
            // The underscore keeps out the list itself and files of other lists. Removing the base
            // name gives both imports the same keys, so the two maps can be compared directly.
            for (const std::string &name : dir.files())
                if (name.rfind(base + "_", 0) == 0)
                    out[name.substr(base.size())] = *dir.read(name);
            return out;
        };
        const std::map<std::string, std::string> imported = song("game.bin.11");
        // Tone 3 is the second channel written without -keep, after tone 2's blip, and has its own
        // number 02 with it.
        const std::string carrier = keep.empty() ? "_ton01.60hz" : "_ton02.60hz";
        const std::string noise = keep.empty() ? "_noi02.60hz" : "_noi03.60hz";
        ASSERT_EQ(imported.size(), keep.empty() ? 3u : 4u);
        ASSERT_TRUE(imported.count(carrier) && imported.count(noise));
        // Before tone 3 is first set its period reads as 1, for the 10 rows of the lead-in. Then
        // come 0x56 for 3 rows, 0x6A for 2 and 0x82 for 2 + 4, since the last block changes just
        // the noise. The volume stays 0 although the file is written.
        EXPECT_EQ(parse_rows(imported.at(carrier)),
                  parse_rows(channel_text(rows_repeat(1, 0, 10) + rows_repeat(0x56, 0, 3) + rows_repeat(0x6A, 0, 2) +
                                          rows_repeat(0x82, 0, 6))));
        // Row 10 is the first after the lead-in: 0xE7 is white and follows tone 3 at 0x56, and
        // 0xF2 is attenuation 2, volume 160. The trigger belongs here and not in the silent rows
        // before.
        EXPECT_EQ(parse_rows(imported.at(noise))[10], std::make_pair(T | R3 | 0x56, 160));

        std::vector<std::string> build;
        // The map is sorted, so the noise would come before the tones; the loop picks the tones in
        // number order and the noise is added after them.
        for (const auto &[suffix, text] : imported)
            if (suffix.rfind("_ton", 0) == 0)
                build.push_back("game.bin.11" + suffix);
        build.push_back("game.bin.11" + noise);
        build.push_back("out.bin");
        const tamblo_test::run_result built = tamblo_test::run_tool("cuebuild", build, dir.path());
        ASSERT_EQ(built.exit_code, 0) << built.out;
        // Starts again from the -keep choice and drops -from, as the built file holds one list
        // that begins at offset 0.
        args = keep;
        args.push_back("out.bin");
        ASSERT_EQ(tamblo_test::run_tool("cueread", args, dir.path()).exit_code, 0);

        const std::map<std::string, std::string> back = song("out.bin");
        EXPECT_EQ(back, imported);
        for (const auto &[suffix, text] : back)
            EXPECT_EQ(parse_rows(text).size(), static_cast<size_t>(rows)) << suffix;
    }
}

// With -base a link address can be turned into an offset: address less load address, counted from
// the list's first block. If a block starts there, the number of rows before it goes into the loop
// file. >A005 is offset 5, behind the 2-tick note, so row 2; with -50 those 2 ticks are 3 rows.
// >A003 lies inside the first block, so it is no loop.
TEST(cueread, a_link_back_into_the_list_is_its_loop)
{
    // Loaded at >A000: a note of 2 ticks, a softer one of 3 at offset 5, then a link to >A005.
    auto list = [](int link) {
        // The blocks sit at offsets 0 and 5 and the link at 8; the address is stored high byte
        // first, so 0xA005 becomes 0xA0, 0x05.
        return byte_string({3, 0x8E, 0x0F, 0x90, 2, 1, 0x92, 3, 0, link >> 8, link & 0xFF});
    };
    // 0x90 and 0x92 give volumes 254 and 160. The link adds no row, so the file has 2 + 3.
    const std::string ton = channel_text(rows_repeat(0x0FE, 254, 2) + rows_repeat(0x0FE, 160, 3));
    // An old loop file is moved away even when the new import finds no loop, or it would give the
    // new song a loop it does not have. With -from 2 the two bytes in front do not count: the load
    // address is that of the list, so the row is still 2.
    run_all({
        {.name = "the loop file holds the row of the linked block", .args = {"-base", ">A000", "l.bin"},
         .files = {{"l.bin", list(0xA005)}},
         .out_has = {"List links back to address >A005 (offset 5): loop from row 2\n", "Writing: l.bin_loop.60hz\n"},
         .after = {{"l.bin", list(0xA005)}, {"l.bin_ton00.60hz", ton}, {"l.bin_loop.60hz", "2\n"}}, .only_files = true},
        {.name = "a link to the first block, address in 0x form", .args = {"-base", "0xa000", "l.bin"},
         .files = {{"l.bin", list(0xA000)}}, .after = {{"l.bin_loop.60hz", "0\n"}}},
        {.name = "with -50 the loop row counts 60 Hz rows", .args = {"-50", "-base", ">A000", "l.bin"},
         .files = {{"l.bin", list(0xA005)}}, .after = {{"l.bin_loop.60hz", "3\n"}}},
        {.name = "a list inside a file: the address is that of its first block",
         .args = {"-from", "2", "-base", ">A000", "m.bin"}, .files = {{"m.bin", byte_string({9, 9}) + list(0xA005)}},
         .after = {{"m.bin.2_loop.60hz", "2\n"}}},
        {.name = "a link elsewhere still stops the import", .args = {"-base", ">A000", "l.bin"},
         .files = {{"l.bin", list(0xA003)}},
         .out_has = {"List continues at address >A003 (offset 8): import stops here\n"},
         .after = {{"l.bin_loop.60hz", std::nullopt}}},
        {.name = "without -base a link stops the import", .args = {"l.bin"}, .files = {{"l.bin", list(0xA005)}},
         .after = {{"l.bin_loop.60hz", std::nullopt}}},
        {.name = "an earlier loop file goes to its backup name", .args = {"-base", ">A000", "l.bin"},
         .files = {{"l.bin", list(0xA003)}, {"l.bin_loop.60hz", "4\n"}},
         .after = {{"l.bin_loop.60hz", std::nullopt}, {"l.bin_loop.60hz.cueread.old", "4\n"}}},
        {.name = "a load address that is not one", .args = {"-base", "A000", "l.bin"}, .files = {{"l.bin", list(0xA005)}},
         .exit_code = 255, .out = banner + "\rLoad address for -base must be >hhhh or 0xhhhh: 'A000'\n"},
        {.name = "a load address of five digits", .args = {"-base", ">10000", "l.bin"},
         .files = {{"l.bin", list(0xA005)}}, .exit_code = 255, .out_has = {"must be >hhhh or 0xhhhh"}},
        {.name = "-base without its value", .args = {"-base", "l.bin"}, .exit_code = 255,
         .out = banner + "Not enough arguments for -base parameter.\n"},
    });
}
