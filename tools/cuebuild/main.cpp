// cuebuild: writes a song (channel files, a PSG file or one song of an SBF bank) as a TI sound
// list, after fitting it to the SN76489 with the SN mapping pass.
#include "channel_tool.h"
#include "tool_main.h"
#include "common/sn/sn_map.h"
#include "common/sn/sound_list.h"
#include "common/chan/psg_file.h"
#include "song_input.h"
#include "song_loop.h"

#include <cstdio>

static const char *const banner = "Tamblo VGM Test Output - v20240511\n";
static const std::vector<const char *> usage = {
    "cuebuild [-v] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.bin>\n",
    " -v - verbose output\n",
    " -sbfsong x - import SBF song 'x' instead of song 0\n",
    " <file prefix> - PSG file prefix or full psg file\n",
    " <track1> etc - instead of a prefix, you may explicitly list the files to play\n",
    " <outputfile.bin> - data file to write\n",
    "Prefix will search for 60hz, 50hz, 30hz, and 25hz in that order.\n",
    "Non-prefix can be a list of track files, or a single PSG file.\n",
};

static bool verbose = false;
// "-base": the address the list is loaded at, which a looping list needs for its link; -1 when not given.
static long base_address = -1;

static int take_base(const char *value)
{
    if (!sound_list_parse_address(value, &base_address)) {
        std::printf("\rLoad address for -base must be >hhhh or 0xhhhh: '%s'\n", value);
        return 1;
    }
    if (base_address % 2 != 0) {
        std::printf("\rLoad address for -base must be even: '%s'\n", value);
        return 1;
    }
    return TOOL_GO_ON;
}

// A bank does not say which chip it was made for; a sound list is for the SN76489.
static bool choose_sbf_chip(psg_chip &chip)
{
    std::printf("Warning: assuming SBF is an SN file, not AY or SID.\n");
    chip = psg_chip::sn;
    return true;
}

// The rows of each role; nullptr for a role without a slot.
static std::array<channel_rows *, 4> role_rows(song_input &in)
{
    std::array<channel_rows *, 4> rows{};
    const int slots[4] = {in.roles.tone[0], in.roles.tone[1], in.roles.tone[2], in.roles.noise};
    for (size_t k = 0; k < 4; ++k)
        if (slots[k] >= 0)
            rows[k] = &in.table.slots[static_cast<size_t>(slots[k])].rows;
    return rows;
}

// A song without a tone 3 slot leaves the chip's tone 3 free: it is given to the pass as a silent
// channel, so that a noise of its own rate follows it instead of falling back to a fixed rate.
// Kept as a role only when some row's noise follows it.
static void map_to_chip(std::array<channel_rows *, 4> &rows, int row_count, channel_rows &spare_tone3)
{
    const bool spare = !rows[2] && rows[3];
    if (spare) {
        spare_tone3.tone.assign(static_cast<size_t>(row_count), 1);
        spare_tone3.volume.assign(static_cast<size_t>(row_count), 0);
        rows[2] = &spare_tone3;
    }
    sn_map_print(sn_map_pass(rows, row_count, sn_map_mode::cue));
    if (!spare)
        return;
    bool followed = false;
    for (int r = 0; r < row_count && !followed; ++r)
        followed = (rows[3]->tone[static_cast<size_t>(r)] & PSG_SN_RATE_MASK) == PSG_SN_RATE_TONE3;
    if (!followed)
        rows[2] = nullptr;
}

static bool write_list(const sound_list_roles &roles, const song_input &in, const sound_list_loop &loop)
{
    std::FILE *f = song_input_open_output("Going to write TI Sound List format binary file '%s'\n", in.output);
    if (!f)
        return false;
    const std::vector<uint8_t> bytes = sound_list_bytes(roles, in.table.row_count, verbose, loop);
    if (const int err = sound_list_write(f, bytes)) {
        std::fclose(f);
        channel_tool_print_write_failure(in.output, err);
        return false;
    }
    std::printf("- Wrote %d bytes\n", static_cast<int>(bytes.size()));
    return channel_tool_close_output(f, in.output);
}

static int run_program(int argc, char **argv)
{
    song_input in;
    const song_input_tool tool{
        .table = {.banner = banner,
                  .usage = usage,
                  .options = {{.name = "-v", .take = [](const char *) { verbose = true; return TOOL_GO_ON; }},
                              {.name = "-base", .value = "<address>",
                               .help = "the list's load address (>hhhh or 0xhhhh, even): a looping song ends with a link back to its loop",
                               .take = take_base,
                               .missing = "\rInsufficient arguments for -base\n",
                               .missing_code = 1},
                              song_input_sbfsong(in), song_input_relative(in)}},
        .sbf_chip = choose_sbf_chip,
    };
    if (const auto code = song_input_run(tool, argc, argv, in))
        return *code;

    std::array<channel_rows *, 4> rows = role_rows(in);
    channel_rows spare_tone3;
    map_to_chip(rows, in.table.row_count, spare_tone3);
    // A looping song links back to its loop row when the list's address is known.
    sound_list_loop loop;
    if (const int row = song_input_loop_row(in); row >= 0) {
        if (base_address >= 0)
            loop = {.row = row, .base = base_address};
        else
            std::printf("Warning: without -base the list cannot link back to its loop: it ends after one pass\n");
    }
    if (!write_list({rows[0], rows[1], rows[2], rows[3]}, in, loop))
        return channel_tool_finish(1);
    std::printf("** DONE **\n");
    return 0;
}

// Whatever escapes the run ends it like any failure, with the undo.
int main(int argc, char **argv)
{
    return channel_tool_finish(tool_main(argc, argv, 1, run_program));
}
