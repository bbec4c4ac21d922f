// bankpack: compresses PSG files into one SBF bank, each song's nine streams sharing one tone
// table, with back-references into everything the bank already holds.
#include "channel_tool.h"
#include "tool_main.h"
#include "common/cli/tool_table.h"
#include "output_file.h"
#include "platform.h"
#include "sbf_pack.h"
#include "song_loop.h"
#include "tone_fit.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct pack_settings {
    psg_chip chip = psg_chip::sn;
    bool chip_set = false;
    sbf_ref_form form = SBF_REF_RELATIVE;
    bool form_set = false;
    bool fit = false;
    bool loop = false;  // -loop: a looping song becomes two songs, its intro and its body
    bool verbose = true;
};

static pack_settings settings;

static int take_chip(bool ay)
{
    if (settings.chip_set && (settings.chip == psg_chip::ay) != ay) {
        std::printf("Invalid to specify both -sn and -ay\n");
        return 1;
    }
    settings.chip = ay ? psg_chip::ay : psg_chip::sn;
    settings.chip_set = true;
    return TOOL_GO_ON;
}

static int take_form(bool absolute)
{
    if (settings.form_set && (settings.form == SBF_REF_ABSOLUTE) != absolute) {
        std::printf("Invalid to specify both -absolute and -relative\n");
        return 1;
    }
    settings.form = absolute ? SBF_REF_ABSOLUTE : SBF_REF_RELATIVE;
    settings.form_set = true;
    return TOOL_GO_ON;
}

// Each option's help is also its line of the usage, " <name> - <help>".
static const std::vector<tool_option> OPTIONS = {
    {.name = "-sn",
     .help = "the songs are SN PSG files, as target76489 writes them (default)",
     .take = [](const char *) { return take_chip(false); }},
    {.name = "-ay",
     .help = "the songs are AY PSG files, as target8910 writes them",
     .take = [](const char *) { return take_chip(true); }},
    {.name = "-relative",
     .help = "back-references count from their own field, as the players and bankinspect read them (default)",
     .take = [](const char *) { return take_form(false); }},
    {.name = "-absolute",
     .help = "back-references hold bank positions, as logrender and cuebuild read them",
     .take = [](const char *) { return take_form(true); }},
    {.name = "-fit",
     .help = "merge the nearest tone periods until the songs' periods fit the bank's table of 256",
     .take = [](const char *) {
         settings.fit = true;
         return TOOL_GO_ON;
     }},
    {.name = "-loop",
     .help = "a looping song (a loop file beside its PSG file) becomes two songs, its intro and its body",
     .take = [](const char *) {
         settings.loop = true;
         return TOOL_GO_ON;
     }},
    {.name = "-q",
     .help = "quiet: only errors, the output's name and the size line",
     .take = [](const char *) {
         settings.verbose = false;
         return TOOL_GO_ON;
     }},
};

static std::vector<std::string> usage_text()
{
    std::vector<std::string> lines = {
        "bankpack [-sn|-ay] [-absolute|-relative] [-fit] [-loop] [-q] <song1.psg> [<song2.psg> ...] <output.sbf>\n"};
    for (const tool_option &o : OPTIONS)
        lines.push_back(std::string(" ") + o.name + " - " + o.help + "\n");
    return lines;
}
static const std::vector<std::string> USAGE_TEXT = usage_text();

static std::vector<const char *> usage_lines()
{
    std::vector<const char *> lines;
    for (const std::string &line : USAGE_TEXT)
        lines.push_back(line.c_str());
    return lines;
}

static const tool_table table = {
    .banner = "Tamblo2 Bank Compressor - v20261224\n\n",
    .usage = usage_lines(),
    .options = OPTIONS,
};

