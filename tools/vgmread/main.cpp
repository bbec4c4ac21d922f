// vgmread: imports the SN76489 and AY-3-8910 music of a VGM or VGZ file as a song set of channel
// files, one row per tick of the file's rate.
#include "song_out.h"
#include "vgm_import.h"

#include "common/cli/tool_main.h"
#include "common/vgm/vgm_tool.h"

#include <cstddef>
#include <cstdio>
#include <string>

static const tool_table table = {
    .banner = "Tamblo VGM Import - v20261224\n\n",
    .usage =
        {
            "vgmread [-q] <file.vgm|file.vgz> [<song prefix>]\n",
            " -q - quieter: progress lines become a spinner\n",
            " <file.vgm|file.vgz> - VGM file to read, plain or gzip-compressed\n",
            " <song prefix> - the channel files are <prefix>_tonNN.<rate>hz and <prefix>_noiNN.<rate>hz\n",
            "                 (default: the input file name)\n",
        },
    .options = {{.name = "-q"}},
};

// The most VGM data an import holds, as read or as unwrapped: 64 MB. The longest song the channel
// files hold (432000 rows, two hours at 60 Hz) takes 10 MB on one SN76489 with every register
// rewritten on every row, and under 56 MB on all four chips an import reads (two SNs, two AYs);
// a file or an unwrapped VGZ that passes the cap is refused, never read further, so that memory
// stays bounded whatever the input.
constexpr std::size_t VGMREAD_MAX_BYTES = std::size_t{64} << 20;

// The message of data past the cap, naming it.
static std::string cap_message(const char *what)
{
    char line[160];
    std::snprintf(line, sizeof line, "\r%s larger than %zu MB (%zu bytes), the most VGM data vgmread reads - not imported\n",
                  what, VGMREAD_MAX_BYTES >> 20, VGMREAD_MAX_BYTES);
    return line;
}

static int run(int argc, char **argv)
{
    vgm_output out;
    const tool_scan scan = vgm_tool_start(out, table, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return scan.code;
    const int arg = scan.next;
    const char *name = argv[arg];
    const std::string prefix = arg + 1 < argc ? argv[arg + 1] : name;

    std::FILE *file = channel_file_open(name);
    if (!file) {
        vgm_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    vgm_buffer buf;
    const bool read_ok = vgm_file_read(out, name, file, buf, VGMREAD_MAX_BYTES + 1);
    std::fclose(file);
    if (!read_ok) {
        vgm_plain(out, "\rfailed to read file '%s'\n", name);
        return -1;
    }
    if (buf.bytes.size() > VGMREAD_MAX_BYTES) {
        vgm_plain(out, "%s", cap_message("File").c_str());
        return -1;
    }
    static const std::string unwrapped_message = cap_message("Decompressed data");
    const vgm_unwrap_cap cap = {VGMREAD_MAX_BYTES, unwrapped_message.c_str(), true};
    if (!vgm_find_tag(buf, out, &cap))
        return -1;

    vgm_import song;
    if (!vgm_import_run(buf, out, song))
        return -1;
    const song_out_result written = song_out_write(song, prefix, out);
    if (written.written < 0)
        return -1;
    vgm_progress(out, "%d rows at %d Hz\n", song.rows, song.rate);
    vgm_progress(out, "%d channels written\n", written.written);
    vgm_progress(out, "%d old channel files kept under their backup names\n", written.backups);
    vgm_progress(out, "%lld writes skipped\n", song.skipped);
    vgm_plain(out, "** DONE **\n");
    return 0;
}

int main(int argc, char **argv)
{
    return tool_main(argc, argv, -1, run);
}
