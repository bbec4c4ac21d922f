// Show that the exporters, bankinspect, bankfit, bankpack and cueread answer "--version" with their banner
// alone and "--help" with what they print without arguments (banner and usage, which each program's
// own test holds to the letter) followed by one line for each option the usage does not describe,
// both with exit code 0, while no arguments still end with the usage's exit code.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tamblo_test::run_tool;
using tamblo_test::temp_dir;

// Takes most of the expected --help text from the program's own run without arguments, so a usage
// reworded after its first line needs no change here, while a new or reworded option line does.
TEST(help_version_export, every_program_answers_help_and_version)
{
    struct row {
        std::string tool;
        std::string banner;
        std::string usage_first;  // the first line of the usage
        // 255 for logrender, cuebuild and cueread, 1 for the others. An exit status keeps only its
        // low eight bits, so a program that ends with -1 is seen as 255.
        int usage_code;
        // Compared to the letter, so the option lines must stand in the order the program prints
        // them.
        std::string help;  // the lines after the usage
    };
    // Shared by logrender and cuebuild; for cuebuild it is appended after the -base line.
    const std::string relative =
        "  -relative  reads a bank's back-references as distances from their field, as bankpack writes them\n";
    const std::vector<row> rows = {
        {"logrender", "Tamblo VGM Test Output - v20220919\n",
         "logrender [-ay|-sn] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.vgm>\n",
         255, relative},
        {"cuebuild", "Tamblo VGM Test Output - v20240511\n",
         "cuebuild [-v] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.bin>\n", 255,
         "  -base <address>  the list's load address (>hhhh or 0xhhhh, even): a looping song ends with a link back "
         "to its loop\n" + relative},
        {"bankinspect", "Tamblo2 Stream Analysis Tool - v20200718\n\n",
         "bankinspect <name.sbf> <stream index (0-based)> [-old]\n", 1,
         "  -absolute  after the index: reads back-references as bank positions, as bankpack -absolute writes them\n"},
        {"bankfit", "Tamblo2 'Best' Packing Tool - v20210704\n\n",
         "bankfit [-maxsize <n>] [-args \"<args for tamblo2>\"] filename1 filename2 [...]\n", 1,
         "  -packer <program>  runs this compressor in place of tamblo2 (bankpack, for one)\n"
         "  -j <n>  runs n candidates at once, each into a trial bank of its own (0: one per processor)\n"
         "  -timeout <seconds>  stops a compressor run that takes longer; it counts as a run that printed no size\n"},
        {"bankpack", "Tamblo2 Bank Compressor - v20261224\n\n",
         "bankpack [-sn|-ay] [-absolute|-relative] [-fit] [-loop] [-q] <song1.psg> [<song2.psg> ...] <output.sbf>\n", 1,
         "  -sn  the songs are SN PSG files, as target76489 writes them (default)\n"
         "  -ay  the songs are AY PSG files, as target8910 writes them\n"
         "  -relative  back-references count from their own field, as the players and bankinspect read them "
         "(default)\n"
         "  -absolute  back-references hold bank positions, as logrender and cuebuild read them\n"
         "  -fit  merge the nearest tone periods until the songs' periods fit the bank's table of 256\n"
         "  -loop  a looping song (a loop file beside its PSG file) becomes two songs, its intro and its body\n"
         "  -q  quiet: only errors, the output's name and the size line\n"},
        {"cueread", "Import TI PlayList - v20210911\n", "cueread [-50] [-q] [-d] [-o <n>] [-add <n>] <filename>\n", 255,
         "  -d  list every block with its offset, the link, and where the list ends\n"
         "  -keep  write tone 1 to 3 and the noise under their own numbers, silent ones too\n"
         "  -from <offset>  read the list that starts at this byte offset of the file (decimal, or hex after 0x)\n"
         "  -base <address>  the list's load address (>hhhh or 0xhhhh): a last link back into the list becomes its "
         "loop\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.tool);
        temp_dir dir;
        // This run comes first because its output is the base that --help is measured against
        // below.
        const auto usage = run_tool(r.tool, {}, dir.path());
        EXPECT_EQ(usage.exit_code, r.usage_code);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the output begins with the banner and the first usage line. It also keeps the
        // --help comparison from passing on two empty outputs unnoticed.
        EXPECT_EQ(usage.out.rfind(r.banner + r.usage_first, 0), 0u) << usage.out;

        const auto help = run_tool(r.tool, {"--help"}, dir.path());
        EXPECT_EQ(help.exit_code, 0);
        // Equality of the whole output: nothing may come between the usage and the option lines,
        // or after them.
        EXPECT_EQ(help.out, usage.out + r.help);

        // Arguments after "--version" change nothing.
        for (const std::vector<std::string> &args : {std::vector<std::string>{"--version"}, {"--version", "a", "b"}}) {
            // In the second round "a" and "b" name files that do not exist, so a program that went
            // on to open its input could not print the banner alone and still end with 0 by
            // reading them.
            const auto version = run_tool(r.tool, args, dir.path());
            EXPECT_EQ(version.exit_code, 0);
            EXPECT_EQ(version.out, r.banner);
        }
        // Checked after all four runs in this folder. For logrender, cuebuild and bankpack the
        // last argument names the output, so a program that went on past --version could leave a
        // file called "b".
        EXPECT_TRUE(dir.files().empty());
    }
}
