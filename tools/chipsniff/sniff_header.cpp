#include "sniff_vgm.h"
#include "vgm_header.h"
#include "vgm_tool.h"

#include <limits>

namespace {

// A sound chip the report names, and its lines; the chip's field, version and usual clock come
// from the header's chip table.
struct header_chip {
    unsigned field;        // offset of its clock field
    const char *detected;  // clock line
    const char *dual;      // bit 30 of the field: two chips
    const char *unusual;   // clock more than 10 Hz from the usual one
};

// In the order they are reported; the SN comes first and the AY second.
constexpr header_chip header_chips[] = {
    {VGM_AT_SN_CLOCK, "\n* Detected PSG with clock of %dHz\n", "  Dual PSG output specified.\n",
     "  Unusual PSG clock rate %dHz. Scale factor %f.\n"},
    {VGM_AT_AY_CLOCK, "\n* Detected AY with clock of %dHz\n", "  Dual AY output specified.\n",
     "  Unusual AY clock rate %dHz. Scale factor %f.\n"},
    {VGM_AT_DMG_CLOCK, "\n* Detected DMG (Gameboy) with clock of %dHz\n", "  Dual DMG output specified.\n",
     "  Unusual DMG clock rate %dHz. Scale factor %f.\n"},
    {VGM_AT_NES_CLOCK, "\n* Detected APU (NES) with clock of %dHz\n", "  Dual APU output specified.\n",
     "  Unusual APU clock rate %dHz. Scale factor %f.\n"},
    {VGM_AT_POKEY_CLOCK, "\n* Detected POKEY with clock of %dHz\n", "  Dual POKEY output specified.\n",
     "  Unusual POKEY clock rate %dHz. Scale factor %f.\n"},
    {VGM_AT_YM2612_CLOCK, "\n* Detected YM2612 (MD) with clock of %dHz\n", "  Dual YM2612 output specified.\n",
     "  Unusual YM2612 clock rate %dHz. Scale factor %f.\n"},
};
const header_chip &sn_chip = header_chips[0];
const header_chip &ay_chip = header_chips[1];

// Subtype lines by the AY chip type byte.
struct ay_subtype {
    unsigned type;
    const char *line;
};
constexpr ay_subtype ay_subtypes[] = {
    {0x00, "  Subtype AY8910...\n"},
    {0x01, "  Subtype AY8912 (untested)...\n"},
    {0x02, "  Subtype AY8913 (untested)...\n"},
    {0x03, "  Subtype AY8930 (untested)...\n"},
    {0x10, "  Subtype YM2149 (untested)...\n"},
    {0x11, "  Subtype YM3439 (untested)...\n"},
    {0x12, "  Subtype YMZ284 (untested)...\n"},
    {0x13, "  Subtype YMZ294 (untested)...\n"},
};

// Samples per tick at `rate` Hz, truncated; 0 for rates above 44100 Hz (and 44100 itself).
unsigned samples_for_rate(std::uint32_t rate)
{
    return static_cast<unsigned>(60.0 / rate * 735.0);
}

// Reads the tick rate field of versions 0x101 and later.
void report_rate(const vgm_buffer &buf, vgm_output &out, const vgm_layout &data, sniff_layout &layout)
{
    std::uint32_t rate = 60;
    layout.samples_per_tick = 735;
    if (data.version >= 0x101) {
        rate = vgm_header_u32(buf, data, VGM_AT_RATE);
        if (rate == 0) {
            vgm_plain(out, "Warning: rate set to zero - treating as 60hz\n");
            rate = 60;
        } else if (rate == 50) {
            layout.samples_per_tick = samples_for_rate(rate);
        } else if (rate != 60) {
            vgm_plain(out, "Weird refresh rate %d - only 50hz or 60hz supported\n", static_cast<int>(rate));
            layout.samples_per_tick = samples_for_rate(rate);
        }
    }
    vgm_progress(out, "Refresh rate %d Hz (%d samples per tick)\n", static_cast<int>(rate),
                   static_cast<int>(layout.samples_per_tick));
}

// The SN noise shift register width; returns -1 after its message for a width not handled.
int report_shift_register(const vgm_buffer &buf, vgm_output &out, const vgm_layout &data)
{
    unsigned width = data.version >= 0x110 ? vgm_header_byte(buf, data, VGM_AT_SN_WIDTH) : 16;
    if (width != 0 && width != 15 && width != 16) {
        vgm_plain(out, "  Weird shift register %d - only 15 or 16 bit supported\n", static_cast<int>(width));
        return -1;
    }
    vgm_plain(out, "  Shift register size: %d\n", static_cast<int>(width));
    return 0;
}

void report_ay_subtype(const vgm_buffer &buf, vgm_output &out, const vgm_layout &data)
{
    unsigned type = vgm_header_byte(buf, data, VGM_AT_AY_TYPE);
    for (const auto &subtype : ay_subtypes) {
        if (subtype.type == type) {
            vgm_plain(out, "%s", subtype.line);
            return;
        }
    }
    vgm_plain(out, "  Subtype unknown AY variant (untested)\n");
}

// Reports one declared chip; returns -1 when its extra check fails.
int report_chip(const vgm_buffer &buf, vgm_output &out, const vgm_layout &data, const header_chip &chip)
{
    const std::uint32_t reference = vgm_chip_at(chip.field).usual;
    std::uint32_t field = vgm_header_u32(buf, data, chip.field);
    if (field == 0)
        return 0;
    std::uint32_t clock = field & VGM_CLOCK_MASK;
    vgm_plain(out, chip.detected, static_cast<int>(clock));
    if (field & VGM_CLOCK_DUAL)
        vgm_plain(out, "%s", chip.dual);

    // The SN's clock is judged even when only its flag bits are set.
    if (clock != 0 || &chip == &sn_chip) {
        if (clock < reference - 10 || clock > reference + 10) {
            double scale = clock ? static_cast<double>(reference) / clock : std::numeric_limits<double>::infinity();
            vgm_plain(out, chip.unusual, static_cast<int>(clock), scale);
        }
    }
    if (&chip == &sn_chip)
        return report_shift_register(buf, out, data);
    if (&chip == &ay_chip && clock != 0)
        report_ay_subtype(buf, out, data);
    return 0;
}

}  // namespace

int sniff_header_report(const vgm_buffer &buf, vgm_output &out, sniff_layout &layout)
{
    // The start of the data comes first: header bytes at or past it read as 0.
    const vgm_layout data = vgm_layout_read(buf);
    if (data.end_cut)
        vgm_plain(out, "Warning: EOF in header past end of file! Truncating.\n");
    layout.end = data.end;
    vgm_progress(out, "\nReading version 0x%X\n", data.version);
    report_rate(buf, out, data, layout);
    for (const auto &chip : header_chips) {
        if (data.version >= vgm_chip_at(chip.field).version && report_chip(buf, out, data, chip) != 0)
            return -1;
    }
    vgm_plain(out, "\n");
    layout.start = data.start;
    return 0;
}

int sniff_identify(vgm_buffer &buf, vgm_output &out)
{
    static const vgm_unwrap_cap cap = {SNIFF_BUFFER_SIZE, "\rResulting file larger than buffer size (1MB), truncating.\n"};
    if (!vgm_find_tag(buf, out, &cap))
        return -1;
    sniff_layout layout;
    if (sniff_header_report(buf, out, layout) != 0 || sniff_command_scan(buf, out, layout) != 0)
        return -1;
    vgm_plain(out, "\n** DONE **\n");
    return 0;
}
