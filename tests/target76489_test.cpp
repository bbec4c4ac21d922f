// Shows that target76489 folds three tone channels and a noise channel into an SN PSG file: blank
// slots, the lockstep read, its count lines and PSG rows, and that every failure stops with its
// message and code 1 while the input channel files stay as they were.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Opens the expected text of successful and failing runs alike, so each full `.out` below starts
// with it.
const std::string banner = "Tamblo2 PSG Prep Tool - v20240414\n\n";
// Expected with no arguments and with four. Four is the nearest miss, because the output name is
// the fifth argument. A sixth is ignored, as the "extra" of the short song shows.
const std::string usage =
    "target76489 <tone1> <tone2> <tone3> <noise> <output>\n"
    "  You must specify 4 channels to prepare - three tone and one noise.\n"
    "  It is up to you to ensure that you are placing the correct data.\n"
    "  The frequency is not verified - again, up to you to verify they are the same.\n"
    "  You may leave a channel blank by passing '-' instead of a filename.\n"
    "  Volumes will be mapped to the PSG range, and the noise channel\n"
    "  will be mapped against tone3 where possible. (Pre-process using\n"
    "  other tools to force it one way or another.)\n"
    "  The output file is ready for compression with tamblo2.\n";

// Builds the five count lines in the order they are printed. The arguments are all plain ints, so
// a swapped pair still compiles and shows only as a text mismatch: counts(0, 0, 2, 2, 1) means two
// mutes, two clipped tones and one mapped noise.
std::string counts(int custom, int moved, int mutes, int clipped, int mapped)
{
    return std::to_string(custom) + " custom noises (non-lossy)\n" + std::to_string(moved) +
           " tones moved   (non-lossy)\n" + std::to_string(mutes) + " mutes mapped  (non-lossy)\n" +
           std::to_string(clipped) + " tones clipped (lossy)\n" + std::to_string(mapped) +
           " noises mapped (lossy)\n";
}

// Holds only for runs that pass t1, t2, t3 and n in that slot order. Runs with a blank slot or a
// missing file spell out their own lines, since a blank prints "free" and a failed open ends the
// list early.
const std::string all_opened = "Opened tone channel 0: t1\nOpened tone channel 1: t2\n"
                               "Opened tone channel 2: t3\nOpened noise channel 3: n\n";

// Row 2 asks for 0x5DC (1500), above the 10-bit limit of 0x3FF, and is clipped to it. Row 3 has
// volume 0, so its own 0x200 is dropped and 0x3FF stays with attenuation 0xF. Volumes go to the
// nearest 2 dB step: 228 of 255 is 0.97 dB down, just short of the 1 dB that would round to step
// 1, so it gives 0x0.
const std::string t1 = channel_text({{0x1AC, 255}, {0x5DC, 228}, {0x200, 0}});
// Written by hand in decimal, where the row cap test writes hex, so both spellings are parsed. 256
// comes out as 0x00100, and 128 is about 6 dB down, which is attenuation 3.
const std::string t2 = "256,128\n256,128\n256,128\n";
// Audible in all three rows, so the noise cannot borrow tone 3 for a rate of its own and has to
// settle for a fixed one.
const std::string t3 = channel_text({{0x150, 100}, {0x150, 100}, {0x150, 100}});
// The fixed SN noise rates 0, 1 and 2 match tone periods 16, 32 and 64. Row 1 asks for 0x64 (100),
// which lands on rate 2 and is the one mapped noise. Row 2 asks for 0x20 (32), exactly rate 1, so
// it is not counted. Bit 0x20000 leaves out the white noise bit 4 in the output, and 0x10000
// passes through. Row 3 is mute and repeats the word of row 2 with attenuation 0xF.
const std::string n = channel_text({{0x20064, 200}, {0x30020, 160}, {0x20, 0}});

}  // namespace

