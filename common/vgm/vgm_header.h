// The VGM header, for the readers and the writer alike: its field offsets, the chips it may
// declare with their clock fields and usual clocks, where the commands lie, and reading and
// writing its fields. Multi-byte fields are little-endian.
#pragma once

#include "vgm_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Header field offsets; 32-bit fields unless said otherwise.
constexpr unsigned VGM_AT_TAG = 0x00;            // "Vgm "
constexpr unsigned VGM_AT_EOF = 0x04;            // end-of-file offset, relative to itself
constexpr unsigned VGM_AT_VERSION = 0x08;        // BCD, 0x151 for 1.51
constexpr unsigned VGM_AT_SN_CLOCK = 0x0C;       // top four bits are flags; bit 30: two chips
constexpr unsigned VGM_AT_GD3 = 0x14;            // tag offset, relative to itself; 0 for none
constexpr unsigned VGM_AT_TOTAL_SAMPLES = 0x18;  // length of the song in samples
constexpr unsigned VGM_AT_LOOP = 0x1C;           // loop offset, relative to itself; 0 for none
constexpr unsigned VGM_AT_LOOP_SAMPLES = 0x20;   // length of the loop in samples
constexpr unsigned VGM_AT_RATE = 0x24;           // tick rate in Hz, from version 0x101
constexpr unsigned VGM_AT_SN_FEEDBACK = 0x28;    // 16 bits, from version 0x110
constexpr unsigned VGM_AT_SN_WIDTH = 0x2A;       // one byte, from version 0x110
constexpr unsigned VGM_AT_SN_FLAGS = 0x2B;       // one byte, from version 0x151
constexpr unsigned VGM_AT_YM2612_CLOCK = 0x2C;   // from version 0x110
constexpr unsigned VGM_AT_DATA_OFFSET = 0x34;    // relative to itself, from version 0x150
constexpr unsigned VGM_AT_AY_CLOCK = 0x74;       // from version 0x151
constexpr unsigned VGM_AT_AY_TYPE = 0x78;        // one byte, from version 0x151; 0 for the AY8910
constexpr unsigned VGM_AT_AY_FLAGS = 0x79;       // one byte, from version 0x151
constexpr unsigned VGM_AT_DMG_CLOCK = 0x80;      // Game Boy, from version 0x161
constexpr unsigned VGM_AT_NES_CLOCK = 0x84;      // NES APU, from version 0x161
constexpr unsigned VGM_AT_POKEY_CLOCK = 0xB0;    // from version 0x161

// The identification at VGM_AT_TAG.
constexpr char VGM_TAG[] = "Vgm ";

// The header a writer gives its file: 256 bytes, the commands right after it.
constexpr std::size_t VGM_HEADER_SIZE = 0x100;

// Usual clocks in Hz: the SN76489 of the TI-99/4A and most machines, and the AY-3-8910 at half
// the NTSC colour burst. Tone words count steps of the SN divider at VGM_SN_CLOCK.
constexpr std::uint32_t VGM_SN_CLOCK = 3579545;
constexpr std::uint32_t VGM_AY_CLOCK = 1789772;

// A sound chip the header may declare by a clock field.
struct vgm_chip {
    unsigned field;          // offset of its clock field
    unsigned version;        // first header version that has the field
    std::uint32_t usual;     // the clock players assume for it, in Hz; 0 when none is assumed
    const char *name;
};

// Every chip with a clock field, in field order, and their number. The SN76489 is the first row,
// the AY-3-8910 the row of VGM_AT_AY_CLOCK.
extern const vgm_chip vgm_chips[];
extern const int vgm_chip_rows;

// The row of the chip whose clock field lies at `field`; the table holds every field named above.
const vgm_chip &vgm_chip_at(unsigned field);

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

// A new header for a file of `version`: VGM_HEADER_SIZE bytes holding the tag, the version and the
// data offset that starts the commands right after the header; every other field 0.
std::vector<std::uint8_t> vgm_header_new(std::uint32_t version);

// Stores a little-endian field at `at` of a file being written.
void vgm_put_u16(std::vector<std::uint8_t> &file, unsigned at, std::uint32_t value);
void vgm_put_u32(std::vector<std::uint8_t> &file, unsigned at, std::uint32_t value);

// Sets the end-of-file offset of a file being written to its length so far.
void vgm_put_end(std::vector<std::uint8_t> &file);
