// chipsniff: identifies a VGM or VGZ file (its version, rate, chips and clocks) and warns about
// what a conversion to the toolkit's channel streams cannot reproduce faithfully.
#include "sniff_buffer.h"
#include "sniff_output.h"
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
static void read_capped(FILE *file, sniff_buffer &buf)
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
    sniff_output out;
    sniff_plain(out, "%s", banner);
    if (argc < 2) {
        for (const char *line : usage_lines)
            sniff_plain(out, "%s", line);
        return -1;
    }

    // Options only before the last argument; the first other argument is the file name.
    int arg = 1;
    while (arg < argc - 1 && argv[arg][0] == '-') {
        if (std::strcmp(argv[arg], "-q") != 0) {
            sniff_plain(out, "\rUnknown command '%s'\n", argv[arg]);
            return -1;
        }
        out.quiet = true;
        arg++;
    }
    const char *name = argv[arg];

    FILE *file = std::fopen(name, "rb");
    if (!file) {
        sniff_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    sniff_buffer buf;
    sniff_progress(out, "\rReading %s - ", name);
    read_capped(file, buf);
    std::fclose(file);
    sniff_progress(out, "%d bytes\n", static_cast<int>(buf.bytes.size()));
    return sniff_identify(buf, out);
}
