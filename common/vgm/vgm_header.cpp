/*
 * Reads and builds VGM headers. A reader checks the tag, takes the layout once, and passes it to
 * the vgm_header_ reads, which use its start as the limit of the header. A writer begins with
 * vgm_header_new, fills fields with the vgm_put_ functions, appends its commands and calls
 * vgm_put_end last. The chip table ties each clock field to the version that brought it in.
 */
#include "vgm_header.h"

#include <cstring>
#include <iterator>

// The size test comes first so that memcmp never reads past a shorter buffer.
bool vgm_has_tag(const vgm_buffer &buf)
{
    return buf.bytes.size() >= 4 && std::memcmp(buf.bytes.data() + VGM_AT_TAG, VGM_TAG, 4) == 0;
}

vgm_layout vgm_layout_read(const vgm_buffer &buf)
{
    vgm_layout layout;
    // Widened before the addition: a field of 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and
    // slip past the test below.
    layout.end = static_cast<std::uint64_t>(vgm_u32(buf, VGM_AT_EOF)) + VGM_AT_EOF;
    if (layout.end > buf.bytes.size()) {
        layout.end = buf.bytes.size();
        layout.end_cut = true;
    }
    layout.version = vgm_u32(buf, VGM_AT_VERSION);
    // Older versions keep the default start whatever these bytes hold. A field of 0xCC gives 0x34
    // + 0xCC = 0x100.
    if (layout.version >= 0x150 && vgm_u32(buf, VGM_AT_DATA_OFFSET) != 0)
        layout.start = static_cast<std::uint64_t>(vgm_u32(buf, VGM_AT_DATA_OFFSET)) + VGM_AT_DATA_OFFSET;
    return layout;
}

unsigned vgm_header_byte(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    return at < layout.start ? vgm_byte(buf, at) : 0;
}

std::uint32_t vgm_header_u16(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    return vgm_header_byte(buf, layout, at) | vgm_header_byte(buf, layout, at + 1) << 8;
}

// The limit is tested byte by byte, so a field that straddles the start keeps its low bytes: with
// start 0x40, a read at 0x3E takes two header bytes and two zeros.
std::uint32_t vgm_header_u32(const vgm_buffer &buf, const vgm_layout &layout, std::uint64_t at)
{
    return vgm_header_u16(buf, layout, at) | vgm_header_u16(buf, layout, at + 2) << 16;
}

// Clock fields by offset. Header versions below 0x110 end at 0x24, below 0x151 at 0x38, below
// 0x161 at 0x80, below 0x171 at 0xB8.
const vgm_chip vgm_chips[] = {
    {VGM_AT_SN_CLOCK, 0x000, VGM_SN_CLOCK, "SN76489"},
    {0x10, 0x100, 0, "YM2413"},
    {VGM_AT_YM2612_CLOCK, 0x110, 7670454, "YM2612"},
    {0x30, 0x110, 0, "YM2151"},
    {0x38, 0x151, 0, "Sega PCM"},
    {0x40, 0x151, 0, "RF5C68"},
    {0x44, 0x151, 0, "YM2203"},
    {0x48, 0x151, 0, "YM2608"},
    {0x4C, 0x151, 0, "YM2610"},
    {0x50, 0x151, 0, "YM3812"},
    {0x54, 0x151, 0, "YM3526"},
    {0x58, 0x151, 0, "Y8950"},
    {0x5C, 0x151, 0, "YMF262"},
    {0x60, 0x151, 0, "YMF278B"},
    {0x64, 0x151, 0, "YMF271"},
    {0x68, 0x151, 0, "YMZ280B"},
    {0x6C, 0x151, 0, "RF5C164"},
    {0x70, 0x151, 0, "PWM"},
    {VGM_AT_AY_CLOCK, 0x151, VGM_AY_CLOCK, "AY-3-8910"},
    {VGM_AT_DMG_CLOCK, 0x161, 4194304, "Game Boy DMG"},
    {VGM_AT_NES_CLOCK, 0x161, 1789772, "NES APU"},
    {0x88, 0x161, 0, "MultiPCM"},
    {0x8C, 0x161, 0, "uPD7759"},
    {0x90, 0x161, 0, "OKIM6258"},
    {0x98, 0x161, 0, "OKIM6295"},
    {0x9C, 0x161, 0, "K051649"},
    {0xA0, 0x161, 0, "K054539"},
    {0xA4, 0x161, 0, "HuC6280"},
    {0xA8, 0x161, 0, "C140"},
    {0xAC, 0x161, 0, "K053260"},
    {VGM_AT_POKEY_CLOCK, 0x161, 1789772, "POKEY"},
    {0xB4, 0x161, 0, "QSound"},
    {0xB8, 0x171, 0, "SCSP"},
    {0xC0, 0x171, 0, "WonderSwan"},
    {0xC4, 0x171, 0, "VSU"},
    {0xC8, 0x171, 0, "SAA1099"},
    {0xCC, 0x171, 0, "ES5503"},
    {0xD0, 0x171, 0, "ES5506"},
    {0xD8, 0x171, 0, "X1-010"},
    {0xDC, 0x171, 0, "C352"},
    {0xE0, 0x171, 0, "GA20"},
};
const int vgm_chip_rows = static_cast<int>(std::size(vgm_chips));

// A field that no row has yields the first row, the SN76489, so the reference is valid for any
// argument.
const vgm_chip &vgm_chip_at(unsigned field)
{
    for (const vgm_chip &c : vgm_chips)
        if (c.field == field)
            return c;
    return vgm_chips[0];
}

std::vector<std::uint8_t> vgm_header_new(std::uint32_t version)
{
    std::vector<std::uint8_t> file(VGM_HEADER_SIZE, 0);
    std::memcpy(file.data() + VGM_AT_TAG, VGM_TAG, 4);
    vgm_put_u32(file, VGM_AT_VERSION, version);
    // Relative to the field itself: 0x100 - 0x34 = 0xCC.
    vgm_put_u32(file, VGM_AT_DATA_OFFSET, static_cast<std::uint32_t>(VGM_HEADER_SIZE - VGM_AT_DATA_OFFSET));
    return file;
}

// Overwrites bytes in place and does not grow the vector, so the whole field must already lie
// inside `file`.
void vgm_put_u16(std::vector<std::uint8_t> &file, unsigned at, std::uint32_t value)
{
    for (unsigned i = 0; i < 2; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void vgm_put_u32(std::vector<std::uint8_t> &file, unsigned at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Call it after the last byte is appended, as later growth is not followed. A bare 256-byte header
// stores 256 - 4 = 252.
void vgm_put_end(std::vector<std::uint8_t> &file)
{
    vgm_put_u32(file, VGM_AT_EOF, static_cast<std::uint32_t>(file.size() - VGM_AT_EOF));
}
