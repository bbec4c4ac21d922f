#include "song_input.h"

#include "output_file.h"

#include "channel_tool.h"
#include "file_undo.h"
#include "sbf_unpack.h"
#include "song_loop.h"
#include "song_set.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Only the first 127 characters of an input name are used.
constexpr size_t input_name_max = 127;
// The first line of a text input is read up to this many characters to count its commas.
constexpr int first_line_max = 254;
// Rate suffixes tried by the prefix search, in order.
const char *const rate_suffixes[] = {"60hz", "50hz", "30hz", "25hz"};
// Channel numbers the prefix search tries: 00 to 98.
constexpr int prefix_channels = 99;

// The tone table fills the end of a bank and holds at most 256 entries.
constexpr long long bank_tone_table_max = 512;

// The rate every row is written at, and what the user sees when the song has another.
constexpr int written_rate = 60;
const char *const rate_warning = "* Warning: the song is at %d Hz but every row is written as 1/60 s, so it "
                                 "plays at %d%% speed; 'retime %s 60' brings it to 60 Hz\n";

// A PSG file whose values no SN file holds, given to an SN export.
const char *const ay_file_warning = "* Warning: '%s' holds a tone period above 1023 or a noise above 7, which "
                                    "no SN file has: it looks like an AY file, as target8910 writes them, "
                                    "which logrender plays with -ay\n";

// After a damaged-bank message: the other back-reference form reads the bank whole.
const char *const relative_hint = "* The bank reads whole with back-references counted from their field, "
                                  "as bankpack writes them by default: add -relative\n";
const char *const absolute_hint = "* The bank reads whole with back-references as bank positions, "
                                  "as bankpack -absolute writes them: leave out -relative\n";

// How one step ends: go on, or end the tool with a code.
using step = std::optional<int>;
constexpr step go_on = std::nullopt;

// Channel file names of a song set and the lines that announce them, by channel kind.
struct channel_kind {
    bool noise;
    const char *first_name;  // channel 00, which fixes the rate suffix
    const char *name;
    const char *reading;
};
const channel_kind prefix_kinds[2] = {
    {false, "%s_ton00.%s", "%s_ton%02d.%s", "Reading TONE channel %d from %s... "},
    {true, "%s_noi00.%s", "%s_noi%02d.%s", "Reading NOISE channel %d from %s... "},
};

// The name of channel 00 of a kind with the given prefix and rate suffix.
std::string first_channel_name(const channel_kind &kind, const std::string &prefix, const char *suffix)
{
    char name[input_name_max + 32];
    std::snprintf(name, sizeof name, kind.first_name, prefix.c_str(), suffix);
    return name;
}

std::string channel_name(const channel_kind &kind, const std::string &prefix, int n, const char *suffix)
{
    char name[input_name_max + 32];
    std::snprintf(name, sizeof name, kind.name, prefix.c_str(), n, suffix);
    return name;
}

// A bank starts with the offsets of its song table S and its tone table T: whole 18-byte song
// records lie between them and the tone table fills the end of the file. A T below S (a negative
// song count) is no bank; hexadecimal text lines start with "0x00", which reads that way.
bool looks_like_bank(FILE *f)
{
    uint8_t head[4] = {};
    std::rewind(f);
    if (std::fread(head, 1, sizeof head, f) < sizeof head)
        std::clearerr(f);
    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::rewind(f);
    const int s = (head[0] << 8) | head[1];
    const int t = (head[2] << 8) | head[3];
    return t >= s && (t - s) % 18 == 0 && t < size && t >= size - bank_tone_table_max;
}

// The number of commas that matter in the first line: 0, 1, or 2 for more than one.
int first_line_commas(FILE *f)
{
    char line[first_line_max + 1];
    std::rewind(f);
    if (!std::fgets(line, sizeof line, f))
        return 0;
    const char *first = std::strchr(line, ',');
    if (!first)
        return 0;
    return first == std::strrchr(line, ',') ? 1 : 2;
}

// Notes the rate of a song set's channel file from its name (such as tune_ton00.50hz); the
// first rate other than the written one is the one warned about.
void note_rate(song_input &in, const std::string &name)
{
    const song_name n = song_name_parse(name);
    if (n.status != song_name_status::ok || n.rate <= 0 || !name.ends_with("hz"))
        return;
    if (n.rate != written_rate && in.rate_name.empty()) {
        in.rate = n.rate;
        in.rate_name = name;
    }
}

