// Raw DEFLATE inflation, keeping no more of the data than the caller uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What an inflation gave.
struct vgm_inflated {
    bool ok = false;                  // the stream reached its final block (false: bad data, cut short, no memory)
    bool stopped = false;             // more than `keep` bytes came and the caller asked to stop there
    std::vector<unsigned char> kept;  // the first bytes of the data, at most `keep` of them
    std::uint64_t length = 0;         // bytes of the whole data, when ok
    std::uint32_t crc = 0;            // gzip CRC-32 of the whole data, when ok
};

// Inflates the raw DEFLATE stream (no zlib header, no checksum) in src[0..src_len), keeping the
// first `keep` bytes of the data; the rest only counts towards its length and CRC-32, so memory
// never follows the inflated size. With `stop_past_keep` it stops at the first byte past `keep`
// (stopped set, ok false). Input after the final block is ignored.
vgm_inflated vgm_inflate(const unsigned char *src, std::size_t src_len, std::size_t keep, bool stop_past_keep);
