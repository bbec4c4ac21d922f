/*
 * Inflates a bare DEFLATE stream by calling zlib in a loop that grows the output block and refills
 * the input as either runs out. The block reaches the caller only when the stream's end was seen;
 * partial output is freed.
 */
#include "vgm_inflate.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

unsigned char *vgm_inflate_to_heap(const unsigned char *src, std::size_t src_len, std::size_t *out_len)
{
    *out_len = 0;
    z_stream zs{};

    // Negative window bits: a bare DEFLATE stream without the zlib wrapper.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return nullptr;
    unsigned char *block = nullptr;
    std::size_t capacity = 0, length = 0, in_pos = 0;
    bool done = false;
    for (;;) {
        if (length == capacity) {
            // Capacity runs 128, 256, 512 and so on; a doubling that overflows fails the test
            // below and counts as out of memory.
            std::size_t grown = capacity ? capacity * 2 : 128;
            auto *bigger = grown > capacity ? static_cast<unsigned char *>(std::realloc(block, grown)) : nullptr;
            // A failed realloc leaves the old block allocated, so its pointer is kept for the free
            // at the end.
            if (!bigger)
                break;
            block = bigger;
            capacity = grown;
        }
        if (zs.avail_in == 0 && in_pos < src_len) {
            // zlib counts input and output in uInt, so larger sizes are passed in pieces.
            std::size_t chunk = std::min<std::size_t>(src_len - in_pos, UINT_MAX);
            zs.next_in = src + in_pos;
            zs.avail_in = static_cast<uInt>(chunk);
            in_pos += chunk;
        }
        std::size_t room = std::min<std::size_t>(capacity - length, UINT_MAX);
        zs.next_out = block + length;
        zs.avail_out = static_cast<uInt>(room);
        int rc = inflate(&zs, Z_NO_FLUSH);
        length += room - zs.avail_out;
        if (rc == Z_STREAM_END) {
            done = true;
            break;
        }

        // No progress with room left and no input left means the stream stops short.
        if (rc == Z_BUF_ERROR && zs.avail_out > 0 && zs.avail_in == 0 && in_pos == src_len)
            break;
        // Z_BUF_ERROR is not fatal here: the next round supplies more room or input.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&zs);
    if (!done) {
        std::free(block);
        return nullptr;
    }
    *out_len = length;
    return block;
}
