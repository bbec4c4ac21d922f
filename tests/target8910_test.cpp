// Shows that target8910 maps volumes to the AY's sixteen levels, clips the noise period to five
// bits with its flags kept, and routes the noise through a tone channel by the first rule that
// fits, with its ties; and that its command line and failures follow the chip preparation frame.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Runs the target8910 program on short songs and checks the rows it writes, its count lines and
// its failures. The helper song() turns four lists of period and volume pairs into a cli_case, so
// the routing tests show just the notes, the resulting row and the counts. Most routing cases are
// a single row built so that one rule decides, and run_cli_case then runs and compares them.
const std::string banner = "Tamblo2 AY Prep Tool - v20201006\n\n";
const std::string usage =
    "target8910 <tone1> <tone2> <tone3> <noise> <output>\n"
    "  You must specify 4 channels to prepare - three tone and one noise.\n"
    "  It is up to you to ensure that you are placing the correct data.\n"
    "  The frequency is not verified - again, up to you to verify they are the same.\n"
    "  You may leave a channel blank by passing '-' instead of a filename.\n"
    "  Volumes will be mapped to the AY range, and the noise volume\n"
    "  will be mapped against whichever tone is closest. (Pre-process using\n"
    "  other tools to force it one way or another.)\n"
    "  The output file is ready for compression with tamblo2.\n";

// There is no argument for clipped tones: that line is fixed at 0, so a song built with these
// counts fails if the program reports a clipped tone. Noise periods can be clipped and have their
// own count.
std::string counts(int moved, int mutes, int noises_clipped, int noises_mapped)
{
    return std::to_string(moved) + " tones moved    (non-lossy)\n" + std::to_string(mutes) +
           " mutes mapped   (non-lossy)\n0 tones clipped  (lossy)\n" + std::to_string(noises_clipped) +
           " noises clipped (lossy)\n" + std::to_string(noises_mapped) + " noises mapped  (lossy)\n";
}

// Volume bytes that map exactly to an AY volume.
enum ay : int { AY2 = 3, AY3 = 4, AY5 = 8, AY6 = 11, AY8 = 23, AY9 = 32, AY10 = 45, AY12 = 90, AY13 = 128,
                // The steps between the bytes are uneven: 181 and 255 are one level apart, and so
                // are 3 and 4. Distances between levels therefore cannot be read from the bytes.
                // The enum is unscoped so that its names convert to int inside the row pairs.
                AY14 = 181, AY15 = 255 };

using rows = std::vector<std::pair<int, int>>;

// A song of channels t1, t2, t3, n (an empty one is passed as "-") and the PSG file it gives.
cli_case song(const std::string &name, const rows &t1, const rows &t2, const rows &t3, const rows &n,
              const std::string &psg, const std::string &count_lines)
{
    cli_case c{.name = name};
    const rows *channels[4] = {&t1, &t2, &t3, &n};
    const char *names[4] = {"t1", "t2", "t3", "n"};
    for (int i = 0; i < 4; ++i) {
        // An empty list means a blank slot, not an empty file: no file is created and "-" keeps
        // the position, since the program tells the slots apart by argument order.
        if (channels[i]->empty()) {
            c.args.push_back("-");
        } else {
            c.args.push_back(names[i]);
            c.files[names[i]] = channel_text(*channels[i]);
        }
    }
    c.args.push_back("out.psg");
    // Joining the counts to the closing line makes them match as one piece, so nothing may be
    // printed between them.
    c.out_has = {count_lines + "** DONE **\n"};
    c.after["out.psg"] = psg;
    return c;
}

}  // namespace

