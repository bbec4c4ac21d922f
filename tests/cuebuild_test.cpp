// Show that cuebuild fits a song to the SN76489 and writes it as a TI sound list holding only the
// rows where something audible changes: exact blocks for attenuation, period and noise changes,
// long stretches split into blocks the duration byte can count, a silent lead-in kept, the end
// block standing for a last silent row, tone 3 carrying a noise's own rate even while silent or
// without a slot, the verbose lines, the front end's options, and failures that write nothing
// or end with a non-zero code.
#include "sbf_build.h"
#include "support/cli.h"
#include "support/sbf_forms.h"

#include <gtest/gtest.h>

#include <map>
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

// Cases that compare the full output put this first, including those that stop at a bad argument,
// since the banner is printed before the arguments are judged.
const std::string banner = "Tamblo VGM Test Output - v20240511\n";
// Expected after the banner, with exit code 255, when there are fewer than two arguments; an
// unknown option gives its own message instead.
const std::string usage =
    "cuebuild [-v] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.bin>\n"
    " -v - verbose output\n"
    " -sbfsong x - import SBF song 'x' instead of song 0\n"
    " <file prefix> - PSG file prefix or full psg file\n"
    " <track1> etc - instead of a prefix, you may explicitly list the files to play\n"
    " <outputfile.bin> - data file to write\n"
    "Prefix will search for 60hz, 50hz, 30hz, and 25hz in that order.\n"
    "Non-prefix can be a list of track files, or a single PSG file.\n";
// The name out.bin is fixed in this text, so a case using it must write to that file; the case
// with another output path spells the line out itself.
const std::string going = "Going to write TI Sound List format binary file 'out.bin'\n";

// A block is a count of chip bytes, those bytes, and a duration in ticks. Here 4 bytes set
// attenuation 15, which is silence, on the three tones and the noise, and duration 0 stops the
// list. That makes 6 bytes, which are part of each "Wrote" size that ends with this block.
const std::string end_block = byte_string({0x04, 0x9F, 0xBF, 0xDF, 0xFF, 0x00});

// The pass's five counter lines.
std::string counts(int custom, int moved, int mutes, int clipped, int noises)
{
    // The order of the lines matters, because they are matched as one run of text; run_lists also
    // expects the "Going to write" line directly after them.
    return std::to_string(custom) + " custom noises (non-lossy)\n" + std::to_string(moved) +
           " tones moved   (non-lossy)\n" + std::to_string(mutes) + " mutes mapped  (non-lossy)\n" +
           std::to_string(clipped) + " tones clipped (lossy)\n" + std::to_string(noises) + " noises mapped (lossy)\n";
}

// A song given as channel files in slot order; names with "_noi" are noise channels.
struct list_case {
    // Passed on as the name of the command-line case.
    std::string name;
    // The order here becomes the order of the arguments and so of the slots. The names are also
    // the file names, so they must differ within one case or a later channel would replace an
    // earlier one.
    std::vector<std::pair<std::string, row_list>> channels;
    std::string list;  // the whole output file
    // Left empty, it means the counters are not checked, which is not the same as expecting five
    // zeros.
    std::string counts = {};  // the counter lines, when they matter
};

// Turns each song into a command line, with one argument and one input file per channel and
// out.bin last. It then checks the written bytes and the size in the report, so a wrong list shows
// up in both.
void run_lists(const std::vector<list_case> &cases)
{
    for (const list_case &c : cases) {
        cli_case run{.name = c.name};
        for (const auto &[name, content] : c.channels) {
            run.args.push_back(name);
            run.files[name] = channel_text(content);
        }
        run.args.push_back("out.bin");
        run.after["out.bin"] = c.list;
        // The expected size comes from the expected bytes, so a case need not count them. Joining
        // the texts also demands that nothing is printed between the "Going to write" line and the
        // result when -v is absent.
        run.out_has = {going + "- Wrote " + std::to_string(c.list.size()) + " bytes\n** DONE **\n"};
        // The counter text is joined to the line that follows it, so the two must be adjacent in
        // the output.
        if (!c.counts.empty())
            run.out_has.push_back(c.counts + going);
        run_cli_case("cuebuild", run);
    }
}