// The expected texts follow the order of the tool's work: inputs are opened slot by slot, rows are
// read and counted, and only then is the output opened. That is why a bad input stops before any
// count line, while a bad output name still comes after all five.
TEST(Target76489, CommandLineAndFiles)
{
    // A PSG row is period and attenuation for each of the three tones, then noise word and
    // attenuation. A blank tone gives 0x00001,0xF and a blank noise 0x00005,0xF, neither counted
    // as a mute nor ending the song. With tone 3 silent, noise period 100 moves into it as 0x00064
    // and the noise word becomes 7, white noise at tone 3's rate. Codes 2, 21 and 28 are Linux's
    // ENOENT, EISDIR and ENOSPC. /dev/full opens normally and fails only when data is flushed to
    // it, so that case needs the write itself to be checked.
    const cli_case cases[] = {
        {.name = "no arguments", .exit_code = 1, .out = banner + usage},
        {.name = "four arguments are too few", .args = {"-", "-", "-", "-"}, .exit_code = 1, .out = banner + usage,
         .only_files = true},
        {.name = "every slot blank: empty file, zero counts",
         .args = {"-", "-", "-", "-", "out.psg"},
         .out = banner +
                "Channel 0 (tone) free\nChannel 1 (tone) free\nChannel 2 (tone) free\nChannel 3 (noise) free\n"
                "Imported 0 rows\n" +
                counts(0, 0, 0, 0, 0) + "** DONE **\n",
         .after = {{"out.psg", ""}}},
        {.name = "a short song: attenuations, clipping, mute hold, noise words; inputs untouched",
         .args = {"t1", "t2", "t3", "n", "out.psg", "extra"},
         .files = {{"t1", t1}, {"t2", t2}, {"t3", t3}, {"n", n}},
         .out = banner + all_opened + "Imported 3 rows\n" + counts(0, 0, 2, 2, 1) + "** DONE **\n",
         .after = {{"out.psg", "0x001AC,0x0,0x00100,0x3,0x00150,0x4,0x00002,0x1\n"
                               "0x003FF,0x0,0x00100,0x3,0x00150,0x4,0x10001,0x2\n"
                               "0x003FF,0xF,0x00100,0x3,0x00150,0x4,0x10001,0xF\n"},
                   {"t1", t1},
                   {"t2", t2},
                   {"t3", t3},
                   {"n", n}},
         .only_files = true},
        {.name = "blank noise slot: silent white noise at rate 1",
         .args = {"t1", "-", "-", "-", "out.psg"},
         .files = {{"t1", channel_text({{0x100, 254}})}},
         .out = banner +
                "Opened tone channel 0: t1\nChannel 1 (tone) free\nChannel 2 (tone) free\nChannel 3 (noise) free\n"
                "Imported 1 rows\n" +
                counts(0, 0, 0, 0, 0) + "** DONE **\n",
         .after = {{"out.psg", "0x00100,0x0,0x00001,0xF,0x00001,0xF,0x00005,0xF\n"}}},
        {.name = "a noise of its own rate takes the silent tone 3",
         .args = {"-", "-", "t3", "n", "out.psg"},
         .files = {{"t3", channel_text({{0x150, 0}})}, {"n", channel_text({{100, 255}})}},
         .out_has = {counts(1, 0, 0, 0, 0)},
         .after = {{"out.psg", "0x00001,0xF,0x00001,0xF,0x00064,0xF,0x00007,0x0\n"}}},
        {.name = "files of different lengths: the shortest wins",
         .args = {"t1", "-", "-", "n", "out.psg"},
         .files = {{"t1", t1}, {"n", channel_text({{32, 255}})}},
         .out_has = {"Imported 1 rows\n"},
         .after = {{"out.psg", "0x001AC,0x0,0x00001,0xF,0x00001,0xF,0x00005,0x0\n"}, {"t1", t1}}},
        {.name = "a junk line ends every channel there",
         .args = {"t1", "t2", "-", "-", "out.psg"},
         .files = {{"t1", t1}, {"t2", "256,128\njunk\n256,128\n"}},
         .out_has = {"Opened tone channel 1: t2\nChannel 2 (tone) free\nChannel 3 (noise) free\n"
                     "Failed to parse line 2 for channel 1\nImported 1 rows\n"},
         .after = {{"out.psg", "0x001AC,0x0,0x00100,0x3,0x00001,0xF,0x00005,0xF\n"}}},
        {.name = "a missing input stops before anything is written",
         .args = {"t1", "nofile", "t3", "n", "out.psg"},
         .files = {{"t1", t1}, {"t3", t3}, {"n", n}},
         .exit_code = 1,
         .out = banner + "Opened tone channel 0: t1\nFailed to open file 'nofile' for channel 1, code 2\n",
         .after = {{"out.psg", std::nullopt}, {"t1", t1}, {"t3", t3}, {"n", n}},
         .only_files = true},
        {.name = "a folder is no channel file",
         .args = {"-", "-", "-", ".", "out.psg"},
         .exit_code = 1,
         .out = banner + "Channel 0 (tone) free\nChannel 1 (tone) free\nChannel 2 (tone) free\n"
                         "Failed to open file '.' for channel 3, code 21\n",
         .after = {{"out.psg", std::nullopt}}},
        {.name = "an output that does not open",
         .args = {"t1", "t2", "t3", "n", "nodir/out.psg"},
         .files = {{"t1", t1}, {"t2", t2}, {"t3", t3}, {"n", n}},
         .exit_code = 1,
         .out = banner + all_opened + "Imported 3 rows\n" + counts(0, 0, 2, 2, 1) +
                "Failed to open output file 'nodir/out.psg', err 2\n",
         .after = {{"t1", t1}, {"t2", t2}, {"t3", t3}, {"n", n}},
         .only_files = true},
        {.name = "an output that cannot be written is no success",
         .args = {"t1", "t2", "t3", "n", "/dev/full"},
         .files = {{"t1", t1}, {"t2", t2}, {"t3", t3}, {"n", n}},
         .exit_code = 1,
         .out_has = {counts(0, 0, 2, 2, 1) + "Failed to write output file '/dev/full', err 28\n"},
         .out_lacks = {"** DONE **"}},
    };
    for (const cli_case &c : cases)
        run_cli_case("target76489", c);
}