TEST(Target8910, VolumesAndNoisePeriod)
{
    // Byte 218 lies exactly halfway between 181 and 255 and goes up to level 15, and byte 1 still
    // gives level 1. The silent row at 0x100 adds no mute because its period equals the held one,
    // whereas 0x200 after 0xFFF is replaced and counted. For the noise, 0x28 is 40, so it is cut
    // to 31, 0x1F, and the flag stays on top as 0x2001F.
    const cli_case cases[] = {
        song("volumes to AY levels, ties to the louder, only 0 silent",
             {{0x100, 255}, {0x100, 218}, {0x100, 1}, {0x100, 0}}, {}, {}, {},
             "0x00100,0xF,0x00001,0x0,0x00001,0x0,0x00001,0xE\n"
             "0x00100,0xF,0x00001,0x0,0x00001,0x0,0x00001,0xE\n"
             "0x00100,0x1,0x00001,0x0,0x00001,0x0,0x00001,0xE\n"
             "0x00100,0x0,0x00001,0x0,0x00001,0x0,0x00001,0xE\n",
             counts(0, 0, 0, 0)),
        song("noise period above 31 becomes 31 with its flags", {}, {}, {}, {{0x20028, AY15}},
             "0x00001,0x0,0x00001,0x0,0x00001,0xF,0x2001F,0x7\n", counts(0, 0, 1, 0)),
        song("tone periods are never clipped; silent rows hold their note", {{0xFFF, AY15}, {0x200, 0}}, {}, {},
             {},
             "0x00FFF,0xF,0x00001,0x0,0x00001,0x0,0x00001,0xE\n"
             "0x00FFF,0x0,0x00001,0x0,0x00001,0x0,0x00001,0xE\n",
             counts(0, 1, 0, 0)),
    };
    for (const cli_case &c : cases)
        run_cli_case("target8910", c);
}

// The last column says where the noise goes. Bits 2, 4 and 8 keep it out of tones 1, 2 and 3, and
// bit 1 turns tone 3's own note off. So 0xC leaves it on tone 1, 0xA on tone 2 and 0x6 on tone 3,
// 0x7 gives it tone 3 alone, and 0xE drops it.
TEST(Target8910, NoiseRouting)
{
    // Level 9 is kept the same over the first group of cases, so the tones alone decide the route.
    const rows n9 = {{0x10, AY9}};
    // The rules are tried in order: equal volume, a silent tone 3, a tone 3 note moved to a free
    // slot, then the nearest volume. A slot is free when silent or when its whole tone word is at
    // most 7, so 5 is free and 0x10005 is not. Nearness counts levels, not bytes: noise at 3 is
    // three away from both tone 1 at 6 and silence, and tone 1 wins. The tone keeps its own
    // volume, so this last rule counts as a mapped noise even when silence wins.
    const cli_case cases[] = {
        song("a tone at the noise's volume carries it: tone 2", {{0x100, AY15}}, {{0x120, AY9}}, {{0x140, AY13}},
             n9, "0x00100,0xF,0x00120,0x9,0x00140,0xD,0x00010,0xA\n", counts(0, 0, 0, 0)),
        song("tone 1 before tone 2", {{0x100, AY9}}, {{0x120, AY9}}, {{0x140, AY9}}, n9,
             "0x00100,0x9,0x00120,0x9,0x00140,0x9,0x00010,0xC\n", counts(0, 0, 0, 0)),
        song("tone 3 at the noise's volume", {{0x100, AY15}}, {{0x120, AY13}}, {{0x140, AY9}}, n9,
             "0x00100,0xF,0x00120,0xD,0x00140,0x9,0x00010,0x6\n", counts(0, 0, 0, 0)),
        song("a silent tone 3 takes the noise alone", {{0x100, AY15}}, {{0x120, AY13}}, {{0x140, 0}}, n9,
             "0x00100,0xF,0x00120,0xD,0x00140,0x9,0x00010,0x7\n", counts(0, 0, 0, 0)),
        song("tone 3's note moves to a free tone 2", {{0x100, AY15}}, {}, {{0x140, AY13}}, n9,
             "0x00100,0xF,0x00140,0xD,0x00140,0x9,0x00010,0x7\n", counts(1, 0, 0, 0)),
        song("tone 3's note moves to tone 1, free by its tone word", {{5, AY15}}, {{0x120, AY15}}, {{0x140, AY13}},
             n9, "0x00140,0xD,0x00120,0xF,0x00140,0x9,0x00010,0x7\n", counts(1, 0, 0, 0)),
        song("a flagged tone word above 7 is not free", {{0x100, AY15}}, {{0x120, AY15}}, {{0x10005, AY13}}, n9,
             "0x00100,0xF,0x00120,0xF,0x10005,0xD,0x00010,0x6\n", counts(0, 0, 0, 1)),
        song("nearest volume: tone 3 wins a tie with tone 2", {{0x100, AY5}}, {{0x120, AY12}}, {{0x140, AY12}},
             {{0x10, AY10}}, "0x00100,0x5,0x00120,0xC,0x00140,0xC,0x00010,0x6\n", counts(0, 0, 0, 1)),
        song("nearest volume: tone 2 wins a tie with tone 1", {{0x100, AY8}}, {{0x120, AY12}}, {{0x140, AY14}},
             {{0x10, AY10}}, "0x00100,0x8,0x00120,0xC,0x00140,0xE,0x00010,0xA\n", counts(0, 0, 0, 1)),
        song("nearest volume: tone 1 wins a tie with silence", {{0x100, AY6}}, {{0x120, AY13}}, {{0x140, AY13}},
             {{0x10, AY3}}, "0x00100,0x6,0x00120,0xD,0x00140,0xD,0x00010,0xC\n", counts(0, 0, 0, 1)),
        song("silence nearest: the noise is dropped", {{0x100, AY13}}, {{0x120, AY13}}, {{0x140, AY13}},
             {{0x10, AY2}}, "0x00100,0xD,0x00120,0xD,0x00140,0xD,0x00010,0xE\n", counts(0, 0, 0, 1)),
    };
    for (const cli_case &c : cases)
        run_cli_case("target8910", c);
}