// Volumes fall by about 2 dB per attenuation step: in the cases below 202 becomes 1, 160 becomes
// 2, 128 becomes 3 and 80 becomes 5. The result is the low four bits of the attenuation byte, so a
// loud tone 1 is 0x90 and the same tone at 160 is 0x92.
const int LOUD = 254;  // attenuation 0
// Comes out as noise byte 0xE4: 0xE0 selects the noise register, 4 is the white bit and the low
// two bits 0 pick the fixed period 16. The periodic noise 0x20040 below has no white bit and rate
// 2, for period 64, so it becomes 0xE2.
const int WHITE16 = 0x10;  // noise at the fixed period 16, white
// This flag asks for the noise byte to be written again even if it has not changed, which restarts
// the noise on the chip. Without it an unchanged noise adds nothing to the list.
const int TRIG = 0x10000;

}  // namespace

// Every expected list follows from comparing a row with the state already sent. Rows that change
// nothing lengthen the block before them, and a change opens a new block holding just the changed
// bytes.
TEST(cuebuild, blocks_of_changes)
{
    // A tone period takes two bytes: 0x123 is sent as 0x83, with the low four bits, then 0x12,
    // with the upper six. The second byte has no register number, so the pair must stay together
    // and in this order. Within a block the attenuation comes before the period, and the channels
    // follow in the order tone 1, 2, 3, noise. The clipped case sends 1023 for 1500, which gives
    // 0x8F and 0x3F.
    run_lists({
        {"a silent song is only the end block", {{"a", rows_repeat(0x100, 0, 5)}}, end_block},
        {"a silent lead-in keeps its time in a block that changes nothing; one note lasts its rows",
         {{"a", rows_repeat(1, 0, 10) + rows_repeat(0x123, LOUD, 10)}},
         byte_string({1, 0x9F, 10, 3, 0x90, 0x83, 0x12, 10}) + end_block},
        {"all four channels new on the first row",
         {{"a", {{0x100, 254}}}, {"b", {{0x200, 202}}}, {"c", {{0x300, 160}}}, {"n_noi", {{TRIG | WHITE16, 128}}}},
         byte_string({11, 0x90, 0x80, 0x10, 0xB1, 0xA0, 0x20, 0xD2, 0xC0, 0x30, 0xF3, 0xE4, 1}) + end_block},
        {"a volume change alone is one byte",
         {{"a", rows_repeat(0x123, 160, 2) + rows_repeat(0x123, 80, 3)}},
         byte_string({3, 0x92, 0x83, 0x12, 2, 1, 0x95, 3}) + end_block},
        {"a period change alone is two bytes",
         {{"a", rows_repeat(0x123, LOUD, 2) + rows_repeat(0x124, LOUD, 1)}},
         byte_string({3, 0x90, 0x83, 0x12, 2, 2, 0x84, 0x12, 1}) + end_block},
        {"a noise triggered on every row is written on every row",
         {{"n_noi", rows_repeat(TRIG | WHITE16, LOUD, 3)}},
         byte_string({2, 0xF0, 0xE4, 1, 1, 0xE4, 1, 1, 0xE4, 1}) + end_block},
        {"an untriggered noise is written once; periodic noise at period 64",
         {{"n_noi",
           rows_repeat(TRIG | WHITE16, LOUD, 1) + rows_repeat(WHITE16, LOUD, 2) + rows_repeat(0x20040, LOUD, 1)}},
         byte_string({2, 0xF0, 0xE4, 3, 1, 0xE2, 1}) + end_block},
        {"a tone word of 7 or less writes only its attenuation; the end block is the last silent row",
         {{"a", rows_repeat(5, LOUD, 2) + rows_repeat(5, 0, 2)}},
         byte_string({1, 0x90, 2, 1, 0x9F, 1}) + end_block},
        {"a last row that sounds is followed by the end block's tick",
         {{"a", rows_repeat(0x123, LOUD, 2) + rows_repeat(0x123, 0, 1) + rows_repeat(0x123, LOUD, 1)}},
         byte_string({3, 0x90, 0x83, 0x12, 2, 1, 0x9F, 1, 1, 0x90, 1}) + end_block},
        {"a silent channel keeps its period; sounding again writes only what changed",
         {{"a", row_list{{0x123, LOUD}, {0x200, 0}, {0x123, LOUD}, {0x124, LOUD}}}},
         byte_string({3, 0x90, 0x83, 0x12, 1, 1, 0x9F, 1, 1, 0x90, 1, 2, 0x84, 0x12, 1}) + end_block},
        {"roles without a slot write nothing",
         {{"a", {{0x100, LOUD}}}, {"b", {{0x200, LOUD}}}},
         byte_string({6, 0x90, 0x80, 0x10, 0xB0, 0xA0, 0x20, 1}) + end_block},
        {"a period above 1023 is clipped and counted",
         {{"a", {{1500, LOUD}}}},
         byte_string({3, 0x90, 0x8F, 0x3F, 1}) + end_block, counts(0, 0, 0, 1, 0)},
    });
}