// The input is four rows longer than the cap, so comparing the whole output shows both that the
// cut happens and that it falls on the exact row.
TEST(Target76489, RowCapIs431996)
{
    std::string in, out;
    // 0xFE is 254, close enough to full volume to give attenuation 0 in the rows expected below.
    for (int i = 0; i < 432000; ++i)
        in += "0x00000100,0xFE\n";
    for (int i = 0; i < 431996; ++i)
        out += "0x00100,0x0,0x00001,0xF,0x00001,0xF,0x00005,0xF\n";
    run_cli_case("target76489", {.name = "432000 rows are cut to 431996",
                                 .args = {"t1", "-", "-", "-", "out.psg"},
                                 .files = {{"t1", in}},
                                 .out_has = {"Maximum song length reached, truncating.\nImported 431996 rows\n"},
                                 .after = {{"out.psg", out}, {"t1", in}}});
}

// The loop file's name is derived from a channel file's name: s_ton00.60hz leads to s_loop.60hz. A
// name such as t1 leads to none, and the run then says nothing about loops.
TEST(Target76489, CopiesTheLoopRowBesideThePsgFile)
{
    // Each channel here has three rows and loop rows count from 0, so 2 is the last valid one. The
    // case with 3 is the first value past the end.
    const std::map<std::string, std::string> song = {
        {"s_ton00.60hz", t1}, {"s_ton01.60hz", t2}, {"s_noi00.60hz", n}, {"s_loop.60hz", "2\n"}};
    const cli_case cases[] = {
        {.name = "the song's loop file goes beside the PSG file",
         .args = {"s_ton00.60hz", "s_ton01.60hz", "-", "s_noi00.60hz", "out.psg"}, .files = song,
         .out_has = {"Writing: out.psg.loop\n** DONE **\n"},
         .after = {{"out.psg.loop", "2\n"}, {"s_loop.60hz", "2\n"}}},
        {.name = "found from the first slot that names a file", .args = {"-", "s_ton01.60hz", "-", "-", "out.psg"},
         .files = song, .after = {{"out.psg.loop", "2\n"}}},
        {.name = "a loop row past the song's rows is dropped", .args = {"s_ton00.60hz", "-", "-", "-", "out.psg"},
         .files = {{"s_ton00.60hz", t1}, {"s_loop.60hz", "3\n"}},
         .out_has = {"Loop row 3 lies past the end (3 rows) - the song no longer loops\n"},
         .after = {{"out.psg.loop", std::nullopt}}},
        {.name = "a song without a loop file", .args = {"t1", "-", "-", "-", "out.psg"}, .files = {{"t1", t1}},
         .out_lacks = {"loop"}, .after = {{"out.psg.loop", std::nullopt}, {"t1.loop", std::nullopt}}},
    };
    for (const auto &c : cases)
        run_cli_case("target76489", c);
}
