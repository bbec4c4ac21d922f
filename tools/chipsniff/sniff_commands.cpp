#include "sniff_vgm.h"

#include <array>

namespace {

enum class command_action {
    none,        // skipped silently
    once,        // skipped with its once-only message
    data_block,  // once-only message; the length grows by the block's size
    wait,        // 16-bit wait: checked against the tick length
    sn_write,    // SN noise checks
    ay_write,    // AY envelope and tone checks
    end,         // end of the sound data
};

// One row of the command table: the bytes first..last (and `also`, when not 0) share it.
struct command_row {
    unsigned char first, last, also;
    unsigned length;  // bytes with the command byte
    command_action action;
    const char *message = nullptr;  // the once-only message; each row has its own flag
};

using A = command_action;
constexpr command_row command_rows[] = {
    {0x30, 0x30, 0, 2, A::sn_write},
    {0x4F, 0x4F, 0, 2, A::none},
    {0x50, 0x50, 0, 2, A::sn_write},
    {0x51, 0x51, 0, 3, A::once, "\rUnsupported chip YM2413 skipped\n"},
    {0x52, 0x53, 0, 3, A::none},
    {0x54, 0x54, 0, 3, A::once, "\rUnsupported chip YM2151 skipped\n"},
    {0x55, 0x55, 0, 3, A::once, "\rUnsupported chip YM2203 skipped\n"},
    {0x56, 0x57, 0, 3, A::once, "\rUnsupported chip YM2608 skipped\n"},
    {0x58, 0x59, 0, 3, A::once, "\rUnsupported chip YM2610 skipped\n"},
    {0x5A, 0x5A, 0, 3, A::once, "\rUnsupported chip YM3812 skipped\n"},
    {0x5B, 0x5B, 0, 3, A::once, "\rUnsupported chip YM3526 skipped\n"},
    {0x5C, 0x5C, 0, 3, A::once, "\rUnsupported chip YM8950 skipped\n"},
    {0x5D, 0x5D, 0, 3, A::once, "\rUnsupported chip YMZ280B skipped\n"},
    {0x5E, 0x5F, 0, 3, A::once, "\rUnsupported chip YMF262 skipped\n"},
    {0x61, 0x61, 0, 3, A::wait},
    {0x62, 0x63, 0, 1, A::none},
    {0x66, 0x66, 0, 1, A::end},
    {0x67, 0x67, 0, 7, A::data_block, "\rUnsupported data block skipped\n"},
    {0x68, 0x68, 0, 12, A::once, "\rUnsupported PCM RAM skipped\n"},
    {0x70, 0x7F, 0, 1, A::once, "\rWarning: Using fine timing which can't be tracked.\n"},
    {0x80, 0x8F, 0, 1, A::none},
    {0x90, 0x91, 0x95, 5, A::once, "\rUnsupported DAC Stream skipped\n"},
    {0x92, 0x92, 0, 6, A::none},
    {0x93, 0x93, 0, 11, A::none},
    {0x94, 0x94, 0, 2, A::none},
    {0xA0, 0xA0, 0, 3, A::ay_write},
    {0xA2, 0xA3, 0, 3, A::none},
    {0xB0, 0xB0, 0, 3, A::once, "\rUnsupported chip RF5C68 skipped\n"},
    {0xB1, 0xB1, 0, 3, A::once, "\rUnsupported chip RF5C164 skipped\n"},
    {0xB2, 0xB2, 0, 3, A::once, "\rUnsupported chip PWM skipped\n"},
    {0xB3, 0xB4, 0, 3, A::none},
    {0xB5, 0xB5, 0, 3, A::once, "\rUnsupported chip MultiPCM skipped\n"},
    {0xB6, 0xB6, 0, 3, A::once, "\rUnsupported chip uPD7759 skipped\n"},
    {0xB7, 0xB7, 0, 3, A::once, "\rUnsupported chip OKIM6258 skipped\n"},
    {0xB8, 0xB8, 0, 3, A::once, "\rUnsupported chip OKIM6295 skipped\n"},
    {0xB9, 0xB9, 0, 3, A::once, "\rUnsupported chip Hu6280 skipped\n"},
    {0xBA, 0xBA, 0, 3, A::once, "\rUnsupported chip K053260 skipped\n"},
    {0xBB, 0xBB, 0, 3, A::none},
    {0xC0, 0xC0, 0, 4, A::once, "\rUnsupported chip Sega PCM skipped\n"},
    {0xC1, 0xC1, 0, 4, A::once, "\rUnsupported chip RF5C68 skipped\n"},
    {0xC2, 0xC2, 0, 4, A::once, "\rUnsupported chip RF5C164 skipped\n"},
    {0xC3, 0xC3, 0, 4, A::once, "\rUnsupported chip MultiPCM skipped\n"},
    {0xC4, 0xC4, 0, 4, A::once, "\rUnsupported chip QSound skipped\n"},
    {0xD0, 0xD0, 0, 4, A::once, "\rUnsupported chip YMF278B skipped\n"},
    {0xD1, 0xD1, 0, 4, A::once, "\rUnsupported chip YMF271 skipped\n"},
    {0xD2, 0xD2, 0, 4, A::once, "\rUnsupported chip SCC1 skipped\n"},
    {0xD3, 0xD3, 0, 4, A::once, "\rUnsupported chip K054539 skipped\n"},
    {0xD4, 0xD4, 0, 4, A::once, "\rUnsupported chip C140 skipped\n"},
    {0xE0, 0xE0, 0, 5, A::none},
    {0xFF, 0xFF, 0, 5, A::none},
};
constexpr int row_count = static_cast<int>(std::size(command_rows));

// Row number of every command byte; -1 for bytes the table does not know.
const std::array<int, 256> &command_index()
{
    static const std::array<int, 256> index = [] {
        std::array<int, 256> rows;
        rows.fill(-1);
        for (int r = 0; r < row_count; r++) {
            for (unsigned b = command_rows[r].first; b <= command_rows[r].last; b++)
                rows[b] = r;
            if (command_rows[r].also)
                rows[command_rows[r].also] = r;
        }
        return rows;
    }();
    return index;
}

// What the checks remember during one scan.
struct scan_state {
    std::array<bool, row_count> said{};  // once-only flags, one per row
    bool said_wait = false;
    bool said_low_noise = false, said_periodic = false, said_noise_rate = false;
    bool said_envelope = false, said_ay_tone = false;

