// The VGM header: where the commands lie, and reading its fields.
#pragma once

#include "vgm_buffer.h"

#include <cstdint>

// Header field offsets.
constexpr unsigned VGM_AT_EOF = 0x04;          // end-of-file offset, relative to itself
constexpr unsigned VGM_AT_VERSION = 0x08;      // BCD, 0x151 for 1.51
constexpr unsigned VGM_AT_SN_CLOCK = 0x0C;     // top four bits are flags; bit 30: two chips
constexpr unsigned VGM_AT_GD3 = 0x14;          // tag offset, relative to itself; 0 for none
constexpr unsigned VGM_AT_LOOP = 0x1C;         // loop offset, relative to itself; 0 for none
constexpr unsigned VGM_AT_RATE = 0x24;         // tick rate in Hz, from version 0x101
constexpr unsigned VGM_AT_SN_FEEDBACK = 0x28;  // 16 bits, from version 0x110
constexpr unsigned VGM_AT_SN_WIDTH = 0x2A;     // one byte, from version 0x110
constexpr unsigned VGM_AT_DATA_OFFSET = 0x34;  // relative to itself, from version 0x150
constexpr unsigned VGM_AT_AY_CLOCK = 0x74;     // from version 0x151
constexpr unsigned VGM_AT_AY_TYPE = 0x78;      // one byte, from version 0x151

// Bit 30 of a clock field: the file drives two chips of that kind.
constexpr std::uint32_t VGM_CLOCK_DUAL = 0x40000000;
// The clock itself, without the flag bits.
constexpr std::uint32_t VGM_CLOCK_MASK = 0x0FFFFFFF;

// VGM time runs in samples of 1/44100 s.
constexpr unsigned VGM_SAMPLE_RATE = 44100;

// True when the data starts with the tag "Vgm ".
bool vgm_has_tag(const vgm_buffer &buf);

// Where the commands lie.
struct vgm_layout {
    std::uint32_t version = 0;
    std::uint64_t start = 0x40;  // offset of the first command
    std::uint64_t end = 0;       // the commands end before this offset
    bool end_cut = false;        // the end-of-file offset pointed past the data; end is the data's end
};

// The version, the start of the commands (0x40, or from version 0x150 the data offset, a field
// of 0 meaning 0x40) and the end of the data (the end-of-file offset, cut to the bytes held).
vgm_layout vgm_layout_read(const vgm_buffer &buf);

// Header reads for fields that come after the data offset: a byte at or past the start of the
// commands is no header byte and reads as 0, so a short header leaves its later fields 0.
unsigned vgm_header_byte(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at);
std::uint32_t vgm_header_u16(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at);
std::uint32_t vgm_header_u32(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at);
