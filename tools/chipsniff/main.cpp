// chipsniff: identifies a VGM or VGZ file (its version, rate, chips and clocks) and warns about
// what a conversion to the toolkit's channel streams cannot reproduce faithfully.
#include "sniff_vgm.h"
#include "vgm_tool.h"
#include "common/cli/tool_main.h"

#include <cstdio>
#include <vector>

static const char banner[] = "CHIPSNIFF - v20201001\n\n";
static const std::vector<const char *> usage_lines = {
    "chipsniff <filename>\n",
    " <filename> - VGM file to read.\n",
};

static int run(int argc, char **argv)
{
    vgm_output out;
    const int arg = vgm_tool_start(out, banner, usage_lines, argc, argv);
    if (arg < 0)
        return -1;
    const char *name = argv[arg];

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