// True when a PSG file holds a tone period or a noise setting that no SN file has; its lines are
// read from the start, as the column reader reads them.
bool holds_ay_values(FILE *f)
{
    std::rewind(f);
    channel_line_reader reader(f, PSG_LINE_PIECE);
    const char *line;
    size_t len;
    for (int rows = 0; rows < CHANNEL_MAX_ROWS && reader.next(&line, &len); ++rows) {
        int32_t field[8];
        if (psg_scan_line(line, len, field, nullptr) < 8)
            continue;
        for (int c = 0; c < 3; ++c)
            if ((field[2 * c] & ~TONE_FLAG_MASK) > psg_tone_max(psg_chip::sn))
                return true;
        if ((field[6] & ~TONE_FLAG_MASK) > psg_noise_max(psg_chip::sn))
            return true;
    }
    return false;
}

psg_chip psg_mode(const song_input_tool &tool)
{
    return tool.psg_chip_mode ? tool.psg_chip_mode() : psg_chip::sn;
}

step load_bank(const song_input_tool &tool, FILE *f, const std::string &name, song_input &in)
{
    std::printf("SBF import %s...\n", name.c_str());
    psg_chip chip = psg_chip::sn;
    if (tool.sbf_chip && !tool.sbf_chip(chip))
        return 1;
    const sbf_unpack_result r = sbf_unpack_song(f, in.sbf_song, chip, in.table, in.ref_form);
    switch (r.status) {
    case sbf_unpack_status::loaded:
    case sbf_unpack_status::invalid_song:
        return go_on;
    case sbf_unpack_status::bad_address: {
        // A bank made with the other back-reference form reads as damaged; say so when it is.
        const sbf_ref_form other = in.ref_form == SBF_REF_ABSOLUTE ? SBF_REF_RELATIVE : SBF_REF_ABSOLUTE;
        if (sbf_song_decodes(f, in.sbf_song, chip, other))
            std::printf("%s", other == SBF_REF_RELATIVE ? relative_hint : absolute_hint);
        return 1;
    }
    case sbf_unpack_status::read_failed:
        std::printf("Failed to read '%s', code %d\n", name.c_str(), r.err);
        return 1;
    case sbf_unpack_status::table_full:
        break;
    }
    return 1;
}

// Loads one channel file, or the four channels of a PSG file.
bool load_text(const song_input_tool &tool, FILE *f, int commas, const std::string &name,
               song_input &in)
{
    channel_table &t = in.table;
    const int pairs = commas == 1 ? 1 : 4;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool noise = commas == 1 ? name.find("_noi") != std::string::npos : pair == 3;
        std::printf("Reading %s channel %d from %s... ", noise ? "NOISE" : "TONE", t.slot_count, name.c_str());
        if (!psg_read_column(f, 2 * pair, noise, commas != 1, psg_mode(tool), t))
            return false;
    }
    if (in.loop_name.empty() && in.table.slot_count == pairs)
        in.loop_name = commas == 1 ? song_loop_name_of_channel(name) : song_loop_psg_name(name);
    if (commas == 1)
        note_rate(in, name);
    else if (psg_mode(tool) == psg_chip::sn && holds_ay_values(f))
        std::printf(ay_file_warning, name.c_str());
    return true;
}

// Loads every channel file of the song set whose files extend `prefix`.
step load_prefix(const song_input_tool &tool, const std::string &prefix, song_input &in)
{
    std::printf("Working with prefix '%s'... ", prefix.c_str());
    const char *suffix = nullptr;
    std::string first_name;
    for (const char *s : rate_suffixes) {
        for (const channel_kind &kind : prefix_kinds) {
            first_name = first_channel_name(kind, prefix, s);
            if (FILE *f = channel_file_open(first_name)) {
                std::fclose(f);
                suffix = s;
                break;
            }
        }
        if (suffix)
            break;
    }
    if (!suffix) {
        std::printf("\nCan't find the song. Channel 00 must exist as ton or noi!\n");
        return 1;
    }
    std::printf("Found extension %s\n", suffix);
    note_rate(in, first_name);
    in.loop_name = song_loop_name(prefix + "_", std::atoi(suffix));

    for (const channel_kind &kind : prefix_kinds) {
        for (int n = 0; n < prefix_channels; ++n) {
            const std::string name = channel_name(kind, prefix, n, suffix);
            FILE *f = channel_file_open(name);
            if (!f)
                continue;
            std::printf(kind.reading, n, name.c_str());
            const bool ok = psg_read_column(f, 0, kind.noise, false, psg_mode(tool), in.table);
            std::fclose(f);
            if (!ok)
                return 1;
        }
    }
    return go_on;
}

