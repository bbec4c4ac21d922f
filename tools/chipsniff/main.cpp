// chipsniff: identifies a VGM or VGZ file (its version, rate, chips and clocks) and warns about
// what a conversion to the toolkit's channel streams cannot reproduce faithfully.
#include "sniff_vgm.h"
#include "vgm_tool.h"
#include "common/cli/tool_main.h"

#include <cstdio>

static const tool_table table = {
    .banner = "CHIPSNIFF - v20201001\n\n",
    .usage = {"chipsniff <filename>\n", " <filename> - VGM file to read.\n"},
    .options = {{.name = "-q", .help = "quieter: progress lines become a spinner"}},
};

static int run(int argc, char **argv)
{
    vgm_output out;
    const tool_scan scan = vgm_tool_start(out, table, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return scan.code;
    const char *name = argv[scan.next];

    FILE *file = std::fopen(name, "rb");
    if (!file) {
        vgm_plain(out, "\rfailed to open file '%s'\n", name);
        return -1;
    }
    vgm_buffer buf;
    vgm_file_read(out, name, file, buf, SNIFF_BUFFER_SIZE);
    std::fclose(file);
    return sniff_identify(buf, out);
}

int main(int argc, char **argv)
{
    return tool_main(argc, argv, -1, run);
}
