// vgmread: imports the SN76489 and AY-3-8910 music of a VGM or VGZ file as a song set of channel
// files, one row per tick of the file's rate.
#include "song_out.h"
#include "vgm_import.h"

#include "common/vgm/vgm_gzip.h"
#include "common/vgm/vgm_header.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

static const char banner[] = "Tamblo VGM Import - v20261224\n\n";
static const char *const usage_lines[] = {
    "vgmread [-q] <file.vgm|file.vgz> [<song prefix>]\n",
    " -q - quieter: progress lines become a spinner\n",
    " <file.vgm|file.vgz> - VGM file to read, plain or gzip-compressed\n",
    " <song prefix> - the channel files are <prefix>_tonNN.<rate>hz and <prefix>_noiNN.<rate>hz\n",
    "                 (default: the input file name)\n",
};

// Reads the whole file; false on a read error.
static bool read_whole(std::FILE *file, vgm_buffer &buf)
{
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        buf.bytes.insert(buf.bytes.end(), chunk, chunk + got);
    return !std::ferror(file);
}

int main(int argc, char **argv)
{
    vgm_output out;
    vgm_plain(out, "%s", banner);
    if (argc < 2) {
        for (const char *line : usage_lines)
            vgm_plain(out, "%s", line);
        return -1;
    }

    // Options come first; the last argument is never one.
    int arg = 1;
    while (arg < argc - 1 && argv[arg][0] == '-') {
        if (std::strcmp(argv[arg], "-q") != 0) {
            vgm_plain(out, "\rUnknown command '%s'\n", argv[arg]);
            return -1;
        }
        out.quiet = true;
        arg++;
    }
    const char *name = argv[arg];
    const std::string prefix = arg + 1 < argc ? argv[arg + 1] : name;

    std::FILE *file = channel_file_open(name);
    if (!file) {
        vgm_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    vgm_buffer buf;
    vgm_progress(out, "\rReading %s - ", name);
    const bool read_ok = read_whole(file, buf);
    std::fclose(file);
    if (!read_ok) {
        vgm_plain(out, "\rfailed to read file '%s'\n", name);
        return -1;
    }
    vgm_progress(out, "%d bytes\n", static_cast<int>(buf.bytes.size()));
    if (!vgm_has_tag(buf)) {
        vgm_gzip_unwrap(buf, out);
        if (!vgm_has_tag(buf)) {
            vgm_plain(out, "\rFailed to find VGM tag.\n");
            return -1;
        }
    }

    vgm_import song;
    if (!vgm_import_run(buf, out, song))
        return -1;
    const int written = song_out_write(song, prefix, out);
    if (written < 0)
        return -1;
    vgm_progress(out, "%d rows at %d Hz\n", song.rows, song.rate);
    vgm_progress(out, "%d channels written\n", written);
    vgm_progress(out, "%lld writes skipped\n", song.skipped);
    vgm_plain(out, "** DONE **\n");
    return 0;
}
