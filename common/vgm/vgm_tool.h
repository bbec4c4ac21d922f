// The steps the VGM readers' command lines share: banner, usage, the "-q" option, reading the file
// and unwrapping it when it is gzip-compressed.
#pragma once

#include "vgm_buffer.h"
#include "vgm_gzip.h"
#include "vgm_output.h"

#include <cstddef>
#include <cstdio>
#include <vector>

// Prints the banner; with no argument prints the usage lines and gives -1. Options come only
// before the last argument and must be "-q" (which sets out.quiet); any other prints
// "\rUnknown command '%s'\n" and gives -1. Otherwise gives the index of the first argument after
// the options, the file name.
int vgm_tool_start(vgm_output &out, const char *banner, const std::vector<const char *> &usage, int argc, char **argv);

// Reads the open file into `buf`, at most `cap` bytes when cap is not 0 (a longer file is cut
// without a message), between the progress messages "\rReading %s - " and "%d bytes\n".
// Returns false on a read error; `buf` then holds the bytes read before it.
bool vgm_file_read(vgm_output &out, const char *name, std::FILE *file, vgm_buffer &buf, std::size_t cap);

// True when `buf` holds VGM data: it has the tag, or it is a gzip member whose data has it
// (unwrapped in place, cut or refused at `cap` when given). Prints "\rFailed to find VGM tag.\n"
// otherwise, or only the cap's message when the data was refused for its length.
bool vgm_find_tag(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap);
