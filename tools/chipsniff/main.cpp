// chipsniff: identifies a VGM or VGZ file (its version, rate, chips and clocks) and warns about
// what a conversion to the toolkit's channel streams cannot reproduce faithfully.
#include "sniff_vgm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static const char banner[] = "CHIPSNIFF - v20201001\n\n";
static const char *const usage_lines[] = {
    "chipsniff <filename>\n",
    " <filename> - VGM file to read.\n",
};

// Reads at most SNIFF_BUFFER_SIZE bytes of the file; a longer file is cut without a message.
static void read_capped(FILE *file, vgm_buffer &buf)
{
    unsigned char chunk[65536];
    while (buf.bytes.size() < SNIFF_BUFFER_SIZE) {
        std::size_t want = std::min(sizeof chunk, SNIFF_BUFFER_SIZE - buf.bytes.size());
        std::size_t got = std::fread(chunk, 1, want, file);
        buf.bytes.insert(buf.bytes.end(), chunk, chunk + got);
        if (got < want)
            break;
    }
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

    // Options only before the last argument; the first other argument is the file name.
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

    FILE *file = std::fopen(name, "rb");
    if (!file) {
        vgm_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    vgm_buffer buf;
    vgm_progress(out, "\rReading %s - ", name);
    read_capped(file, buf);
    std::fclose(file);
    vgm_progress(out, "%d bytes\n", static_cast<int>(buf.bytes.size()));
    return sniff_identify(buf, out);
}