TEST(Target8910, CommandLine)
{
    const std::string t1 = channel_text({{0x100, 255}});
    // The noise slot is opened last, so its failure follows the lines of all three tones. The
    // output is opened even for a song of no rows, which is why four blank slots can still fail on
    // the path.
    const cli_case cases[] = {
        {.name = "too few arguments", .args = {"t1", "-", "-", "-"}, .files = {{"t1", t1}}, .exit_code = 1,
         .out = banner + usage, .after = {{"t1", t1}}, .only_files = true},
        {.name = "blank and opened slots, every line",
         .args = {"t1", "-", "-", "-", "out.psg"},
         .files = {{"t1", t1}},
         .out = banner +
                "Opened tone channel 0: t1\nChannel 1 (tone) free\nChannel 2 (tone) free\nChannel 3 (noise) free\n"
                "Imported 1 rows\n" +
                counts(0, 0, 0, 0) + "** DONE **\n",
         .after = {{"t1", t1}, {"out.psg", "0x00100,0xF,0x00001,0x0,0x00001,0x0,0x00001,0xE\n"}},
         .only_files = true},
        {.name = "a noise file that does not open",
         .args = {"t1", "-", "-", "n", "out.psg"},
         .files = {{"t1", t1}},
         .exit_code = 1,
         .out = banner + "Opened tone channel 0: t1\nChannel 1 (tone) free\nChannel 2 (tone) free\n"
                         "Failed to open file 'n' for channel 3, code 2\n",
         .after = {{"t1", t1}},
         .only_files = true},
        {.name = "an output that does not open",
         .args = {"-", "-", "-", "-", "nodir/out.psg"},
         .exit_code = 1,
         .out_has = {counts(0, 0, 0, 0) + "Failed to open output file 'nodir/out.psg', err 2\n"}},
    };
    for (const cli_case &c : cases)
        run_cli_case("target8910", c);
}
