#include "sn_chip.h"

const double sn_chip_volume[16] = {
    32767 / 34949.3333, 26028 / 34949.3333, 20675 / 34949.3333, 16422 / 34949.3333,
    13045 / 34949.3333, 10362 / 34949.3333, 8231 / 34949.3333,  6538 / 34949.3333,
    5193 / 34949.3333,  4125 / 34949.3333,  3277 / 34949.3333,  2603 / 34949.3333,
    2067 / 34949.3333,  1642 / 34949.3333,  1304 / 34949.3333,  0 / 34949.3333,
};

// Length of one tone clock step (3,579,545 Hz / 16) in milliseconds.
static constexpr double CLOCK_STEP_MS = 0.004469841837440233;
// Fade of a gate per clock step: a still channel is silent after nine thousand steps.
static constexpr double GATE_FADE = 0.00011111111111111112;

// Counter reload of a tone channel; period 0 counts as 1024.
static int tone_reload(const sn_chip &chip, int c)
{
    return chip.period[c] ? chip.period[c] : 1024;
}

// Noise counter reload for the rate in the noise control's low bits.
static int noise_reload(const sn_chip &chip, int rate)
{
    switch (rate & 3) {
    case 0: return 16;
    case 1: return 32;
    case 2: return 64;
    default: return tone_reload(chip, 2);
    }
}

void sn_chip_write(sn_chip &chip, uint8_t b)
{
    if (b & 0x80) {
        chip.latched = b;
        int c = (b >> 5) & 3;
        if (b & 0x10) {
            chip.attenuation[c] = b & 0x0F;
        } else if (c == 3) {
            chip.noise_control = b & 7;
            chip.shift = 0x4000;
            chip.noise_counter = noise_reload(chip, b & 3);
        } else {
            chip.tone_reg[c] = static_cast<uint16_t>((chip.tone_reg[c] & 0xFFF0) | (b & 0x0F));
            chip.period[c] = chip.tone_reg[c] & 0x3FF;
        }
        return;
    }

    // A data byte goes to the latched tone or tone volume; before any latch, or after a noise
    // latch or the noise volume latch, it changes nothing.
    int c = (chip.latched >> 5) & 3;
    if (!(chip.latched & 0x80) || c == 3)
        return;
    if (chip.latched & 0x10) {
        chip.attenuation[c] = b & 0x0F;
    } else {
        chip.tone_reg[c] = static_cast<uint16_t>(((b & 0x3F) << 4) | (chip.tone_reg[c] & 0x0F));
        chip.period[c] = chip.tone_reg[c] & 0x3FF;
    }
}

// Moves the noise generator on by one expiry of its counter.
static void noise_expire(sn_chip &chip)
{
    double before = chip.noise_level;
    chip.noise_counter += noise_reload(chip, chip.noise_control);
    chip.noise_phase = -chip.noise_phase;
    if (chip.noise_phase == 1) {
        int bit0 = chip.shift & 1;
        int feedback;
        if (chip.noise_control & 4) {
            feedback = (bit0 ^ ((chip.shift >> 1) & 1)) << 14;
            if (bit0)
                chip.noise_level = chip.noise_level == 0.0 ? 1.0 : -chip.noise_level;
        } else {
            feedback = bit0 ? 0x4000 : 0;
            chip.noise_level = bit0 ? 1.0 : 0.0;
        }
        chip.shift = static_cast<uint16_t>((chip.shift >> 1) | feedback);
    }
    if (chip.noise_level != before)
        chip.gate[3] = 1.0;
}

void sn_chip_render(sn_chip &chip, int16_t *dest, int n)
{
    const int step = static_cast<int>(1000.0 / chip.rate / CLOCK_STEP_MS + 0.5);
    const int nyquist = static_cast<int>(111860.0 / (chip.rate / 2));
    const double fade = step * GATE_FADE;
    for (int i = 0; i < n; ++i) {
        for (double &g : chip.gate) {
            if (g > 0.0) {
                g -= fade;
                if (g < 0.0)
                    g = 0.0;
            } else {
                g = 0.0;
            }
        }
        for (int c = 0; c < 3; ++c) {
            chip.tone_counter[c] -= step;
            while (chip.tone_counter[c] <= 0) {
                chip.polarity[c] = -chip.polarity[c];
                chip.gate[c] = 1.0;
                chip.tone_counter[c] += tone_reload(chip, c);
            }
            if (chip.period[c] != 0 && chip.period[c] <= nyquist)
                chip.gate[c] = 0.0;
        }
        chip.noise_counter -= step;
        while (chip.noise_counter <= 0)
            noise_expire(chip);

        const double *v = sn_chip_volume;
        const int *att = chip.attenuation;
        double mix = v[att[0]] * chip.polarity[0] * chip.gate[0] + v[att[1]] * chip.polarity[1] * chip.gate[1] +
                     v[att[2]] * chip.polarity[2] * chip.gate[2] + v[att[3]] * chip.noise_level * chip.gate[3];
        dest[i] = static_cast<int16_t>(static_cast<int>(mix * 0.25 * 32767.0));
    }
}
