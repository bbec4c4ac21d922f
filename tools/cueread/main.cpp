// cueread: replays a TI sound list's SN76489 writes tick by tick and writes the result as 60 Hz
// channel files: up to three tone channels and one noise channel, named after the input file. The
// files of an earlier import are kept under their backup names.
#include "channel_tool.h"
#include "tool_main.h"
#include "output_file.h"
#include "tool_table.h"
#include "file_undo.h"
#include "song_loop.h"
#include "common/sn/sn_replay.h"
#include "common/sn/sound_list.h"
#include "tool_progress.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Only the first megabyte of a file is read.
constexpr size_t input_max = 1048576;
// Channel numbers whose files of an earlier import are backed up before a new import.
constexpr int old_channels = 100;
constexpr int channels = 4;  // tone 1, tone 2, tone 3, noise

struct settings {
    bool fifty_hz = false;
    bool dump = false;        // -d: list every block
    bool keep = false;        // -keep: every channel written under the chip's own channel number
    int channel_offset = 0;   // -add
    int only = 0;             // -o: 1 to 4, 0 for every channel
    long start = 0;           // -from: byte offset of the list
    long base = -1;           // -base: the address the list is loaded at; -1 when not given
    std::string input;
};

static tool_progress progress;

// The value of "-from": decimal, or hexadecimal after "0x"; false when it is not a whole number.
static bool parse_offset(const char *text, long *out)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = hex ? text + 2 : text;
    if (!*digits)
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(digits, &end, hex ? 16 : 10);
    if (*end || errno || v < 0 || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ')
        return false;
    *out = v;
    return true;
}

static const char *const channel_names[channels] = {"Tone 1\n", "Tone 2\n", "Tone 3\n", "Noise\n"};

static settings given;

// The usage lines stay as users know them; "-d", "-from" and "-keep" are described in the manual.
// Options stand before the file name, which is always the last argument.
static const tool_table table = {
    .banner = "Import TI PlayList - v20210911\n",
    .usage = {"cueread [-50] [-q] [-d] [-o <n>] [-add <n>] <filename>\n",
              " -50 - input data is 50hz instead of 60hz\n",
              " -q - quieter verbose data\n",
              " -o <n> - output only channel <n> (1-5)\n",
              " -add <n> - add 'n' to the output channel number (use for multiple chips, otherwise starts at zero)\n",
              " <filename> - VGM file to read.\n"},
    .options = {
        {.name = "-q", .take = [](const char *) { progress.quiet = true; return TOOL_GO_ON; }},
        {.name = "-50", .take = [](const char *) { given.fifty_hz = true; return TOOL_GO_ON; }},
        {.name = "-d", .help = "list every block with its offset, the link, and where the list ends",
         .take = [](const char *) { given.dump = true; return TOOL_GO_ON; }},
        {.name = "-keep", .help = "write tone 1 to 3 and the noise under their own numbers, silent ones too",
         .take = [](const char *) { given.keep = true; return TOOL_GO_ON; }},
        {.name = "-o", .value = "<n>",
         .take = [](const char *value) {
             given.only = channel_tool_atoi(value);
             if (given.only < 1 || given.only > 8) {
                 std::printf("output channel must be 1-3 (tone), or 4 (noise) (5-8 for second chip)\n");
                 return -1;
             }
             // A list holds one chip: channels 5 to 8 of a second chip are its channels 1 to 4.
             if (given.only > channels)
                 given.only -= channels;
             std::printf("Output ONLY channel %d: ", channel_tool_atoi(value));
             std::printf("%s", channel_names[given.only - 1]);
             return TOOL_GO_ON;
         },
         .missing = "Not enough arguments for -o parameter.\n", .missing_code = -1},
        {.name = "-add", .value = "<n>",
         .take = [](const char *value) {
             given.channel_offset = channel_tool_atoi(value);
             std::printf("Output channel index offset is now %d\n", given.channel_offset);
             return TOOL_GO_ON;
         },
         .missing = "Not enough arguments for -add parameter.\n", .missing_code = -1},
        {.name = "-from", .value = "<offset>",
         .help = "read the list that starts at this byte offset of the file (decimal, or hex after 0x)",
         .take = [](const char *value) {
             if (parse_offset(value, &given.start))
                 return TOOL_GO_ON;
             std::printf("\rStart offset for -from must be a number: '%s'\n", value);
             return -1;
         },
         .missing = "Not enough arguments for -from parameter.\n", .missing_code = -1},
        {.name = "-base", .value = "<address>",
         .help = "the list's load address (>hhhh or 0xhhhh): a last link back into the list becomes its loop",
         .take = [](const char *value) {
             if (sound_list_parse_address(value, &given.base))
                 return TOOL_GO_ON;
             std::printf("\rLoad address for -base must be >hhhh or 0xhhhh: '%s'\n", value);
             return -1;
         },
         .missing = "Not enough arguments for -base parameter.\n", .missing_code = -1},
    },
    .backup_word = "cueread",
};

