// VGM data in memory, as read from a file or as unwrapped from gzip, and its little-endian reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The valid bytes; every byte past them reads as zero.
struct vgm_buffer {
    std::vector<unsigned char> bytes;
};

// Byte at `pos`, or 0 past the valid bytes.
inline unsigned vgm_byte(const vgm_buffer &buf, std::uint64_t pos)
{
    return pos < buf.bytes.size() ? buf.bytes[pos] : 0;
}

// Little-endian 16-bit value at `pos`; bytes past the valid ones count as zero.
inline std::uint32_t vgm_u16(const vgm_buffer &buf, std::uint64_t pos)
{
    return vgm_byte(buf, pos) | vgm_byte(buf, pos + 1) << 8;
}

// Little-endian 32-bit value at `pos`; bytes past the valid ones count as zero.
inline std::uint32_t vgm_u32(const vgm_buffer &buf, std::uint64_t pos)
{
    return vgm_u16(buf, pos) | vgm_u16(buf, pos + 2) << 16;
}
