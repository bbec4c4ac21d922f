/*
 * Takes a VGM tool from its command line to tagged data in memory. After the option scan,
 * vgm_file_read fills the buffer and vgm_find_tag accepts it or replaces its contents with the
 * unwrapped gzip data.
 */
#include "vgm_tool.h"

#include "vgm_header.h"

#include <algorithm>
#include <cstring>
#include <limits>

tool_scan vgm_tool_start(vgm_output &out, const tool_table &table, int argc, char **argv)
{
    static const tool_scan_rules rules = {
        .min_arguments = 1,
        .usage_code = -1,
        .positional_at_end = 1,
        .unknown = "\rUnknown command '%s'\n",
        .unknown_code = -1,
    };
    // Works on a copy because the caller's table is const. Only an existing -q row gets the
    // handler; none is added.
    tool_table own = table;
    for (tool_option &o : own.options)
        if (std::strcmp(o.name, "-q") == 0)
            o.take = [&out](const char *) {
                out.quiet = true;
                return TOOL_GO_ON;
            };
    std::fflush(out.file);
    return tool_scan_options(own, rules, argc, argv);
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
        // Never asks for more than the cap leaves: with 100000, first 65536 bytes, then 34464.
        std::size_t want = std::min(sizeof chunk, limit - buf.bytes.size());
        std::size_t got = std::fread(chunk, 1, want, file);
        buf.bytes.insert(buf.bytes.end(), chunk, chunk + got);
        // A short read means end of file or an error; ferror below tells which.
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
    // The cap's message is already printed here, so the missing tag is not reported too.
    if (vgm_gzip_unwrap(buf, out, cap) == vgm_unwrap_result::too_long)
        return false;
    if (vgm_has_tag(buf))
        return true;
    vgm_plain(out, "\rFailed to find VGM tag.\n");
    return false;
}
