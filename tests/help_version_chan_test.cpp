// Show that every channel tool answers "--version" with its banner alone and "--help" with its banner,
// its usage and a line for each option the usage does not show, both with exit code 0 and without
// touching the files named after them, and that without arguments it still prints exactly its usage.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

namespace {

// Expected output of one channel tool, held in three pieces because each run is compared with a
// different sum of them: the banner for --version, all three for --help, banner and usage for no
// arguments. The rows of TOOLS fill these members by position, so their order matters.
struct chan_tool_text {
    std::string tool;
    // Each banner in TOOLS ends in two newlines, so the empty line after the title is part of what
    // --version is expected to print.
    std::string banner;
    std::string usage;
    // No row of TOOLS gives this member, so it stays empty and --help is expected to print the
    // same text as a run without arguments. A tool with an option its usage does not show needs a
    // fourth string in its row.
    std::string help_lines = "";  // the lines --help adds after the usage
};

// The adjacent literals of a usage join into one string, so no comma may stand between them. In
// the hisssnap row, a comma after the first usage line would move the rest into help_lines: --help
// would still match, and only the run without arguments would fail. The texts follow what each
// tool prints, not its name: evenlevel announces .smooth.old as its backup.
const std::vector<chan_tool_text> TOOLS = {
    {"levelcap", "Tamblo2 Volume Clamping Tool - v20201008\n\n",
     "levelcap <max> <channel input>\n"
     "Clamps any volume louder than max (1-254). 0 is mute, 255 is maximum.\n"
     "Original file is renamed to .levelcap.old\n"},
    {"evenlevel", "Tamblo2 Volume Smoothing Tool - v20200919\n\n",
     "evenlevel [-hermite|-cubic] <channel input>\n"
     "Performs a smoothing function on the volume component.\n"
     "Original file is renamed to .smooth.old\n"
     "-hermite - Use a Hermite interpolation instead of average\n"
     "-cubic - use a cubic interpolation instead of average\n"},
    {"levelquant", "Tamblo2 Volume Resolution Reduction Tool - v20200919\n\n",
     "levelquant <channel input> <new cnt>\n"
     "Reduces the number of distinct volume levels from 256 to 'new cnt'\n"
     "Note that values greater than or equal to 16 are unlikely to affect the final file.\n"
     "Original file is renamed to .levelquant.old\n"},
    {"pitchclamp", "Tamblo2 Tone Clipping Tool - v20200924\n\n",
     "pitchclamp (-SN|-AY|-SID) <channel input>\n"
     "Based on the specified output chip, clips any out-of-range\n"
     "tones to the minimum or maximum permitted.\n"
     "Original file is renamed to .pitchclamp.old\n"},
    {"pitchgate", "Tamblo2 Tone Muting Tool - v20201004\n\n",
     "pitchgate (-SN|-AY|-SID) <channel input>\n"
     "Based on the specified output chip, mutes any out-of-range tones.\n"
     "Original file is renamed to .pitchgate.old\n"},
    {"pitchmul", "Tamblo2 Pitch Scaling Tool - v20210707\n\n",
     "pitchmul <scale> <channel input>\n"
     "Scales the frequency of the input channel. Whole octaves are\n"
     "usually double (2.0, which on most chips is lower), or half\n"
     "(0.5, which on most chips is higher).\n"
     "Original file is renamed to .pitch.old\n"},
    {"hissmode", "Tamblo2 SN Noise Type Force Tool - v20201008\n\n",
     "hissmode <-white|-periodic> <noise channel input>\n"
     "Forces all noise in a channel to either white noise or periodic noise.\n"
     "Original file is renamed to .hissmode.old\n"},
    {"hisssnap", "Tamblo2 SN Noise Fix Tool - v20201006\n\n",
     "hisssnap <noise channel input>\n"
     "Remaps noise frequencies to fixed SN rates.\n"
     "Original file is renamed to .hisssnap.old\n"},
    {"hissfollow", "Tamblo2 HissFollow Tool - v20240414\n\n",
     "hissfollow <noise_chan> <tone_chan> [P|W]\n"
     "Merges tone_chan into noise_chan when not muted.\n"
     "Noise volume is preserved, as are flags.\n"
     "Optionally, add a 'P' or 'W' to force periodic or\n"
     "white noise when overwriting. Usually will want P\n"
     "Original files are renamed to .hissfollow.old\n"},
    {"interleave2", "Tamblo2 Arpeggio Tool - v20201005\n\n",
     "interleave2 <chan1> <chan2>\n"
     "Performs an arpeggio where appropriate of two channels.\n"
     "chan2 is merged into chan1, alternating when conflicting.\n"
     "Original files are renamed to .arp.old\n"},
    {"interleave3", "Tamblo2 Arpeggio3 Tool - v20201005\n\n",
     "interleave3 <chan1> <chan2> <chan3>\n"
     "Performs an arpeggio where appropriate of three channels.\n"
     "chan3 and chan2 are merged into chan1, alternating when conflicting.\n"
     "Original files are renamed to .arp3.old\n"},
    {"backfill", "Tamblo2 Underlay Tool - v20240414\n\n",
     "backfill <chan1> <chan2>\n"
     "Merges chan2 into chan1, but chan1 always gets priority.\n"
     "Original files are renamed to .underlay.old\n"},
    {"twincull", "Tamblo2 Duplicates Tool - v20201005\n\n",
     "twincull <chan1> <chan2>\n"
     "Mutes channel 2 any time both channels have the same note.\n"
     "If chan2 was louder, its volume is transfered to chan1.\n"
     "Original files are renamed to .dupes.old\n"},
    {"hissblend", "Tamblo2 Noise Merge Tool - v20210707\n\n",
     "hissblend <chan1> <chan2>\n"
     "Merges chan2 into chan 1 by taking the louder of the two channels.\n"
     "Original files are renamed to .merge.old\n"},
};

}  // namespace