// Loads the inputs in order; a first text input without a comma is a file prefix.
step load_inputs(const song_input_tool &tool, const std::vector<std::string> &inputs, song_input &in)
{
    for (const std::string &name : inputs) {
        FILE *f = channel_file_open(name);
        if (!f) {
            std::printf("Failed to open '%s', code %d\n", name.c_str(), errno);
            return 1;
        }
        if (looks_like_bank(f)) {
            const step s = load_bank(tool, f, name, in);
            std::fclose(f);
            if (s)
                return s;
            continue;
        }
        const int commas = first_line_commas(f);
        if (commas == 0) {
            std::fclose(f);
            if (in.table.slot_count == 0)
                return load_prefix(tool, name, in);
            std::printf("Failed to parse file at first line of file '%s'.\n", name.c_str());
            return 1;
        }
        const bool ok = load_text(tool, f, commas, name, in);
        std::fclose(f);
        if (!ok)
            return 1;
    }

    // Nothing loaded, for instance because the song number was not in the bank.
    if (in.table.slot_count == 0)
        return load_prefix(tool, inputs.back(), in);
    return go_on;
}

// Noise slot to the noise channel, the first three tone slots to tone channels 1 to 3.
step assign_roles(const song_input_tool &tool, song_input &in)
{
    const channel_table &t = in.table;
    int tones = 0;
    for (int s = 0; s < t.slot_count; ++s) {
        if (t.slots[static_cast<size_t>(s)].noise) {
            if (in.roles.noise >= 0) {
                std::printf("Too many noise channels (maximum = 1)\n");
                return 1;
            }
            in.roles.noise = s;
            continue;
        }
        if (tones == 3) {
            std::printf("Too many tone channels (maximum = 3)\n");
            return 1;
        }
        in.roles.tone[tones++] = s;

        // A noise that follows tone channel 3 was made against the third slot loaded.
        if (tones == 3 && s != 2 && (!tool.warn_tone3 || tool.warn_tone3()))
            std::printf("Warning: tone channel 3 is not index 3 - may affect user defined noise\n");
    }
    return go_on;
}

// Options stand before the inputs; the last two arguments are never options.
const tool_scan_rules scan_rules = {
    .min_arguments = 2,
    .usage_code = -1,
    .positional_at_end = 2,
    .unknown = "\rUnknown command '%s'\n",
    .unknown_code = -1,
};

}  // namespace

tool_option song_input_sbfsong(song_input &in)
{
    // The number needs an input after it, before the output.
    return {.name = "-sbfsong", .value = "x", .take = [&in](const char *value) {
                if (!std::isdigit(static_cast<unsigned char>(value[0]))) {
                    std::printf("\rArgument for -sbfsong must be numeric\n");
                    return 1;
                }
                in.sbf_song = channel_tool_atoi(value);
                std::printf("Importing SBF song %d (if SBF is loaded)\n", in.sbf_song);
                return TOOL_GO_ON;
            },
            .missing = "\rInsufficient arguments for -sbfsong\n"};
}

tool_option song_input_relative(song_input &in)
{
    // Banks whose back-references count from the field, as the players read them.
    return {.name = "-relative",
            .help = "reads a bank's back-references as distances from their field, as bankpack writes them",
            .take = [&in](const char *) {
                in.ref_form = SBF_REF_RELATIVE;
                return TOOL_GO_ON;
            }};
}

std::optional<int> song_input_run(const song_input_tool &tool, int argc, char **argv, song_input &in)
{
    const tool_scan scan = tool_scan_options(tool.table, scan_rules, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return scan.code;

    std::vector<std::string> inputs;
    for (int arg = scan.next; arg < argc - 1; ++arg)
        inputs.push_back(std::string(argv[arg]).substr(0, input_name_max));
    in.output = argv[argc - 1];

    if (const step s = load_inputs(tool, inputs, in))
        return s;
    if (!in.rate_name.empty())
        std::printf(rate_warning, in.rate, written_rate * 100 / in.rate, in.rate_name.c_str());
    if (const step s = assign_roles(tool, in))
        return s;
    channel_table_fit_rows(in.table);
    return go_on;
}

std::FILE *song_input_open_output(const char *announce, const std::string &name)
{
    std::printf(announce, name.c_str());
    if (!channel_tool_output_is_no_input(name))
        return nullptr;
    std::FILE *f = output_file_open(name);
    if (!f)
        std::printf("Can't open output file '%s'\n", name.c_str());
    return f;
}

int song_input_loop_row(const song_input &in)
{
    if (in.loop_name.empty())
        return -1;
    song_loop loop = song_loop_read(in.loop_name);
    song_loop_move(loop, 0, in.table.row_count);
    if (!loop.present)
        return -1;
    std::printf("Loop from row %d\n", loop.row);
    return loop.row;
}
