/*
 * Keeps a register image of the sound chip that command bytes update and that is read out once per
 * tick as four channel words and volumes. Registers and the latch persist between rows, so a
 * tick's bytes must all be sent before its row is taken, and a tick without writes repeats the
 * held notes.
 */
#include "sn_replay.h"

#include "common/chan/channel_file.h"
#include "common/chan/psg_file.h"

namespace {

constexpr int NOISE_REG = 6;
constexpr int NOISE_VOLUME_REG = 7;

// Period of tone 3 as seen by a noise that follows it before tone 3 was ever written.
constexpr int32_t TONE3_UNSET_PERIOD = 0xFFF;

// The noise word of a noise control value: trigger, periodic unless bit 2 is set, and the rate.
int32_t noise_word(int d)
{
    static constexpr int32_t rates[4] = {16, 32, 64, NOISE_TONE3_RATE};
    return NOISE_TRIGGER | ((d & 4) ? 0 : NOISE_PERIODIC) | rates[d & 3];
}

// The unset mark -1 has all bits set, so masking it unconverted would leave stray period bits.
int32_t set_or(int32_t v, int32_t unset)
{
    return v == SN_REPLAY_UNSET ? unset : v;
}

}  // namespace

void sn_replay_write(sn_replay &chip, uint8_t byte)
{
    if (byte & 0x80) {
        const int r = (byte >> 4) & 7;
        const int d = byte & 0x0F;
        chip.latched = r;
        int32_t &v = chip.reg[static_cast<size_t>(r)];
        if (r == NOISE_REG)
            v = noise_word(d);
        else if (r & 1)
            v = sn_volume_table[d];
        else
            v = (set_or(v, 0) & 0xFF0) | d;
        return;
    }
    // For a tone, 0x8E then 0x0F gives 0x0E, then 0xF0 | 0x0E = 254.
    int32_t &v = chip.reg[static_cast<size_t>(chip.latched)];
    if (chip.latched & 1)
        v = sn_volume_table[byte & 0x0F];
    else
        v = (byte << 4) | (set_or(v, 0) & 0x0F);
}

sn_replay_row sn_replay_take_row(sn_replay &chip, const sn_replay_period_map &map)
{
    sn_replay_row row{};
    for (size_t j = 0; j < 3; ++j) {
        int32_t w = chip.reg[2 * j];
        if (w != SN_REPLAY_UNSET && map)
            w = map(w);
        row.tone[j] = set_or(w, 1);
        row.volume[j] = set_or(chip.reg[2 * j + 1], 0);
    }

    int32_t noise = chip.reg[NOISE_REG];
    if (noise == SN_REPLAY_UNSET) {
        row.tone[3] = 16;
        row.volume[3] = 0;
    } else {
        // The period is substituted in a local copy; the register keeps its follow mark, so later
        // rows track tone 3's changes.
        if (noise & NOISE_TONE3_RATE) {
            const int32_t t3 = chip.reg[4] == SN_REPLAY_UNSET ? TONE3_UNSET_PERIOD : row.tone[2];
            noise = (noise & ~TONE_PERIOD_MASK) | (t3 & TONE_PERIOD_MASK);
        }
        row.tone[3] = noise;
        row.volume[3] = set_or(chip.reg[NOISE_VOLUME_REG], 0);
        // Skipped for an unwritten register, since clearing a bit of -1 would make it look
        // written.
        chip.reg[NOISE_REG] &= ~NOISE_TRIGGER;
    }
    for (int32_t &w : row.tone)
        if (w == 0)
            w = 1;
    return row;
}