// A duration byte counts 1 to 255 ticks, and 0 would end the list: a longer stretch goes on in
// further blocks, each opened by a byte that changes nothing.
TEST(cuebuild, long_stretches)
{
    // 600 rows split as 255 + 255 + 90. In the case of a note followed by 400 silent rows, the end
    // block's own tick stands for the last one, leaving 399 = 255 + 144. The filler repeats an
    // attenuation byte, even for the noise: 0xF0 is harmless there, while repeating 0xE4 would
    // restart the noise and be heard.
    run_lists({
        {"255 rows fit one block", {{"a", rows_repeat(0x123, LOUD, 255)}},
         byte_string({3, 0x90, 0x83, 0x12, 255}) + end_block},
        {"256 rows", {{"a", rows_repeat(0x123, LOUD, 256)}},
         byte_string({3, 0x90, 0x83, 0x12, 255, 1, 0x90, 1}) + end_block},
        {"600 rows", {{"a", rows_repeat(0x123, LOUD, 600)}},
         byte_string({3, 0x90, 0x83, 0x12, 255, 1, 0x90, 255, 1, 0x90, 90}) + end_block},
        {"the repeated byte is the first role's, here the noise", {{"n_noi", rows_repeat(WHITE16, LOUD, 300)}},
         byte_string({2, 0xF0, 0xE4, 255, 1, 0xF0, 45}) + end_block},
        {"a silent stretch after a note, its last row the end block's",
         {{"a", rows_repeat(0x123, LOUD, 1) + rows_repeat(0x123, 0, 400)}},
         byte_string({3, 0x90, 0x83, 0x12, 1, 1, 0x9F, 255, 1, 0x9F, 144}) + end_block},
        {"a lead-in of 300 rows", {{"a", rows_repeat(1, 0, 300) + rows_repeat(0x123, LOUD, 1)}},
         byte_string({1, 0x9F, 255, 1, 0x9F, 45, 3, 0x90, 0x83, 0x12, 1}) + end_block},
    });
}

