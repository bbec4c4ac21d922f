// Show that the VGM readers and the preview players answer "--help" with their usage and one line
// for each option beyond it, and "--version" with their banner (the players, which have none, with
// their version line), both with exit code 0, while no argument still prints the usage alone.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tamblo_test;

namespace {

// Keeps the messages of two VGM readers and two preview players as separate pieces and joins them
// into the expected output of each run. The readers print a banner followed by their usage; the
// players print a common usage line followed by a line naming their chip. A table of program,
// arguments, exit code and output drives the single test, which turns each row into a cli_case for
// run_cli_case.
const std::string chipsniff_banner = "CHIPSNIFF - v20201001\n\n";
const std::string chipsniff_usage = "chipsniff <filename>\n <filename> - VGM file to read.\n";
const std::string vgmread_banner = "Tamblo VGM Import - v20261224\n\n";
const std::string vgmread_usage =
    "vgmread [-q] <file.vgm|file.vgz> [<song prefix>]\n"
    " -q - quieter: progress lines become a spinner\n"
    " <file.vgm|file.vgz> - VGM file to read, plain or gzip-compressed\n"
    " <song prefix> - the channel files are <prefix>_tonNN.<rate>hz and <prefix>_noiNN.<rate>hz\n"
    "                 (default: the input file name)\n";
// Both players share this line and differ only in the version line after it, "SN PSG version" or
// "AY PSG version".
const std::string player_usage = "Example SBF player for Windows. Pass in the name of an SBF file\n";
const std::string player_options =
    "  -wav <file>  render the whole song into a WAV file as fast as possible, with no sound device\n"
    "  -stems <prefix>  render each channel alone into <prefix>_tone1.wav, _tone2.wav, _tone3.wav and _noise.wav\n"
    "  -absolute  read the bank's back-references in the absolute form instead of the relative one\n"
    "  -loops <n>  play the body of a looping song n more times (a bank of intro and body, or of one song)\n";

}  // namespace

TEST(help_version_vgm, help_version_and_the_bare_usage)
{
    struct row {
        const char *tool;
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    // The bare call ends with 255 for the readers and 1 for the players, so the exit code is a
    // column of its own. chipsniff has a second "--help" row with a file name behind it: tune.vgm
    // is never created, and the answer must still be the help.
    const std::vector<row> rows = {
        {"chipsniff", {"--version"}, 0, chipsniff_banner},
        {"chipsniff", {"--help"}, 0, chipsniff_banner + chipsniff_usage + "  -q  quieter: progress lines become a spinner\n"},
        {"chipsniff", {"--help", "tune.vgm"}, 0, chipsniff_banner + chipsniff_usage + "  -q  quieter: progress lines become a spinner\n"},
        {"chipsniff", {}, 255, chipsniff_banner + chipsniff_usage},
        {"vgmread", {"--version"}, 0, vgmread_banner},
        // Its usage explains every option already.
        {"vgmread", {"--help"}, 0, vgmread_banner + vgmread_usage},
        {"vgmread", {}, 255, vgmread_banner + vgmread_usage},
        {"previewti", {"--version"}, 0, "SN PSG version\n"},
        {"previewti", {"--help"}, 0, player_usage + "SN PSG version\n" + player_options},
        {"previewti", {}, 1, player_usage + "SN PSG version\n"},
        {"previewgi", {"--version"}, 0, "AY PSG version\n"},
        {"previewgi", {"--help"}, 0, player_usage + "AY PSG version\n" + player_options},
        {"previewgi", {}, 1, player_usage + "AY PSG version\n"},
    };
    for (const row &r : rows) {
        // The first argument names the case, and the empty check has to come before args[0] is
        // read. Both chipsniff help rows are therefore called "--help".
        cli_case c{.name = r.args.empty() ? "no argument" : r.args[0], .args = r.args, .exit_code = r.exit_code,
                   .out = r.out, .only_files = true};
        run_cli_case(r.tool, c);
    }
}
