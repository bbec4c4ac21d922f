// logrender: writes a song (channel files, a PSG file or one song of an SBF bank) as a VGM log
// for listening, for the SN76489 or, with -ay, the AY-3-8910.
#include "channel_tool.h"
#include "tool_main.h"
#include "song_input.h"
#include "song_loop.h"
#include "vgm_out.h"

#include <cerrno>
#include <cstdio>

static const char *const banner = "Tamblo VGM Test Output - v20220919\n";
static const std::vector<const char *> usage = {
    "logrender [-ay|-sn] [-sbfsong x] (<file prefix> | <file.sbf> | <track1> <track2> ...) <outputfile.vgm>\n",
    " -ay - write as AY data (else will be SN)\n",
    " -sn - write as SN data (default)\n",
    " -sbfsong x - import SBF song 'x' instead of song 0\n",
    " <file prefix> - PSG file prefix (usually the name of the original VGM).\n",
    " <track1> etc - instead of a prefix, you may explicitly list the files to play\n",
    " <outputfile.vgm> - VGM output to write\n",
    "Prefix will search for 60hz, 50hz, 30hz, and 25hz in that order.\n",
    "Non-prefix can be a list of track files, or a single PSG file.\n",
};

// Output is SN unless -ay is given; -sn matters only for choosing how a bank is unpacked.
static bool ay_flag = false;
static bool sn_flag = false;

static int take_chip_option(bool ay)
{
    if (ay ? sn_flag : ay_flag) {
        std::printf("\rInvalid to specify both AY and SN restrictions\n");
        return 1;
    }
    (ay ? ay_flag : sn_flag) = true;
    return TOOL_GO_ON;
}

// A bank does not say which chip it was made for, so the user must.
static bool choose_sbf_chip(psg_chip &chip)
{
    if (!ay_flag && !sn_flag) {
        std::printf("SBF files must specify -ay or -sn to be imported!\n");
        return false;
    }
    chip = ay_flag ? psg_chip::ay : psg_chip::sn;
    return true;
}

static bool write_vgm(const song_input &in)
{
    std::FILE *f = song_input_open_output("Going to write VGM file '%s'\n", in.output);
    if (!f)
        return false;
    vgm_roles roles{};
    for (int j = 0; j < 3; ++j)
        if (in.roles.tone[j] >= 0)
            roles[static_cast<size_t>(j)] = &in.table.slots[static_cast<size_t>(in.roles.tone[j])].rows;
    if (in.roles.noise >= 0)
        roles[3] = &in.table.slots[static_cast<size_t>(in.roles.noise)].rows;
    const std::vector<uint8_t> bytes = vgm_render(roles, in.table.row_count, ay_flag, song_input_loop_row(in));
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) < bytes.size()) {
        const int err = errno ? errno : EIO;
        std::fclose(f);
        channel_tool_print_write_failure(in.output, err);
        return false;
    }
    return channel_tool_close_output(f, in.output);
}

static int run_program(int argc, char **argv)
{
    song_input in;
    const song_input_tool tool{
        .table = {.banner = banner,
                  .usage = usage,
                  .options = {{.name = "-ay", .take = [](const char *) { return take_chip_option(true); }},
                              {.name = "-sn", .take = [](const char *) { return take_chip_option(false); }},
                              song_input_sbfsong(in), song_input_relative(in)}},
        .sbf_chip = choose_sbf_chip,
        .psg_chip_mode = [] { return ay_flag ? psg_chip::ay : psg_chip::sn; },
        .warn_tone3 = [] { return !ay_flag; },
    };
    if (const auto code = song_input_run(tool, argc, argv, in))
        return *code;
    if (!write_vgm(in))
        return channel_tool_finish(1);
    std::printf("** DONE **\n");
    return 0;
}

// Whatever escapes the run ends it like any failure, with the undo.
int main(int argc, char **argv)
{
    return channel_tool_finish(tool_main(argc, argv, 1, run_program));
}
