// Unwrapping of a gzip-compressed VGM file (VGZ) held in the file buffer.
#pragma once

#include "sniff_buffer.h"
#include "sniff_output.h"

// Checks the gzip member header in `buf`, inflates its data, checks the trailer and puts the
// inflated data (cut at SNIFF_BUFFER_SIZE) in place of the buffer's contents, reporting each
// finding on `out`. On failure the buffer is left as it was; the caller tests its tag again.
void sniff_gzip_unwrap(sniff_buffer &buf, sniff_output &out);
