#include "sniff_vgm.h"
#include "vgm_commands.h"

#include <vector>

namespace {

// What the scan does for each kind of command.
enum class command_action {
    none,        // skipped silently
    once,        // skipped with its once-only message (data blocks too)
    wait,        // 16-bit wait: checked against the tick length
    sn_write,    // SN noise checks
    ay_write,    // AY envelope and tone checks
    end,         // end of the sound data
};
using A = command_action;

command_action action_of(const vgm_command &c)
{
    switch (c.kind) {
    case vgm_kind::sn:
    case vgm_kind::sn2:
        return A::sn_write;
    case vgm_kind::ay:
        return A::ay_write;
    case vgm_kind::wait:
        return A::wait;
    case vgm_kind::end:
        return A::end;
    default:
        return c.note ? A::once : A::none;
    }
}

// What the checks remember during one scan.
struct scan_state {
    // Once-only flags, one per row of the command table.
    std::vector<bool> said = std::vector<bool>(static_cast<std::size_t>(vgm_command_rows));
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
void check_sn_noise_rate(scan_state &s, vgm_output &out, unsigned b)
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
        vgm_plain(out, "Warning: user-defined noise rate too low for accurate AY replay (%03X)\n", s.sn_tone3);
        s.said_noise_rate = true;
    }
}

void check_sn_write(scan_state &s, vgm_output &out, unsigned b)
{
    check_sn_noise_rate(s, out, b);
    if ((b & 0xF3) == 0xE2 && !s.said_low_noise) {
        vgm_plain(out, "Warning: low frequency fixed noise too low for accurate AY replay (%02X)\n", b);
        s.said_low_noise = true;
    }
    if ((b & 0xF4) == 0xE0 && !s.said_periodic) {
        vgm_plain(out, "Warning: periodic noise not available for accurate AY replay (%02X)\n", b);
        s.said_periodic = true;
    }
}

// Sets the low eight bits (even register) or bits 8-11 (odd register) of a 12-bit period.
void set_period_byte(unsigned &period, bool high, unsigned d)
{
    period = high ? (period & 0x0FF) | (d & 0x0F) << 8 : (period & 0xF00) | d;
}

void check_ay_write(scan_state &s, vgm_output &out, unsigned r, unsigned d)
{
    unsigned chip = r >> 7, reg = r & 0x7F;
    if (!s.said_envelope) {
        if (reg == 11 || reg == 12)
            set_period_byte(s.ay_envelope[chip], reg == 12, d);
        if (reg == 13 && s.ay_envelope[chip] < 1000) {
            vgm_plain(out, "Warning: AY Envelope may be too fast for accurate PSG replay (%03X)\n", s.ay_envelope[chip]);
            s.said_envelope = true;
        }
    }
    if (!s.said_ay_tone && reg <= 5) {
        unsigned *tone = s.ay_tone[chip];
        set_period_byte(tone[reg / 2], reg & 1, d);
        if (++s.ay_writes % 2 == 0 && (tone[0] > 0x3FF || tone[1] > 0x3FF || tone[2] > 0x3FF)) {
            vgm_plain(out, "Warning: AY frequency may be too low for accurate PSG replay ");
            vgm_plain(out, "(%03X %03X %03X)\n", tone[0], tone[1], tone[2]);
            s.said_ay_tone = true;
        }
    }
}

void check_wait(scan_state &s, vgm_output &out, unsigned samples_per_tick, unsigned n)
{
    // With no whole samples in a tick, only a wait of 0 is a whole number of ticks.
    bool frame_sized = samples_per_tick ? n % samples_per_tick == 0 : n == 0;
    if (!frame_sized && !s.said_wait) {
        vgm_plain(out, "Warning: Uses non-frame sized wait values, timing may be off.\n");
        s.said_wait = true;
    }
}

}  // namespace

int sniff_command_scan(const vgm_buffer &buf, vgm_output &out, const sniff_layout &layout)
{
    scan_state s;
    for (std::uint64_t pos = layout.start; pos < layout.end;) {
        unsigned command = vgm_byte(buf, pos);
        int r = vgm_command_row(command);
        if (r < 0) {
            vgm_plain(out, "\rUnsupported command byte 0x%02X at offset 0x%04X\n", command, static_cast<unsigned>(pos));
            vgm_plain(out, "Will not be able to process file.\n");
            return -1;
        }
        const vgm_command &row = vgm_commands[r];
        std::uint64_t length = vgm_command_length(buf, pos, row);
        switch (action_of(row)) {
        case A::none:
            break;
        case A::once:
            if (!s.said[static_cast<std::size_t>(r)]) {
                vgm_plain(out, "%s", row.note);
                s.said[static_cast<std::size_t>(r)] = true;
            }
            break;
        case A::wait:
            check_wait(s, out, layout.samples_per_tick, vgm_u16(buf, pos + 1));
            break;
        case A::sn_write:
            check_sn_write(s, out, vgm_byte(buf, pos + 1));
            break;
        case A::ay_write:
            check_ay_write(s, out, vgm_byte(buf, pos + 1), vgm_byte(buf, pos + 2));
            break;
        case A::end:
            return 0;
        }
        pos += length;
    }
    return 0;
}
