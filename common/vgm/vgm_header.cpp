/*
 * Recognises VGM data and works out where its commands lie; the field readers then use that layout
 * to tell header bytes from command bytes.
 */
#include "vgm_header.h"

#include <cstring>

bool vgm_has_tag(const vgm_buffer &buf)
{
    return buf.bytes.size() >= 4 && std::memcmp(buf.bytes.data(), "Vgm ", 4) == 0;
}

vgm_layout vgm_layout_read(const vgm_buffer &buf)
{
    vgm_layout layout;
    // Widened before the addition, so an offset near 4 GiB cannot wrap to a small end.
    layout.end = static_cast<std::uint64_t>(vgm_u32(buf, VGM_AT_EOF)) + VGM_AT_EOF;
    if (layout.end > buf.bytes.size()) {
        layout.end = buf.bytes.size();
        layout.end_cut = true;
    }
    layout.version = vgm_u32(buf, VGM_AT_VERSION);
    // A field of 0x0C gives 0x0C + 0x34 = 0x40. The start is not cut to the data, so it may lie
    // past the end.
    if (layout.version >= 0x150 && vgm_u32(buf, VGM_AT_DATA_OFFSET) != 0)
        layout.start = static_cast<std::uint64_t>(vgm_u32(buf, VGM_AT_DATA_OFFSET)) + VGM_AT_DATA_OFFSET;
    return layout;
}

unsigned vgm_header_byte(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    // The wider reads pass through here byte by byte, so a field straddling the start keeps its
    // header bytes.
    return at < layout.start ? vgm_byte(buf, at) : 0;
}

std::uint32_t vgm_header_u16(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    return vgm_header_byte(buf, layout, at) | vgm_header_byte(buf, layout, at + 1) << 8;
}

std::uint32_t vgm_header_u32(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    return vgm_header_u16(buf, layout, at) | vgm_header_u16(buf, layout, at + 2) << 16;
}
