#include "vgm_tool.h"

#include "vgm_header.h"

#include <algorithm>
#include <cstring>
#include <limits>

int vgm_tool_start(vgm_output &out, const char *banner, const std::vector<const char *> &usage, int argc, char **argv)
{
    vgm_plain(out, "%s", banner);
    if (argc < 2) {
        for (const char *line : usage)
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
    return arg;
}

bool vgm_file_read(vgm_output &out, const char *name, std::FILE *file, vgm_buffer &buf, std::size_t cap)
{
    const std::size_t limit = cap ? cap : std::numeric_limits<std::size_t>::max();
    unsigned char chunk[65536];

    // The block for a capped read is taken whole, so it never moves while it fills.
    if (cap)
        buf.bytes.reserve(cap);
    vgm_progress(out, "\rReading %s - ", name);
    while (buf.bytes.size() < limit) {
        std::size_t want = std::min(sizeof chunk, limit - buf.bytes.size());
        std::size_t got = std::fread(chunk, 1, want, file);
        buf.bytes.insert(buf.bytes.end(), chunk, chunk + got);
        if (got < want)
            break;
    }
    vgm_progress(out, "%d bytes\n", static_cast<int>(buf.bytes.size()));
    return !std::ferror(file);
}

bool vgm_find_tag(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap)
{
    if (vgm_has_tag(buf))
        return true;
    if (vgm_gzip_unwrap(buf, out, cap) == vgm_unwrap_result::too_long)
        return false;
    if (vgm_has_tag(buf))
        return true;
    vgm_plain(out, "\rFailed to find VGM tag.\n");
    return false;
}