// A noise of its own rate follows tone 3: tone 3's period must reach the chip even while tone 3
// is silent. Without a tone 3 slot the chip's tone 3 is free and carries it; only when all three
// tones sound does the noise fall back to the nearest fixed rate.
TEST(cuebuild, noise_of_its_own_rate)
{
    // Period 0x64 goes to tone 3 as 0xC4, 0x06, and 0xE7 selects white noise at tone 3's rate.
    // When the next row asks for 0x78, only 0xC8, 0x07 is sent, because the noise byte is
    // unchanged. The custom count goes up once per such row, hence 2. With three tones sounding,
    // period 100 falls back to 64, the nearest of 16, 32 and 64, which gives 0xE6 and counts as a
    // lossy mapping.
    run_lists({
        {"silent tone 3 carries the noise's period",
         {{"a", rows_repeat(1, 0, 2)}, {"b", rows_repeat(1, 0, 2)}, {"c", rows_repeat(1, 0, 2)},
          {"n_noi", {{0x64, LOUD}, {0x78, LOUD}}}},
         byte_string({4, 0xC4, 0x06, 0xF0, 0xE7, 1, 2, 0xC8, 0x07, 1}) + end_block, counts(2, 0, 0, 0, 0)},
        {"a playing tone 3 moves to a free tone 2",
         {{"a", {{0x100, LOUD}}}, {"b", {{1, 0}}}, {"c", {{0x300, LOUD}}}, {"n_noi", {{0x64, LOUD}}}},
         byte_string({10, 0x90, 0x80, 0x10, 0xB0, 0xA0, 0x30, 0xC4, 0x06, 0xF0, 0xE7, 1}) + end_block,
         counts(0, 1, 0, 0, 0)},
        {"a silent noise writes no tone 3 period",
         {{"a", rows_repeat(1, 0, 3)}, {"b", rows_repeat(1, 0, 3)}, {"c", rows_repeat(1, 0, 3)},
          {"n_noi", {{0x64, LOUD}, {0x78, 0}, {0x78, 0}}}},
         byte_string({4, 0xC4, 0x06, 0xF0, 0xE7, 1, 1, 0xFF, 1}) + end_block},
        {"without a tone 3 slot the chip's tone 3 carries the period",
         {{"a", rows_repeat(1, 0, 2)}, {"n_noi", {{0x64, LOUD}, {0x78, LOUD}}}},
         byte_string({4, 0xC4, 0x06, 0xF0, 0xE7, 1, 2, 0xC8, 0x07, 1}) + end_block, counts(2, 0, 0, 0, 0)},
        {"a noise alone, of its own rate", {{"n_noi", {{0x64, LOUD}}}},
         byte_string({4, 0xC4, 0x06, 0xF0, 0xE7, 1}) + end_block, counts(1, 0, 0, 0, 0)},
        {"all three tones sound: the nearest fixed rate",
         {{"a", {{0x100, LOUD}}}, {"b", {{0x200, LOUD}}}, {"c", {{0x300, LOUD}}}, {"n_noi", {{0x64, LOUD}}}},
         byte_string({11, 0x90, 0x80, 0x10, 0xB0, 0xA0, 0x20, 0xD0, 0xC0, 0x30, 0xF0, 0xE6, 1}) + end_block,
         counts(0, 0, 0, 0, 1)},
    });
}

// Verbose output has one line per song row, but the bytes appear on the row where a block is
// written, so a line may show no bytes or those of two blocks.
TEST(cuebuild, verbose_lines)
{
    // The silent first row makes a lead-in that is not written until the note starts, so the
    // second verbose line shows both 01 9F and the five bytes of the note's block.
    const row_list tone = {{1, 0}, {0x123, LOUD}, {0x123, LOUD}, {0x123, 160}};
    // Starts on the same row as the tone, so both changes must share one block; the noise has no
    // trigger flag, so its byte appears once for its three sounding rows.
    const row_list noise = {{WHITE16, 0}, {WHITE16, LOUD}, {WHITE16, LOUD}, {WHITE16, LOUD}};
    // Durations are missing from the verbose lines since a block's length is not known until the
    // next change. The file does hold them: the blocks take 3 + 7 + 3 bytes and the end block 6,
    // which makes the 19 reported.
    run_cli_case("cuebuild",
                 {.name = "one line per row: state, then the bytes in their columns",
                  .args = {"-v", "a", "n_noi", "out.bin"},
                  .files = {{"a", channel_text(tone)}, {"n_noi", channel_text(noise)}},
                  .out = banner + "Reading TONE channel 0 from a... read 4 lines\n"
                                  "Reading NOISE channel 1 from n_noi... read 4 lines\n" +
                         counts(0, 0, 0, 0, 0) + going +
                         "0F 001 0F 005  -> \n"
                         "00 123 00 004  -> 01 9F 05 90 83 12 F0 E4 \n"
                         "00 123 00 004  -> \n"
                         "02 123 00 004  -> 01 92             \n"
                         "- Wrote 19 bytes\n** DONE **\n",
                  .after = {{"out.bin", byte_string({1, 0x9F, 1, 5, 0x90, 0x83, 0x12, 0xF0, 0xE4, 2, 1, 0x92, 1}) +
                                            end_block}}});
    // Row 256 changes nothing in the song, yet its line must show 01 90, because the first block
    // is full at 255 ticks. The size is 5 + 3 + 6 = 14 bytes.
    run_cli_case("cuebuild",
                 {.name = "a block split for length shows its repeated byte",
                  .args = {"-v", "a", "out.bin"},
                  .files = {{"a", channel_text(rows_repeat(0x123, LOUD, 256))}},
                  .out_has = {"00 123  -> \n00 123  -> 01 90 \n- Wrote 14 bytes\n"}});
}

