#include "vgm_gzip.h"

#include "vgm_inflate.h"

#include <limits>
#include <utility>

// Member header flags.
constexpr unsigned GZIP_FHCRC = 0x02;
constexpr unsigned GZIP_FEXTRA = 0x04;
constexpr unsigned GZIP_FNAME = 0x08;
constexpr unsigned GZIP_FCOMMENT = 0x10;
constexpr unsigned GZIP_RESERVED = 0xE0;

// Position just past the zero-terminated field that starts at `pos` (an unterminated field
// runs to the end of the bytes, and the step over its missing zero goes one further).
static std::size_t skip_zero_terminated(const vgm_buffer &buf, std::size_t pos)
{
    while (pos < buf.bytes.size() && buf.bytes[pos] != 0)
        pos++;
    return pos + 1;
}

// Position where the DEFLATE data starts, after the optional header fields the flags announce.
static std::size_t skip_header_fields(const vgm_buffer &buf, vgm_output &out)
{
    unsigned flags = buf.bytes[3];
    std::size_t pos = 10;
    if (flags & GZIP_FEXTRA)
        pos = 12 + vgm_u16(buf, 10);
    if (flags & GZIP_FNAME)
        pos = skip_zero_terminated(buf, pos);
    if (flags & GZIP_FCOMMENT)
        pos = skip_zero_terminated(buf, pos);
    if (flags & GZIP_FHCRC) {
        vgm_plain(out, "\rWarning, skipping header CRC\n");
        pos += 2;
    }
    if (flags & GZIP_RESERVED)
        vgm_plain(out, "\rUnknown flags, decompression may fail.\n");
    return pos;
}

// Compares the trailer (the last eight bytes: CRC-32, then the length modulo 2^32) with the data.
static void check_trailer(const vgm_buffer &buf, const vgm_inflated &data, vgm_output &out)
{
    std::size_t at = buf.bytes.size() - 8;
    std::uint32_t stored_crc = vgm_u32(buf, at);
    std::uint32_t stored_size = vgm_u32(buf, at + 4);
    if (stored_size != static_cast<std::uint32_t>(data.length)) {
        vgm_plain(out, "\rWARNING: output size does not match file\n");
        return;
    }
    if (data.crc != stored_crc)
        vgm_plain(out, "\rWARNING: GZIP CRC does not match output data\n");
}

vgm_unwrap_result vgm_gzip_unwrap(vgm_buffer &buf, vgm_output &out, const vgm_unwrap_cap *cap)
{
    vgm_progress(out, "Signature not detected.. trying gzip (vgz)\n");
    if (buf.bytes.size() < 10) {
        vgm_plain(out, "\rToo short for GZIP header\n");
        return vgm_unwrap_result::failed;
    }
    if (buf.bytes[0] != 0x1F || buf.bytes[1] != 0x8B) {
        vgm_plain(out, "\rNo GZIP signature.\n");
        return vgm_unwrap_result::failed;
    }
    if (buf.bytes[2] != 8) {
        vgm_plain(out, "\rNot deflate method.\n");
        return vgm_unwrap_result::failed;
    }
    std::size_t pos = skip_header_fields(buf, out);

    // Header fields that reach the end of the bytes leave nothing to inflate: a failed inflation.
    vgm_inflated data;
    if (pos < buf.bytes.size()) {
        const std::size_t keep = cap ? cap->bytes : std::numeric_limits<std::size_t>::max();
        data = vgm_inflate(buf.bytes.data() + pos, buf.bytes.size() - pos, keep, cap && cap->refuse);
    }
    if (data.stopped) {
        vgm_plain(out, "%s", cap->message);
        return vgm_unwrap_result::too_long;
    }
    if (!data.ok) {
        vgm_plain(out, "\rDecompression failed.\n");
        return vgm_unwrap_result::failed;
    }
    check_trailer(buf, data, out);
    if (cap && data.length > cap->bytes)
        vgm_plain(out, "%s", cap->message);
    vgm_progress(out, "\rDecompressed to %d bytes\n", static_cast<int>(data.kept.size()));
    buf.bytes = std::move(data.kept);
    return vgm_unwrap_result::done;
}
