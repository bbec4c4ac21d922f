#include "vgm_inflate.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

// The largest block reserved whole before the data comes.
constexpr std::size_t KEEP_RESERVE_MAX = std::size_t{1} << 28;

vgm_inflated vgm_inflate(const unsigned char *src, std::size_t src_len, std::size_t keep, bool stop_past_keep)
{
    vgm_inflated result;
    z_stream zs{};

    // Negative window bits: a bare DEFLATE stream without the zlib wrapper.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return result;
    unsigned char window[65536];
    std::size_t in_pos = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    try {
        // Room for what is kept, taken up front so the block never moves; pages stay untouched
        // until data reaches them.
        if (keep <= KEEP_RESERVE_MAX)
            result.kept.reserve(keep);
        for (;;) {
            if (zs.avail_in == 0 && in_pos < src_len) {
                std::size_t chunk = std::min<std::size_t>(src_len - in_pos, UINT_MAX);
                zs.next_in = src + in_pos;
                zs.avail_in = static_cast<uInt>(chunk);
                in_pos += chunk;
            }
            zs.next_out = window;
            zs.avail_out = sizeof window;
            int rc = inflate(&zs, Z_NO_FLUSH);
            const std::size_t got = sizeof window - zs.avail_out;
            if (result.kept.size() < keep) {
                const std::size_t take = std::min(got, keep - result.kept.size());
                result.kept.insert(result.kept.end(), window, window + take);
            }
            crc = crc32_z(crc, window, got);
            result.length += got;
            if (stop_past_keep && result.length > keep) {
                result.stopped = true;
                break;
            }
            if (rc == Z_STREAM_END) {
                result.ok = true;
                break;
            }

            // No progress with no input left means the stream stops short.
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in_pos == src_len)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                break;
        }
    } catch (const std::bad_alloc &) {
        result.ok = false;
    }
    inflateEnd(&zs);
    result.crc = static_cast<std::uint32_t>(crc);
    if (!result.ok) {
        result.kept.clear();
        result.kept.shrink_to_fit();
    }
    return result;
}
