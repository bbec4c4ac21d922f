/*
 * Describes VGM commands as table rows and tells, for a command byte, how many bytes it takes and
 * how long it waits. A reader turns the byte at its position into a row with vgm_command_row, then
 * hands that row and the same position to vgm_command_length and vgm_command_wait, which fetch the
 * operands from the buffer themselves. For a byte without a row, vgm_reserved_length may still
 * give a length to skip. Moving the position is left to the caller.
 */
#include "vgm_commands.h"

#include <array>

using K = vgm_kind;
// Ranges must not overlap, since the later row would win in vgm_command_row. A length that is off
// by one would make a reader take operand bytes for commands from there on.
const vgm_command vgm_commands[] = {
    {0x30, 0x30, 0, 2, K::sn2},
    {0x4F, 0x4F, 0, 2, K::gg_stereo},
    {VGM_CMD_SN_WRITE, VGM_CMD_SN_WRITE, 0, 2, K::sn},
    {0x51, 0x51, 0, 3, K::other, "\rUnsupported chip YM2413 skipped\n"},
    {0x52, 0x53, 0, 3, K::other},
    {0x54, 0x54, 0, 3, K::other, "\rUnsupported chip YM2151 skipped\n"},
    {0x55, 0x55, 0, 3, K::other, "\rUnsupported chip YM2203 skipped\n"},
    {0x56, 0x57, 0, 3, K::other, "\rUnsupported chip YM2608 skipped\n"},
    {0x58, 0x59, 0, 3, K::other, "\rUnsupported chip YM2610 skipped\n"},
    {0x5A, 0x5A, 0, 3, K::other, "\rUnsupported chip YM3812 skipped\n"},
    {0x5B, 0x5B, 0, 3, K::other, "\rUnsupported chip YM3526 skipped\n"},
    {0x5C, 0x5C, 0, 3, K::other, "\rUnsupported chip YM8950 skipped\n"},
    {0x5D, 0x5D, 0, 3, K::other, "\rUnsupported chip YMZ280B skipped\n"},
    {0x5E, 0x5F, 0, 3, K::other, "\rUnsupported chip YMF262 skipped\n"},
    {0x61, 0x61, 0, 3, K::wait},
    {VGM_CMD_WAIT_60TH, VGM_CMD_WAIT_60TH, 0, 1, K::wait_60th},
    {0x63, 0x63, 0, 1, K::wait_50th},
    {VGM_CMD_END, VGM_CMD_END, 0, 1, K::end},
    {0x67, 0x67, 0, 7, K::data_block, "\rUnsupported data block skipped\n"},
    {0x68, 0x68, 0, 12, K::other, "\rUnsupported PCM RAM skipped\n"},
    {0x70, 0x7F, 0, 1, K::wait_short, "\rWarning: Using fine timing which can't be tracked.\n"},
    {0x80, 0x8F, 0, 1, K::dac_wait},
    {0x90, 0x91, 0x95, 5, K::other, "\rUnsupported DAC Stream skipped\n"},
    {0x92, 0x92, 0, 6, K::other},
    {0x93, 0x93, 0, 11, K::other},
    {0x94, 0x94, 0, 2, K::other},
    {VGM_CMD_AY_WRITE, VGM_CMD_AY_WRITE, 0, 3, K::ay},
    {0xA2, 0xA3, 0, 3, K::other},
    {0xB0, 0xB0, 0, 3, K::other, "\rUnsupported chip RF5C68 skipped\n"},
    {0xB1, 0xB1, 0, 3, K::other, "\rUnsupported chip RF5C164 skipped\n"},
    {0xB2, 0xB2, 0, 3, K::other, "\rUnsupported chip PWM skipped\n"},
    {0xB3, 0xB4, 0, 3, K::other},
    {0xB5, 0xB5, 0, 3, K::other, "\rUnsupported chip MultiPCM skipped\n"},
    {0xB6, 0xB6, 0, 3, K::other, "\rUnsupported chip uPD7759 skipped\n"},
    {0xB7, 0xB7, 0, 3, K::other, "\rUnsupported chip OKIM6258 skipped\n"},
    {0xB8, 0xB8, 0, 3, K::other, "\rUnsupported chip OKIM6295 skipped\n"},
    {0xB9, 0xB9, 0, 3, K::other, "\rUnsupported chip Hu6280 skipped\n"},
    {0xBA, 0xBA, 0, 3, K::other, "\rUnsupported chip K053260 skipped\n"},
    {0xBB, 0xBB, 0, 3, K::other},
    {0xC0, 0xC0, 0, 4, K::other, "\rUnsupported chip Sega PCM skipped\n"},
    {0xC1, 0xC1, 0, 4, K::other, "\rUnsupported chip RF5C68 skipped\n"},
    {0xC2, 0xC2, 0, 4, K::other, "\rUnsupported chip RF5C164 skipped\n"},
    {0xC3, 0xC3, 0, 4, K::other, "\rUnsupported chip MultiPCM skipped\n"},
    {0xC4, 0xC4, 0, 4, K::other, "\rUnsupported chip QSound skipped\n"},
    {0xD0, 0xD0, 0, 4, K::other, "\rUnsupported chip YMF278B skipped\n"},
    {0xD1, 0xD1, 0, 4, K::other, "\rUnsupported chip YMF271 skipped\n"},
    {0xD2, 0xD2, 0, 4, K::other, "\rUnsupported chip SCC1 skipped\n"},
    {0xD3, 0xD3, 0, 4, K::other, "\rUnsupported chip K054539 skipped\n"},
    {0xD4, 0xD4, 0, 4, K::other, "\rUnsupported chip C140 skipped\n"},
    {0xE0, 0xE0, 0, 5, K::other},
    {0xFF, 0xFF, 0, 5, K::other},
};
const int vgm_command_rows = static_cast<int>(std::size(vgm_commands));