// Runs three cases for each of the fourteen tools, 42 in all; a new tool needs only its row in
// TOOLS.
TEST(help_version_chan, every_channel_tool_answers_help_and_version)
{
    // Names every tool would take as its files, so one that went on after answering would show it.
    const std::string rows = channel_text({{0x20, 10}, {0x40, 0}});
    // Three names, because interleave3 takes the most files of these tools and would lack an input
    // with fewer.
    const std::vector<std::string> names = {"a_noi00.60hz", "b_ton00.60hz", "c_ton01.60hz"};
    const std::map<std::string, std::string> files = {{names[0], rows}, {names[1], rows}, {names[2], rows}};
    // The same texts again, in the map type the after member takes. The usages announce that
    // originals are renamed to .old names, so a tool that did its work would leave a different set
    // of files.
    const std::map<std::string, std::optional<std::string>> unchanged = {
        {names[0], rows}, {names[1], rows}, {names[2], rows}};
    for (const chan_tool_text &t : TOOLS) {
        // The case names repeat for every tool, so a failure needs this trace to tell which one it
        // came from.
        SCOPED_TRACE(t.tool);
        // The switch goes in first and the file names are appended, giving for example --help
        // a_noi00.60hz b_ton00.60hz c_ton01.60hz.
        std::vector<std::string> help = {"--help"}, version = {"--version"};
        help.insert(help.end(), names.begin(), names.end());
        version.insert(version.end(), names.begin(), names.end());
        // Built anew for each tool, as the expected text depends on its row. The last case leaves
        // out help_lines, since only --help adds them, and expects exit code 1. Designated
        // initialisers must keep the order in which cli_case declares its members.
        const cli_case cases[] = {
            {.name = "--version", .args = version, .files = files, .out = t.banner, .after = unchanged,
             .only_files = true},
            {.name = "--help", .args = help, .files = files, .out = t.banner + t.usage + t.help_lines,
             .after = unchanged, .only_files = true},
            {.name = "no arguments", .exit_code = 1, .out = t.banner + t.usage},
        };
        for (const cli_case &c : cases)
            run_cli_case(t.tool, c);
    }
}