    // The SN's third tone period and noise control, for the noise that follows that channel.
    int sn_latch = -1;           // latched register (latch byte bits 4-6); -1 before any latch
    unsigned sn_tone3 = 0;       // 10-bit period of the third tone channel
    unsigned sn_noise = 0;       // low three bits of the last noise control write
    unsigned sn_tone3_writes = 0;  // writes since the last latch byte, while the third tone is latched

    unsigned ay_envelope[2] = {};
    unsigned ay_tone[2][3] = {};
    unsigned ay_writes = 0;
};

constexpr int SN_TONE3_REGISTER = 4;  // latch byte 0xC0-0xCF
constexpr int SN_NOISE_REGISTER = 6;  // latch byte 0xE0-0xEF

// Noise at rate 3 takes the third tone channel's rate, which the AY's 5-bit noise period cannot
// follow when that period is above 0x1F. The period is tested once a latch byte and the data byte
// after it have both been written, and whenever the noise control is written.
void check_sn_noise_rate(scan_state &s, sniff_output &out, unsigned b)
{
    if (b & 0x80) {
        s.sn_latch = (b >> 4) & 7;
        s.sn_tone3_writes = 0;
    }
    bool test = false;
    if (s.sn_latch == SN_TONE3_REGISTER) {
        if (b & 0x80)
            s.sn_tone3 = (s.sn_tone3 & 0x3F0) | (b & 0x0F);
        else
            s.sn_tone3 = (s.sn_tone3 & 0x00F) | (b & 0x3F) << 4;
        if (++s.sn_tone3_writes == 2) {
            s.sn_tone3_writes = 0;
            test = true;
        }
    } else if (s.sn_latch == SN_NOISE_REGISTER && (b & 0x80)) {
        s.sn_noise = b & 7;
        test = true;
    }
    if (test && !s.said_noise_rate && (s.sn_noise & 3) == 3 && s.sn_tone3 > 0x1F) {
        sniff_plain(out, "Warning: user-defined noise rate too low for accurate AY replay (%03X)\n", s.sn_tone3);
        s.said_noise_rate = true;
    }
}

void check_sn_write(scan_state &s, sniff_output &out, unsigned b)
{
    check_sn_noise_rate(s, out, b);
    if ((b & 0xF3) == 0xE2 && !s.said_low_noise) {
        sniff_plain(out, "Warning: low frequency fixed noise too low for accurate AY replay (%02X)\n", b);
        s.said_low_noise = true;
    }
    if ((b & 0xF4) == 0xE0 && !s.said_periodic) {
        sniff_plain(out, "Warning: periodic noise not available for accurate AY replay (%02X)\n", b);
        s.said_periodic = true;
    }
}

// Sets the low eight bits (even register) or bits 8-11 (odd register) of a 12-bit period.
void set_period_byte(unsigned &period, bool high, unsigned d)
{
    period = high ? (period & 0x0FF) | (d & 0x0F) << 8 : (period & 0xF00) | d;
}

void check_ay_write(scan_state &s, sniff_output &out, unsigned r, unsigned d)
{
    unsigned chip = r >> 7, reg = r & 0x7F;
    if (!s.said_envelope) {
        if (reg == 11 || reg == 12)
            set_period_byte(s.ay_envelope[chip], reg == 12, d);
        if (reg == 13 && s.ay_envelope[chip] < 1000) {
            sniff_plain(out, "Warning: AY Envelope may be too fast for accurate PSG replay (%03X)\n", s.ay_envelope[chip]);
            s.said_envelope = true;
        }
    }
    if (!s.said_ay_tone && reg <= 5) {
        unsigned *tone = s.ay_tone[chip];
        set_period_byte(tone[reg / 2], reg & 1, d);
        if (++s.ay_writes % 2 == 0 && (tone[0] > 0x3FF || tone[1] > 0x3FF || tone[2] > 0x3FF)) {
            sniff_plain(out, "Warning: AY frequency may be too low for accurate PSG replay ");
            sniff_plain(out, "(%03X %03X %03X)\n", tone[0], tone[1], tone[2]);
            s.said_ay_tone = true;
        }
    }
}

void check_wait(scan_state &s, sniff_output &out, unsigned samples_per_tick, unsigned n)
{
    // With no whole samples in a tick, only a wait of 0 is a whole number of ticks.
    bool frame_sized = samples_per_tick ? n % samples_per_tick == 0 : n == 0;
    if (!frame_sized && !s.said_wait) {
        sniff_plain(out, "Warning: Uses non-frame sized wait values, timing may be off.\n");
        s.said_wait = true;
    }
}

}  // namespace