int vgm_command_row(unsigned command)
{
    // Built once, on the first call; later calls are a plain array read. The row 0x90-0x91 with
    // `also` 0x95 fills three entries.
    static const std::array<int, 256> index = [] {
        std::array<int, 256> rows;
        rows.fill(-1);
        for (int r = 0; r < vgm_command_rows; r++) {
            // The counter is wider than the byte-sized bounds: for the row that ends at 0xFF, an
            // 8-bit counter would wrap to 0 and the loop would not end.
            for (unsigned b = vgm_commands[r].first; b <= vgm_commands[r].last; b++)
                rows[b] = r;
            if (vgm_commands[r].also)
                rows[vgm_commands[r].also] = r;
        }
        return rows;
    }();
    return command < 256 ? index[command] : -1;
}

// Does not consult the table, so 0x4F, 0xA0 and 0xE0, which have rows of their own, give 0 here;
// look for a row first.
unsigned vgm_reserved_length(unsigned command)
{
    if (command >= 0x30 && command <= 0x3F)
        return 2;
    if ((command >= 0x40 && command <= 0x4E) || (command >= 0xA1 && command <= 0xBF))
        return 3;
    if (command >= 0xC0 && command <= 0xDF)
        return 4;
    if (command >= 0xE1 && command <= 0xFF)
        return 5;
    return 0;
}

// The 64-bit sum keeps 7 plus a size near 2^32 from wrapping. A size field of 0x80000010 gives 7 +
// 16 = 23 under VGM_BLOCK_SIZE_BITS, while the default mask counts bit 31 as size. The result is
// not compared with the bytes held, so it can reach past them.
std::uint64_t vgm_command_length(const vgm_buffer &buf, std::uint64_t pos, const vgm_command &c,
                                 std::uint32_t size_mask)
{
    std::uint64_t length = c.length;
    if (c.kind == vgm_kind::data_block)
        length += vgm_u32(buf, pos + 3) & size_mask;
    return length;
}

// `c` must be the row of the byte at `pos`, because the short waits come from that byte's low
// nibble: 0x70 gives 1, 0x7F gives 16, 0x80 gives 0.
unsigned vgm_command_wait(const vgm_buffer &buf, std::uint64_t pos, const vgm_command &c)
{
    switch (c.kind) {
    case vgm_kind::wait:
        return vgm_u16(buf, pos + 1);
    // 44100 samples a second / 60 = 735; the next case is 44100 / 50 = 882.
    case vgm_kind::wait_60th:
        return 735;
    case vgm_kind::wait_50th:
        return 882;
    case vgm_kind::wait_short:
        return (vgm_byte(buf, pos) & 0x0F) + 1;
    case vgm_kind::dac_wait:
        return vgm_byte(buf, pos) & 0x0F;
    default:
        return 0;
    }
}
