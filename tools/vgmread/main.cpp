// vgmread: imports the SN76489 and AY-3-8910 music of a VGM or VGZ file as a song set of channel
// files, one row per tick of the file's rate.
#include "song_out.h"
#include "vgm_import.h"

#include "common/vgm/vgm_tool.h"

#include <cstdio>
#include <string>
#include <vector>

static const char banner[] = "Tamblo VGM Import - v20261224\n\n";
static const std::vector<const char *> usage_lines = {
    "vgmread [-q] <file.vgm|file.vgz> [<song prefix>]\n",
    " -q - quieter: progress lines become a spinner\n",
    " <file.vgm|file.vgz> - VGM file to read, plain or gzip-compressed\n",
    " <song prefix> - the channel files are <prefix>_tonNN.<rate>hz and <prefix>_noiNN.<rate>hz\n",
    "                 (default: the input file name)\n",
};

int main(int argc, char **argv)
{
    vgm_output out;
    const int arg = vgm_tool_start(out, banner, usage_lines, argc, argv);
    if (arg < 0)
        return -1;
    const char *name = argv[arg];
    const std::string prefix = arg + 1 < argc ? argv[arg + 1] : name;

    // The whole file, however long: memory follows the file.
    std::FILE *file = channel_file_open(name);
    if (!file) {
        vgm_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    vgm_buffer buf;
    const bool read_ok = vgm_file_read(out, name, file, buf, 0);
    std::fclose(file);
    if (!read_ok) {
        vgm_plain(out, "\rfailed to read file '%s'\n", name);
        return -1;
    }
    if (!vgm_find_tag(buf, out, nullptr))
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