TEST(cuebuild, front_end)
{
    const std::string one = channel_text({{0x100, LOUD}});
    // The same expected list serves the prefix, PSG and AY cases: period 0x100 at attenuation 0
    // for one tick. Sharing it shows that the way a song is read in does not alter what is
    // written.
    const std::string one_list = byte_string({3, 0x90, 0x80, 0x10, 1}) + end_block;
    // A small bank with one tone and its volume, built in memory so that the bank case needs no
    // stored file. Its tone table entry 0x1FE must come out as 0x8E, 0x1F.
    sbf_song_streams s;
    s[SBF_TIME] = std::vector<uint8_t>{0x80};
    s[SBF_TONE1] = std::vector<uint8_t>{0};
    s[SBF_VOLUME1] = std::vector<uint8_t>{0x00};
    const std::vector<uint8_t> b = sbf_build_bank({s}, {sbf_tone_entry_sn(0x1FE)}, {}).value();
    // Copied by iterator range, since a bank may contain zero bytes and a copy from a C string
    // would stop at the first.
    const std::string bank(b.begin(), b.end());
    // The prefix case has no 60hz files, so the search goes on to 50hz; rows meant for 1/50 s but
    // played at 1/60 s run at 60 / 50 = 120% speed, as the warning says. In the AY case the noise
    // value 0x1D is above 7 and brings up the warning, but that channel is silent, so the list
    // stays the same as for the SN file.
    for (const cli_case &c : std::vector<cli_case>{
             {.name = "no arguments", .exit_code = 255, .out = banner + usage},
             {.name = "one argument", .args = {"out.bin"}, .exit_code = 255, .out = banner + usage},
             {.name = "unknown option", .args = {"-x", "a", "out.bin"}, .files = {{"a", one}}, .exit_code = 255,
              .out = banner + "\rUnknown command '-x'\n", .after = {{"out.bin", std::nullopt}}},
             {.name = "-v is cuebuild's, -ay is not", .args = {"-ay", "a", "out.bin"}, .files = {{"a", one}},
              .exit_code = 255, .out = banner + "\rUnknown command '-ay'\n"},
             {.name = "a file prefix", .args = {"t", "out.bin"},
              .files = {{"t", ""}, {"t_ton00.50hz", one}, {"t_noi00.50hz", channel_text({{WHITE16, 0}})}},
              .out_has = {"Working with prefix 't'... Found extension 50hz\n",
                          "read 1 lines\n* Warning: the song is at 50 Hz but every row is written as 1/60 s, so it "
                          "plays at 120% speed; 'retime t_ton00.50hz 60' brings it to 60 Hz\n"},
              .after = {{"out.bin", one_list}}},
             {.name = "a 60 Hz song set is not warned about", .args = {"t", "out.bin"},
              .files = {{"t", ""}, {"t_ton00.60hz", one}}, .out_lacks = {"Warning"}},
             {.name = "a PSG file is read as SN values", .args = {"s.psg", "out.bin"},
              .files = {{"s.psg", "0x00100,0x0,0x00001,0xF,0x00001,0xF,0x00005,0xF\n"}},
              .out_lacks = {"Warning"}, .after = {{"out.bin", one_list}}},
             {.name = "an AY file is warned about and written as it stands", .args = {"a.psg", "out.bin"},
              .files = {{"a.psg", "0x00100,0x0,0x00001,0xF,0x00001,0xF,0x0001D,0xF\n"}},
              .out_has = {"Reading NOISE channel 3 from a.psg... read 1 lines\n"
                          "* Warning: 'a.psg' holds a tone period above 1023 or a noise above 7, which no SN file "
                          "has: it looks like an AY file, as target8910 writes them, which logrender plays with -ay\n"},
              .after = {{"out.bin", one_list}}},
             {.name = "a bank is taken as SN", .args = {"b.sbf", "out.bin"}, .files = {{"b.sbf", bank}},
              .out_has = {"SBF import b.sbf...\nWarning: assuming SBF is an SN file, not AY or SID.\nRead 2 lines\n"},
              .after = {{"out.bin", byte_string({3, 0x90, 0x8E, 0x1F, 1}) + end_block}}},
             {.name = "-relative reads a bank's back-references as distances", .args = {"-relative", "b.sbf", "out.bin"},
              .files = {{"b.sbf", tamblo_test::sbf_forms_bank(SBF_REF_RELATIVE)}}, .out_has = {"Read 41 lines\n"}},
             {.name = "tone channel 3 outside slot 2 is warned about", .args = {"n_noi", "a", "a", "a", "out.bin"},
              .files = {{"a", one}, {"n_noi", channel_text({{WHITE16, 0}})}},
              .out_has = {"Warning: tone channel 3 is not index 3 - may affect user defined noise\n"}},
         })
        run_cli_case("cuebuild", c);
}