// The usage without arguments, an unknown option and a missing value all end with -1.
static const tool_scan_rules rules = {.usage_code = -1, .unknown = "\rUnknown command '%s'\n", .unknown_code = -1};

// Reads at most the first megabyte of the file. False after printing why.
static bool read_input(const std::string &name, std::vector<uint8_t> &data)
{
    FILE *f = channel_file_open(name);
    if (!f) {
        std::printf("\rfailed to open file '%s'\n", name.c_str());
        return false;
    }
    tool_progress_print(progress, stdout, "\rReading %s - ", name.c_str());
    data.resize(input_max);
    const size_t got = std::fread(data.data(), 1, input_max, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    data.resize(got);
    data.shrink_to_fit();
    if (failed) {
        std::printf("\rfailed to read file '%s'\n", name.c_str());
        return false;
    }
    tool_progress_print(progress, stdout, "%d bytes\n", static_cast<int>(got));
    return true;
}

// The rows replayed from the list, four channels of one length.
struct song_rows {
    std::array<channel_rows, channels> ch;
    int count = 0;
    int loop_row = -1;  // where a last link back into the list goes on; -1 for none
};

// Stores the rows of one tick: two rows for every fifth row with -50, so that 50 Hz ticks fill
// 60 Hz rows. False (after the message) when the song outgrows the row cap.
static bool write_tick(sn_replay &chip, const settings &s, song_rows &rows)
{
    const int repeat = s.fifty_hz && rows.count % 5 == 0 ? 2 : 1;
    for (int i = 0; i < repeat; ++i) {
        if (rows.count == CHANNEL_MAX_ROWS) {
            std::printf("\rtoo many ticks (%d), can not process. Need a shorter song.\n", CHANNEL_MAX_ROWS);
            return false;
        }
        const sn_replay_row row = sn_replay_take_row(chip);
        for (size_t k = 0; k < channels; ++k)
            rows.ch[k].push(row.tone[k], row.volume[k]);
        ++rows.count;
    }
    return true;
}

static void dump_block(const sound_list_block &b)
{
    if (b.count == 0) {
        std::printf("Block at offset %d: link to >%04X\n", static_cast<int>(b.offset), b.link);
        return;
    }
    std::printf("Block at offset %d: count %d, duration %d, bytes", static_cast<int>(b.offset), b.count, b.duration);
    for (uint8_t byte : b.bytes)
        std::printf(" %02X", byte);
    std::printf(b.cut ? " (cut off by the end of the file)\n" : "\n");
}

// Walks the list block by block from the start offset, replaying its bytes. False after the
// message when the list cannot be imported.
static bool walk_list(const std::vector<uint8_t> &data, const settings &s, song_rows &rows)
{
    sn_replay chip;
    size_t o = static_cast<size_t>(s.start);
    bool ended = false;
    // Each block played: its offset and the row it starts at.
    std::vector<std::pair<size_t, int>> starts;
    while (o < data.size()) {
        const sound_list_block b = sound_list_read_block(data.data(), data.size(), o);
        if (b.count > 31) {
            std::printf("Fatal: unreasonable count value of %d at offset %d\n", b.count, static_cast<int>(o));
            return false;
        }
        if (b.count >= 12)
            std::printf("Warning: unlikely count value of %d at offset %d\n", b.count, static_cast<int>(o));
        if (s.dump)
            dump_block(b);
        o = b.next;
        if (b.count != 0)
            starts.emplace_back(b.offset, rows.count);

        // A link back to a block of this list, its load address known, is the loop of the song.
        if (b.count == 0 && s.base >= 0) {
            const long target = s.start + (b.link - s.base);
            for (const auto &[offset, row] : starts) {
                if (static_cast<long>(offset) == target) {
                    std::printf("List links back to address >%04X (offset %ld): loop from row %d\n", b.link, target, row);
                    rows.loop_row = row;
                    break;
                }
            }
            if (rows.loop_row >= 0) {
                ended = true;
                break;
            }
        }
        // A link goes on somewhere in the machine's memory, which the file does not hold.
        if (b.count == 0) {
            std::printf("List continues at address >%04X (offset %d): import stops here\n", b.link,
                        static_cast<int>(b.offset));
            ended = true;
            break;
        }
        for (uint8_t byte : b.bytes)
            sn_replay_write(chip, byte);
        const int ticks = b.duration == 0 ? 1 : b.duration;
        for (int t = 0; t < ticks; ++t)
            if (!write_tick(chip, s, rows))
                return false;

        // A block cut off by the end of the data reads its missing bytes as 0, so it is the last.
        if (b.duration == 0) {
            ended = true;
            break;
        }
    }
    if (!ended)
        std::printf("Warning: did not get end frame\n");
    if (s.dump)
        std::printf("List ends at offset %d\n", static_cast<int>(o < data.size() ? o : data.size()));
    return true;
}

static bool has_data(const channel_rows &c, bool noise)
{
    for (int r = 0; r < c.count(); ++r) {
        const size_t i = static_cast<size_t>(r);
        if (c.volume[i] > 0 && (noise || c.tone[i] > 7))
            return true;
    }
    return false;
}

// A sounding noise that follows tone 3 takes its rate from tone 3's period, which must then be
// written even where tone 3 itself is silent.
static bool noise_follows_tone3(const channel_rows &noise)
{
    for (int r = 0; r < noise.count(); ++r) {
        const size_t i = static_cast<size_t>(r);
        if (noise.volume[i] > 0 && (noise.tone[i] & NOISE_TONE3_RATE))
            return true;
    }
    return false;
}

static std::string channel_name(const std::string &base, bool noise, int number)
{
    std::vector<char> name(base.size() + 32);
    std::snprintf(name.data(), name.size(), noise ? "%s_noi%02d.60hz" : "%s_ton%02d.60hz", base.c_str(), number);
    return name.data();
}

// What becomes of one of the four channels: the file it is written to, or why it is skipped.
struct channel_plan {
    std::string name;
    const char *skipped = nullptr;
};

// Channels with data take the next number from the offset, tone and noise counted together; with
// -keep every channel is written under its own number (tone 1 to 3, noise), silent ones too.
static std::array<channel_plan, channels> plan_channels(const song_rows &rows, const settings &s,
                                                        const std::string &base)
{
    std::array<channel_plan, channels> plan;
    int number = s.channel_offset;
    for (int k = 1; k <= channels; ++k) {
        const bool noise = k == channels;
        const size_t i = static_cast<size_t>(k - 1);
        channel_plan &p = plan[i];
        const bool data = has_data(rows.ch[i], noise) || (k == 3 && noise_follows_tone3(rows.ch[3]));
        if (!data && !s.keep)
            p.skipped = "Skipping channel %d - no data\n";
        else if (s.only && s.only != k)
            p.skipped = "Skipping channel %d - output not requested\n";
        else
            p.name = channel_name(base, noise, s.keep ? s.channel_offset + k - 1 : number++);
    }
    return plan;
}

// The files of an earlier import that this one would replace: with the numbering from 0 the whole
// earlier song, else the files written now; the loop file of the song with them. They are kept
// under their backup names.
static std::vector<std::string> earlier_files(const std::array<channel_plan, channels> &plan, const song_rows &rows,
                                              const settings &s, const std::string &base)
{
    std::vector<std::string> names;
    if (s.channel_offset == 0) {
        for (bool noise : {true, false})
            for (int n = 0; n < old_channels; ++n)
                names.push_back(channel_name(base, noise, n));
    } else {
        for (const channel_plan &p : plan)
            if (!p.name.empty())
                names.push_back(p.name);
    }
    if (s.channel_offset == 0 || rows.loop_row >= 0)
        names.push_back(song_loop_name(base + "_", 60));
    return names;
}

// Backs up the files of an earlier import, then writes every planned channel. A failure puts the
// earlier files back and removes what was written. Gives the exit code.
static int write_channels(const song_rows &rows, const settings &s)
{
    // A list read from inside a file gets names of its own, so each list of a file is its own song.
    const std::string base = s.start ? s.input + "." + std::to_string(s.start) : s.input;
    const std::array<channel_plan, channels> plan = plan_channels(rows, s, base);
    if (!channel_tool_backup_existing(earlier_files(plan, rows, s, base), table.backup_word))
        return channel_tool_finish(-1);

    for (int k = 1; k <= channels; ++k) {
        const channel_plan &p = plan[static_cast<size_t>(k - 1)];
        if (p.skipped) {
            tool_progress_print(progress, stdout, p.skipped, k);
            continue;
        }
        // Written under a fresh name and put in place once whole; a failure removes every channel
        // file of this import.
        FILE *f = channel_tool_output_is_no_input(p.name) ? output_file_open(p.name) : nullptr;
        if (!f) {
            std::printf("failed to open file '%s'\n", p.name.c_str());
            return channel_tool_finish(-1);
        }
        tool_progress_print(progress, stdout, "-Writing channel %d as %s...\n", k, p.name.c_str());
        if (const int err = channel_rows_write(f, rows.ch[static_cast<size_t>(k - 1)])) {
            channel_tool_print_write_failure(p.name, err);
            return channel_tool_finish(-1);
        }
        if (!channel_tool_commit_output(p.name))
            return channel_tool_finish(-1);
    }
    if (rows.loop_row >= 0) {
        const song_loop loop{.name = song_loop_name(base + "_", 60), .present = true, .row = rows.loop_row};
        if (!song_loop_write(loop, loop.name))
            return channel_tool_finish(-1);
    }
    tool_progress_print(progress, stdout, "done cueread.\n");
    return channel_tool_finish(0);
}

static int run_program(int argc, char **argv)
{
    const tool_scan scan = tool_scan_options(table, rules, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return scan.code;
    given.input = argv[scan.next];
    const settings &s = given;

    std::vector<uint8_t> data;
    if (!read_input(s.input, data))
        return -1;
    if (data.empty()) {
        std::printf("\rno sound list in file '%s': it is empty\n", s.input.c_str());
        return -1;
    }
    if (static_cast<size_t>(s.start) >= data.size()) {
        std::printf("\rstart offset %ld is past the end of the data (%d bytes)\n", s.start,
                    static_cast<int>(data.size()));
        return -1;
    }

    song_rows rows;
    if (!walk_list(data, s, rows))
        return -1;
    return write_channels(rows, s);
}

// Whatever escapes the run ends it like any failure, with the undo.
int main(int argc, char **argv)
{
    return channel_tool_finish(tool_main(argc, argv, -1, run_program));
}
