// Unwrapping of a gzip-compressed VGM file (VGZ) held in memory.
#pragma once

#include "vgm_buffer.h"
#include "vgm_output.h"

// A cap on the unwrapped data, for a reader with a fixed buffer: longer data is cut to `bytes`
// after `message` is printed.
struct vgm_unwrap_cap {
    std::size_t bytes;
    const char *message;
};

// Checks the gzip member header in `buf`, inflates its data, checks the trailer and puts the
// inflated data (cut at the cap, when one is given) in place of the buffer's contents, reporting
// each finding on `out`. On failure the buffer is left as it was; the caller tests its tag again.
void vgm_gzip_unwrap(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap = nullptr);
