// The file buffer of chipsniff: the VGM data as read from the file or as unwrapped from gzip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The most bytes the buffer holds; longer files and longer unwrapped data are cut here.
constexpr std::size_t SNIFF_BUFFER_SIZE = 1048576;

// The valid bytes, at most SNIFF_BUFFER_SIZE; every byte past them reads as zero.
struct sniff_buffer {
    std::vector<unsigned char> bytes;
};

// Byte at `pos`, or 0 past the valid bytes.
inline unsigned sniff_byte(const sniff_buffer &buf, std::uint64_t pos)
{
    return pos < buf.bytes.size() ? buf.bytes[pos] : 0;
}

// Little-endian 16-bit value at `pos`; bytes past the valid ones count as zero.
inline std::uint32_t sniff_u16(const sniff_buffer &buf, std::uint64_t pos)
{
    return sniff_byte(buf, pos) | sniff_byte(buf, pos + 1) << 8;
}

// Little-endian 32-bit value at `pos`; bytes past the valid ones count as zero.
inline std::uint32_t sniff_u32(const sniff_buffer &buf, std::uint64_t pos)
{
    return sniff_u16(buf, pos) | sniff_u16(buf, pos + 2) << 16;
}
