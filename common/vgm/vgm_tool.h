// The steps the VGM readers' command lines share: banner, usage, the "-q" option, reading the file
// and unwrapping it when it is gzip-compressed.
#pragma once

#include "vgm_buffer.h"
#include "vgm_gzip.h"
#include "vgm_output.h"
#include "common/cli/tool_table.h"

#include <cstddef>
#include <cstdio>
#include <vector>

// Scans the command line of a VGM reader over its table: the banner, "--help" and "--version"
// (code 0), the usage with no argument (code -1). Options come only before the last argument and
// must be in the table; the frame takes "-q" itself (it sets out.quiet; the table's row for it
// gives its help line), and any other word starting with "-" prints "\rUnknown command '%s'\n"
// and gives -1. Otherwise the code is TOOL_GO_ON and `next` the file name's index.
tool_scan vgm_tool_start(vgm_output &out, const tool_table &table, int argc, char **argv);

// Reads the open file into `buf`, at most `cap` bytes when cap is not 0 (a longer file is cut
// without a message), between the progress messages "\rReading %s - " and "%d bytes\n".
// Returns false on a read error; `buf` then holds the bytes read before it.
bool vgm_file_read(vgm_output &out, const char *name, std::FILE *file, vgm_buffer &buf, std::size_t cap);

// True when `buf` holds VGM data: it has the tag, or it is a gzip member whose data has it
// (unwrapped in place, cut or refused at `cap` when given). Prints "\rFailed to find VGM tag.\n"
// otherwise, or only the cap's message when the data was refused for its length.
bool vgm_find_tag(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap);