// Options while the argument starts with "-"; they must leave a song and the output.
static const tool_scan_rules rules = {
    .min_arguments = 2,
    .positional_at_end = 0,
    .unknown = "Unrecognized option '%s'\n",
    .unknown_code = -1,
    .out_of_arguments = "Not enough arguments.\n",
    .out_of_arguments_code = -1,
    .least_after_options = 2,
};

// The message of a PSG file that cannot be packed.
static void print_song_error(const std::string &name, const psg_song_error &e, psg_chip chip)
{
    const char *n = name.c_str();
    switch (e.fault) {
    case psg_song_fault::read_failed: std::printf("Failed to read '%s', code %d\n", n, e.err); break;
    case psg_song_fault::parse: std::printf("Error parsing line %d of '%s'\n", e.line, n); break;
    case psg_song_fault::extra_columns:
        std::printf("Line %d of '%s' has text after its eight columns\n", e.line, n);
        break;
    case psg_song_fault::tone_range:
        std::printf("Line %d of '%s': tone value 0x%X is not a period from 0 to %d\n", e.line, n,
                    static_cast<unsigned>(e.value), psg_tone_max(chip));
        break;
    case psg_song_fault::volume_range:
        std::printf("Line %d of '%s': volume value 0x%X is not from 0 to 15\n", e.line, n, static_cast<unsigned>(e.value));
        break;
    case psg_song_fault::noise_range:
        std::printf("Line %d of '%s': noise value 0x%X is not from 0 to %d\n", e.line, n, static_cast<unsigned>(e.value),
                    psg_noise_max(chip));
        break;
    case psg_song_fault::too_long:
        std::printf("'%s' has more than %d rows\n", n, CHANNEL_MAX_ROWS);
        break;
    case psg_song_fault::none: break;
    }
}

// With -loop, a song whose PSG file has a loop file beside it is packed as two songs in a row:
// its intro, the rows before the loop row (none when it loops from its first row), then its body,
// which a game plays again and again. The intro is added here; `rows` keeps the body.
static void split_at_loop(const std::string &name, std::vector<psg_row> &rows, std::vector<std::vector<psg_row>> &songs)
{
    song_loop loop = song_loop_read(song_loop_psg_name(name));
    song_loop_move(loop, 0, static_cast<int>(rows.size()));
    if (!loop.present)
        return;
    const auto body = rows.begin() + loop.row;
    songs.emplace_back(rows.begin(), body);
    rows.erase(rows.begin(), body);
    std::printf("Song %d: the intro of '%s', %d rows; song %d: its body, %d rows\n", static_cast<int>(songs.size()) - 1,
                name.c_str(), loop.row, static_cast<int>(songs.size()), static_cast<int>(rows.size()));
}

// Reads every song; false after printing why one cannot be packed.
static bool read_songs(const std::vector<std::string> &names, const pack_settings &s,
                       std::vector<std::vector<psg_row>> &songs)
{
    for (const std::string &name : names) {
        FILE *f = channel_file_open(name);
        if (!f) {
            std::printf("Failed to open '%s', code %d\n", name.c_str(), errno);
            return false;
        }
        std::vector<psg_row> rows;
        psg_song_error error;
        const bool ok = psg_song_read(f, s.chip, rows, error);
        std::fclose(f);
        if (!ok) {
            print_song_error(name, error, s.chip);
            return false;
        }
        if (rows.empty()) {
            std::printf("'%s' has no rows\n", name.c_str());
            return false;
        }
        if (s.verbose)
            std::printf("Read %d rows from '%s'\n", static_cast<int>(rows.size()), name.c_str());
        if (s.loop)
            split_at_loop(name, rows, songs);
        songs.push_back(std::move(rows));
    }
    return true;
}

