// Raw DEFLATE inflation into a heap block.
#pragma once

#include <cstddef>

// Inflates the raw DEFLATE stream (no zlib header, no checksum) in src[0..src_len) into a heap
// block that grows as needed. Returns the block, to be released with free(), and its length in
// *out_len; nullptr (and *out_len 0) when the data is bad, ends before its final block, or memory
// runs out. Input after the final block is ignored.
unsigned char *vgm_inflate_to_heap(const unsigned char *src, std::size_t src_len, std::size_t *out_len);
