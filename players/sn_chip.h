// SN76489 emulation: takes the chip's command bytes and renders signed 16-bit mono samples.
//
// A cheap approximation: the counters move a whole number of chip clock steps per sample,
// three square-wave tone channels and a 15-bit noise shift register are mixed through the
// chip's 2 dB attenuation steps, a channel that stops changing fades out over about 40 ms,
// and tones above half the sample rate are silenced. All arithmetic is in plain doubles and
// the library is built without fused multiply-add, so every machine renders the same samples.
#pragma once

#include <cstdint>

// Sample rate the players render at.
inline constexpr int SN_CHIP_RATE = 22050;

// Whole state of one chip; a default-constructed chip is the chip after power-up.
struct sn_chip {
    int rate = SN_CHIP_RATE;        // output samples per second
    uint8_t latched = 0;            // last command byte with bit 7 set
    uint16_t tone_reg[3] = {};      // bits 0-3 from the latch byte, bits 4-9 from the data byte
    int period[3] = {};             // tone register & 0x3FF; 0 counts as 1024
    int attenuation[4] = {};        // channels 1-3 and noise: 0 loudest, 15 silent
    int noise_control = 0;          // bits 0-1 rate (3: the third tone's period), bit 2 white noise
    uint16_t shift = 0x4000;        // the 15-bit noise register
    int tone_counter[3] = {};       // clock steps left until the next flip
    int noise_counter = 1;
    int noise_phase = 1;            // the register moves on every second noise expiry
    double polarity[3] = {1.0, 1.0, 1.0};
    double noise_level = 1.0;
    double gate[4] = {1.0, 1.0, 1.0, 1.0};  // fade factor, back to 1.0 when the output changes
};

// Attenuation 0-15 as an output level: 32767, 26028, ... 1304, 0, each / 34949.3333
// (about 2 dB per step; 0.937557 at attenuation 0 and exactly 0 at 15).
extern const double sn_chip_volume[16];

// Takes one command byte: a latch (bit 7 set: tone, volume or noise) or a data byte for the
// latched tone or tone volume. Data bytes after a noise latch or the noise volume latch change
// nothing. New periods take effect at the channel's next counter reload.
void sn_chip_write(sn_chip &chip, uint8_t b);

// Writes n samples at chip.rate into dest, advancing the chip by n samples.
void sn_chip_render(sn_chip &chip, int16_t *dest, int n);