// Exit code 1 marks a failure while working, apart from the 255 used for wrong usage. Failing on
// the input must leave no out.bin behind.
TEST(cuebuild, failures)
{
    const std::string one = channel_text({{0x100, LOUD}});
    // Reading distances as addresses leads past the end of the bank; the program then finds that
    // the other form reads whole and suggests -relative. In the last case the list needs 5 + 6 =
    // 11 bytes but the file may hold 5, so the write fails with 27, "file too large" on Linux, and
    // the closing DONE line must not appear.
    for (const cli_case &c : std::vector<cli_case>{
             {.name = "input does not open", .args = {"nothing", "out.bin"}, .exit_code = 1,
              .out = banner + "Failed to open 'nothing', code 2\n", .after = {{"out.bin", std::nullopt}}},
             {.name = "a bank read in the form it was not made in fails and names the other",
              .args = {"b.sbf", "out.bin"}, .files = {{"b.sbf", tamblo_test::sbf_forms_bank(SBF_REF_RELATIVE)}},
              .exit_code = 1,
              .out = banner + "SBF import b.sbf...\nWarning: assuming SBF is an SN file, not AY or SID.\n"
                              "* bad SBF unpack address of 65528 (max 74)\n"
                              "* The bank reads whole with back-references counted from their field, as bankpack "
                              "writes them by default: add -relative\n",
              .after = {{"out.bin", std::nullopt}}},
             {.name = "output does not open", .args = {"a", "no/out.bin"}, .files = {{"a", one}}, .exit_code = 1,
              .out_has = {"Going to write TI Sound List format binary file 'no/out.bin'\n"
                          "Can't open output file 'no/out.bin'\n"}},
             {.name = "a failed write is not success", .args = {"a", "out.bin"}, .files = {{"a", one}},
              .exit_code = 1,
              .out_has = {going + "Failed to write output file 'out.bin', err 27\n"}, .out_lacks = {"DONE"},
              .file_size_limit = 5},
         })
        run_cli_case("cuebuild", c);
}