int sniff_command_scan(const sniff_buffer &buf, sniff_output &out, const sniff_layout &layout)
{
    scan_state s;
    for (std::uint64_t pos = layout.start; pos < layout.end;) {
        unsigned command = sniff_byte(buf, pos);
        int r = command_index()[command];
        if (r < 0) {
            sniff_plain(out, "\rUnsupported command byte 0x%02X at offset 0x%04X\n", command, static_cast<unsigned>(pos));
            sniff_plain(out, "Will not be able to process file.\n");
            return -1;
        }
        const command_row &row = command_rows[r];
        std::uint64_t length = row.length;
        switch (row.action) {
        case A::none:
            break;
        case A::data_block:
            length += sniff_u32(buf, pos + 3);
            [[fallthrough]];
        case A::once:
            if (!s.said[r]) {
                sniff_plain(out, "%s", row.message);
                s.said[r] = true;
            }
            break;
        case A::wait:
            check_wait(s, out, layout.samples_per_tick, sniff_u16(buf, pos + 1));
            break;
        case A::sn_write:
            check_sn_write(s, out, sniff_byte(buf, pos + 1));
            break;
        case A::ay_write:
            check_ay_write(s, out, sniff_byte(buf, pos + 1), sniff_byte(buf, pos + 2));
            break;
        case A::end:
            return 0;
        }
        pos += length;
    }
    return 0;
}