// Writes the bank through the output transaction: under a fresh name beside the output, put in its
// place once complete, so that a failure never leaves a partial bank under the output's name; a
// device or a pipe takes the bytes straight. A complete bank that cannot take the output's name
// stays under its fresh name, and the message says so.
static bool write_bank(const std::string &output, const std::vector<uint8_t> &bank)
{
    FILE *f = channel_tool_open_output(output);
    if (!f)
        return false;
    output_file_keep_unplaced(output);
    std::printf("Writing: %s\n", output.c_str());
    errno = 0;
    if (std::fwrite(bank.data(), 1, bank.size(), f) < bank.size()) {
        const int err = errno ? errno : EIO;
        std::fclose(f);
        channel_tool_print_write_failure(output, err);
        return false;
    }
    if (channel_tool_close_output(f, output))
        return true;
    if (const std::string kept = output_file_kept(output); !kept.empty())
        std::printf("The bank is kept as '%s'\n", kept.c_str());
    return false;
}

// Brings the songs' tone periods into the bank's shared table, merging the nearest with -fit;
// false after printing why they do not fit.
static bool fit_periods(std::vector<std::vector<psg_row>> &songs, const pack_settings &s)
{
    const int distinct = static_cast<int>(sbf_pack_periods(songs).size());
    if (distinct <= SBF_TONES_MAX) {
        if (s.verbose)
            std::printf("%d distinct tone periods\n", distinct);
        return true;
    }
    if (!s.fit) {
        std::printf("%d distinct tone periods over the songs, but a bank holds at most %d: merge the nearest with -fit, "
                    "or reduce them with notebudget\n",
                    distinct, SBF_TONES_MAX);
        return false;
    }
    // The largest move is rounded up to a tenth of a cent, so that no row moved further than it says.
    const tone_fit_result r = tone_fit_songs(songs, SBF_TONES_MAX);
    const double largest = std::ceil(r.largest_cents * 10 - 1e-9) / 10;
    if (s.verbose)
        std::printf("%d distinct tone periods merged into %d: %lld of %lld tone rows moved, the largest move %.1f cents "
                    "(lossy)\n",
                    r.distinct_before, r.distinct_after, static_cast<long long>(r.rows_moved),
                    static_cast<long long>(r.rows_total), largest);
    return true;
}

// Everything after the command line; returns the exit code.
static int run(int argc, char **argv, int first)
{
    const std::vector<std::string> names(argv + first, argv + argc - 1);
    const std::string output = argv[argc - 1];

    if (platform_path_is_folder(output.c_str())) {
        std::printf("Can't open output file '%s'\n", output.c_str());
        return 1;
    }
    for (const std::string &name : names)
        output_file_note_input(name);
    if (!channel_tool_output_is_no_input(output))
        return 1;

    std::vector<std::vector<psg_row>> songs;
    if (!read_songs(names, settings, songs))
        return 1;
    if (!fit_periods(songs, settings))
        return 1;
    const std::vector<int32_t> periods = sbf_pack_periods(songs);

    std::vector<sbf_song_streams> streams;
    for (const auto &rows : songs)
        streams.push_back(sbf_pack_song_streams(rows, periods, settings.chip));
    const auto bank = sbf_pack_bank(streams, sbf_pack_tone_entries(periods, settings.chip), settings.form);
    if (!bank) {
        std::printf("The bank does not fit in %d bytes\n", SBF_BANK_MAX);
        return 1;
    }
    if (!write_bank(output, *bank))
        return 1;
    std::printf("%d song(s) compressed to %d bytes\n", static_cast<int>(songs.size()), static_cast<int>(bank->size()));
    return 0;
}

static int run_program(int argc, char **argv)
{
    const tool_scan scan = tool_scan_options(table, rules, argc, argv);
    int code = scan.code;
    if (code == TOOL_GO_ON)
        code = run(argc, argv, scan.next);

    // A failed run leaves no output of its own behind.
    code = channel_tool_finish(code);

    // Output that could not be written is a failure, whatever the packing found.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return code;
}

// Whatever escapes the run ends it like any failure, with the undo.
int main(int argc, char **argv)
{
    return channel_tool_finish(tool_main(argc, argv, 1, run_program));
}