// With -base the list ends in a zero count and a two-byte address, high byte first, in place of
// the end block. The address must be even and point at the block that starts the loop row.
TEST(cuebuild, a_looping_song_links_back_to_its_loop_block)
{
    // Two rows of each note; the third note is softer.
    const std::string three_notes =
        channel_text(rows_repeat(0x100, LOUD, 2) + rows_repeat(0x120, LOUD, 2) + rows_repeat(0x140, 160, 1));
    // The files share the prefix t, which is how the loop file is found along with the channel;
    // the argument is the loop row as text.
    auto song = [&](const std::string &loop) {
        return std::map<std::string, std::string>{{"t", "x\n"}, {"t_ton00.60hz", three_notes}, {"t_loop.60hz", loop}};
    };
    // Four channels that all sound from the first row, so the first block already has its full 11
    // chip bytes and cannot take a padding byte. Rows 1 and 2 do not trigger the noise, yet the
    // loop block at row 2 must still set it.
    const std::map<std::string, std::string> four = {
        {"t", "x\n"},
        {"t_ton00.60hz", channel_text(rows_repeat(0x100, 254, 3))},
        {"t_ton01.60hz", channel_text(rows_repeat(0x200, 202, 3))},
        {"t_ton02.60hz", channel_text(rows_repeat(0x300, 160, 3))},
        {"t_noi00.60hz", channel_text(row_list{{TRIG | WHITE16, 128}} + rows_repeat(WHITE16, 128, 2))},
        {"t_loop.60hz", "2\n"}};
    // In the first case a 5-byte block would put the loop at odd offset 5, so an extra 0x90 moves
    // it to 6 and the link is A006. In the full-block case the loop would start at 13; the block
    // instead lasts one row less and a 3-byte filler block plays that row, which gives offset 16
    // and link A010. The total time is the same in both. A loop at row 0 needs neither, because
    // the first block sets everything and sits at the base address.
    const std::vector<cli_case> cases = {
        {.name = "the loop block sets the whole state; the block before it grows to put it at an even address",
         .args = {"-base", ">A000", "t", "out.bin"}, .files = song("2\n"), .out_has = {"Loop from row 2\n"},
         .after = {{"out.bin", byte_string({4, 0x90, 0x80, 0x10, 0x90, 2, 3, 0x90, 0x80, 0x12, 2, 3, 0x92, 0x80, 0x14, 1,
                                            0, 0xA0, 0x06})}}},
        {.name = "a loop from the first row links to the list's own address", .args = {"-base", "0x1F00", "t", "out.bin"},
         .files = song("0\n"),
         .after = {{"out.bin", byte_string({3, 0x90, 0x80, 0x10, 2, 2, 0x80, 0x12, 2, 3, 0x92, 0x80, 0x14, 1, 0, 0x1F, 0x00})}}},
        {.name = "a full block before the loop gives up its last row to the byte that changes nothing",
         .args = {"-base", ">A000", "t", "out.bin"}, .files = four,
         .after = {{"out.bin", byte_string({11, 0x90, 0x80, 0x10, 0xB1, 0xA0, 0x20, 0xD2, 0xC0, 0x30, 0xF3, 0xE4, 1,
                                            1, 0x90, 1,
                                            11, 0x90, 0x80, 0x10, 0xB1, 0xA0, 0x20, 0xD2, 0xC0, 0x30, 0xF3, 0xE4, 1,
                                            0, 0xA0, 0x10})}}},
        {.name = "without -base the list ends after one pass", .args = {"t", "out.bin"}, .files = song("2\n"),
         .out_has = {"Warning: without -base the list cannot link back to its loop: it ends after one pass\n"},
         .after = {{"out.bin", byte_string({3, 0x90, 0x80, 0x10, 2, 2, 0x80, 0x12, 2, 3, 0x92, 0x80, 0x14, 1}) + end_block}}},
        {.name = "-base without a loop file changes nothing", .args = {"-base", ">A000", "a", "out.bin"},
         .files = {{"a", three_notes}},
         .after = {{"out.bin", byte_string({3, 0x90, 0x80, 0x10, 2, 2, 0x80, 0x12, 2, 3, 0x92, 0x80, 0x14, 1}) + end_block}}},
        {.name = "an odd load address", .args = {"-base", ">A001", "t", "out.bin"}, .files = song("2\n"), .exit_code = 1,
         .out = banner + "\rLoad address for -base must be even: '>A001'\n", .after = {{"out.bin", std::nullopt}}},
        {.name = "a load address that is not one", .args = {"-base", "40960", "t", "out.bin"}, .files = song("2\n"),
         .exit_code = 1, .out = banner + "\rLoad address for -base must be >hhhh or 0xhhhh: '40960'\n"},
        {.name = "-base without its value", .args = {"-base", "t", "out.bin"}, .files = song("2\n"), .exit_code = 1,
         .out = banner + "\rInsufficient arguments for -base\n"},
    };
    for (const auto &c : cases)
        run_cli_case("cuebuild", c);
}
