// Show that every song tool (songview among them) and chip preparation tool answers "--version" with its banner alone and
// "--help" with its banner, its usage and a line for each option the usage does not explain, both with
// exit code 0 and without touching a file, and that without arguments it still prints exactly its usage.
#include "support/cli.h"

#include <gtest/gtest.h>

using namespace tamblo_test;

namespace {

// Holds the expected banner and usage text of eleven command-line programs and runs each program
// four ways against it. One table row supplies all four expected outputs: the banner by itself,
// the banner with usage and extra option lines for both help runs, and the banner with usage for
// the bare call. Two of the runs also get a small song and a set of working arguments, so that a
// program which carried on past the option would have something to work on. A cli_case carries the
// arguments, files and expectations of one run, and run_cli_case takes it together with the
// program's name.
struct program_row {
    // Used twice: run_cli_case picks the program by it, and SCOPED_TRACE labels failures with it,
    // so it has to be the program's exact name.
    std::string tool;
    // Includes the blank line after the title. This string is the whole expected output of
    // "--version", and the usage is appended straight to it, so a missing second newline here
    // would fail all four runs.
    std::string banner;
    // Neighbouring literals are joined without a break, so each line has to bring its own newline.
    // Dropping the one after "quiet verbose output" would make the test expect the next option on
    // the same line.
    std::string usage;
    // The default lets a row stop after its third string. Then "--help" has to print the banner
    // and the usage and nothing more, which suits a program whose usage already explains its
    // options. For an option that the usage leaves out, put its line here and not in usage,
    // because the run without arguments is compared with usage alone.
    std::string help_lines = "";  // what "--help" adds after the usage
};

// The text is compared as it stands, including indentation, the version in each banner and the
// spelling of each option, so a change to a program's messages needs the same change in its row. A
// further program is covered by adding a row; the test loop needs no edit.
const std::vector<program_row> programs = {
    {"songview", "Tamblo Song Picture Tool - v20261224\n\n",
     "songview [-q] [-ay] [-full] [-diff <song>] <song> <out.png>\n"
     "Draws a song as a piano roll: time across, notes up, one colour per channel,\n"
     "volume as brightness, noise channels on their own lanes below.\n"
     "-q - quiet verbose output\n"
     "-ay - a PSG file holds AY values (else SN)\n"
     "-full - draw every note from A0 to G#9 (else the song's notes, 3 semitones around)\n"
     "-diff <song> - draw that song faintly beneath and mark the rows that differ\n"
     "song - the entire name of ONE channel (the entire song will be found), or a PSG file (60hz).\n"
     "out.png - the picture to write\n"},
    {"cropquiet", "Tamblo2 Silence Trimming Tool - v20201008\n\n",
     "cropquiet [-q] [-skipstart] [-skipend] <song>\n"
     "Trims silence from beginning and end of a song.\n"
     "-q - quiet verbose output\n"
     "-skipstart - skip trimming the beginning\n"
     "-skipend - skip trimming the end\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"
     "Original files are renamed to .cropquiet.old\n"},
    {"addquiet", "Tamblo2 Silence Adding Tool - v20201008\n\n",
     "addquiet [-q] <start rows> <end rows> <song>\n"
     "Adds silence to the beginning and end of a song.\n"
     "-q - quiet verbose output\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"
     "Enter the number of rows for start and end, use 0 for no padding. 60 rows is 1 second.\n"
     "Original files are renamed to .addquiet.old\n"},
    {"deadscan", "Tamblo2 Mute Channel Finding Tool - v20201006\n\n",
     "deadscan [-q] <song>\n"
     "Reports if there are any muted channels in a song that can be deleted.\n"
     "-q - quiet verbose output\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"},
    {"retime", "Tamblo2 Change Speed Tool - v20201005\n\n",
     "retime [-q] [-notrigger] [-noarp] [-novol] <song> <output HZ>\n"
     "Changes the speed of an entire song in a lossy manner,\n"
     "(meaning data is discarded, so don't repeat it on the same song)\n"
     "-q - quiet verbose output\n"
     "-notrigger - don't check removed rows for noise trigger\n"
     "-noarp - don't check removed rows for arpeggio\n"
     "-novol - don't check removed rows for maximum volume\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n"
     "output HZ - desired playback rate in HZ\n"
     "  Note that trialdeck today only supports 25,50,30 and 60hz\n"
     "  Also note that the playback rate on the target is entirely up to you.\n"
     "Original files are renamed to .speed.old\n"},
    {"loudnorm", "Tamblo2 Song Volume Maximize Tool - v20210707\n\n",
     "loudnorm [-q] [-max <n>] <song>\n"
     "Maximizes the volume of a song.\n"
     "-q - quiet verbose output\n"
     "-max <n> - sets the maximum volume to <n> percent (default 100)\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and checked.\n"
     "Original files are renamed to .loudnorm.old\n"},
    {"notebudget", "Tamblo2 Tone Count reduction Tool - v20210701\n\n",
     "notebudget [-q] [-nonoise] [-accept] [-notes <x>] [-notetol <x>] <song>\n"
     "Removes less popular notes to reduce the total count in the song.\n"
     "For compression, 256 notes or fewer are required.\n"
     "-q - quiet verbose output\n"
     "-accept - accept a too-large note count - specify before -notes\n"
     "-notes <x> - reduce note count to 'x' or less. Set to 256 if not specified.\n"
     "-notetol <x> - tolerance - notes within 'x' of the TI musical frequency are considered tuned (default 1).\n"
     "-nonoise - do not include any noise channels in the conversion (helpful for SN)\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n"
     "Original files are renamed to .notebudget.old\n"},
    {"rumbler", "Tamblo2 Bass to SN Noise conversion Tool - v20201006\n\n",
     "rumbler [-q] [-nomute] <song>\n"
     "Converts tones lower in frequency than supported on the SN chip\n"
     "into periodic noise. A /new/ noise channel is written to support this.\n"
     "-q - quiet verbose output\n"
     "-nomute - in case of multiple basslines, the loudest one will be moved.\n"
     "          Quieter ones are /muted/ unless you pass this line.\n"
     "song - pass in the entire name of ONE channel, the entire song will be found and updated.\n"
     "Original files are renamed to .rumbler.old\n"},
    {"target76489", "Tamblo2 PSG Prep Tool - v20240414\n\n",
     "target76489 <tone1> <tone2> <tone3> <noise> <output>\n"
     "  You must specify 4 channels to prepare - three tone and one noise.\n"
     "  It is up to you to ensure that you are placing the correct data.\n"
     "  The frequency is not verified - again, up to you to verify they are the same.\n"
     "  You may leave a channel blank by passing '-' instead of a filename.\n"
     "  Volumes will be mapped to the PSG range, and the noise channel\n"
     "  will be mapped against tone3 where possible. (Pre-process using\n"
     "  other tools to force it one way or another.)\n"
     "  The output file is ready for compression with tamblo2.\n"},
    {"target8910", "Tamblo2 AY Prep Tool - v20201006\n\n",
     "target8910 <tone1> <tone2> <tone3> <noise> <output>\n"
     "  You must specify 4 channels to prepare - three tone and one noise.\n"
     "  It is up to you to ensure that you are placing the correct data.\n"
     "  The frequency is not verified - again, up to you to verify they are the same.\n"
     "  You may leave a channel blank by passing '-' instead of a filename.\n"
     "  Volumes will be mapped to the AY range, and the noise volume\n"
     "  will be mapped against whichever tone is closest. (Pre-process using\n"
     "  other tools to force it one way or another.)\n"
     "  The output file is ready for compression with tamblo2.\n"},
    {"target6581", "Tamblo2 SID Prep Tool - v20201006\n\n",
     "target6581 <tone1|noise1> <tone2|noise2> <tone3|noise3> <output>\n"
     "  You must specify 3 channels to prepare - any combination of tone and/or noise.\n"
     "  It is up to you to ensure that you are placing the correct data.\n"
     "  You may leave a channel blank by passing '-' instead of a filename.\n"
     "  The output file is ready for compression with tamblo2.\n"},
};

}  // namespace

