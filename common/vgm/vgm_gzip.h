// Unwrapping of a gzip-compressed VGM file (VGZ) held in memory.
#pragma once

#include "vgm_buffer.h"
#include "vgm_output.h"

// A cap on the unwrapped data: no more than `bytes` of it is ever held. Longer data is cut to
// `bytes` after `message` is printed (the rest is inflated only to check the trailer), or, with
// `refuse`, refused after `message` as soon as the inflation passes the cap.
struct vgm_unwrap_cap {
    std::size_t bytes;
    const char *message;
    bool refuse = false;
};

// What the unwrapping did.
enum class vgm_unwrap_result {
    done,      // the buffer holds the inflated data
    failed,    // not a gzip member, or its data would not inflate; the buffer is as it was
    too_long,  // the data passed a refusing cap; the buffer is as it was
};

// Checks the gzip member header in `buf`, inflates its data, checks the trailer and puts the
// inflated data (cut at the cap, when one is given) in place of the buffer's contents, reporting
// each finding on `out`. On failure the buffer is left as it was; the caller tests its tag again.
vgm_unwrap_result vgm_gzip_unwrap(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap = nullptr);