// One test covers the whole table, so the song and the arguments are built once and shared by all
// rows. That works because they are const and each program gets its own copy of the argument list
// with the option in front.
TEST(help_version_song, every_program_answers_from_its_table)
{
    // Arguments that would make any of these programs change files, had it gone on.
    const std::string rows = channel_text({{0x100, 9}, {0x100, 0}});
    // Two channel files with a common prefix make up the song, one tone and one noise. By their
    // usage texts the song tools find the entire song from the name of one channel, so naming the
    // tone file is enough to put both at risk.
    const std::map<std::string, std::string> song = {{"tune_ton00.60hz", rows}, {"tune_noi00.60hz", rows}};
    // The same two names and contents as in song, but as optional strings, the form in which a
    // case states what it expects of the files afterwards. Both maps take their contents from
    // rows, so the expected state cannot drift from the starting state.
    const std::map<std::string, std::optional<std::string>> untouched = {{"tune_ton00.60hz", rows},
                                                                         {"tune_noi00.60hz", rows}};
    // One list has to serve programs with different usages. By those, retime would read the first
    // two as a song and an output rate of 30, while target76489 would read all five as tone1,
    // tone2, tone3, noise and output.
    const std::vector<std::string> work = {"tune_ton00.60hz", "30", "tune_ton00.60hz", "tune_noi00.60hz", "out.psg"};
    for (const program_row &p : programs) {
        // The case names repeat for each program, so a failure in "--help" would not tell which
        // program it belongs to without this trace.
        SCOPED_TRACE(p.tool);
        // The option has to come first, before the working arguments are appended. The version
        // list ends up as "--version", "tune_ton00.60hz", "30" and so on, six arguments in all.
        std::vector<std::string> version = {"--version"}, help = {"--help"};
        version.insert(version.end(), work.begin(), work.end());
        help.insert(help.end(), work.begin(), work.end());
        // The third case repeats "--help" with neither files nor further arguments and expects the
        // same text as the second, which shows that the answer does not depend on what follows the
        // option. The last case is the only one to ask for exit code 1, and it leaves out
        // help_lines.
        const std::vector<cli_case> cases = {
            {.name = "--version", .args = version, .files = song, .out = p.banner, .after = untouched,
             .only_files = true},
            {.name = "--help", .args = help, .files = song, .out = p.banner + p.usage + p.help_lines,
             .after = untouched, .only_files = true},
            {.name = "--help alone", .args = {"--help"}, .out = p.banner + p.usage + p.help_lines},
            {.name = "no arguments", .args = {}, .exit_code = 1, .out = p.banner + p.usage},
        };
        for (const cli_case &c : cases)
            run_cli_case(p.tool, c);
    }
}
