// AY-3-8910 emulation: takes a frame of the chip's 14 registers and renders 16-bit mono samples.
//
// Three square-wave tone channels, a 17-bit noise generator, the mixer, and the envelope
// generator with its sixteen shapes, at the chip's own clock. It renders into the memory it is
// given and knows nothing of sound devices.
#pragma once

#include <cstddef>
#include <cstdint>

// Chip clock of the default set-up, in Hz.
inline constexpr int AYEMU_DEFAULT_CLOCK = 1773400;
// Sample rate of the default set-up.
inline constexpr int AYEMU_DEFAULT_RATE = 22050;
// Registers in one frame.
inline constexpr int AYEMU_REGS = 14;

// The chip whose volume table is used.
enum ayemu_chip_t { AYEMU_AY };
// How the three channels reach the output.
enum ayemu_stereo_t { AYEMU_MONO };

// Registers 0 to 13 in register order: fine/coarse tone of channels 1-3, noise period, mixer,
// three volumes, envelope period (fine, coarse) and envelope shape (0xFF: leave the envelope be).
using ayemu_ay_reg_frame_t = uint8_t[AYEMU_REGS];

// Whole state of one emulated chip.
struct ayemu_ay_t {
    int clock = AYEMU_DEFAULT_CLOCK;
    int rate = AYEMU_DEFAULT_RATE;
    int level[16] = {};         // output of one channel per volume, three of them fit 16 bits

    int tone_period[3] = {};    // in steps of clock / 8; 0 plays as 1
    int noise_period = 1;       // 1-31, in steps of clock / 16
    int mixer = 0;              // bits 0-2 tone off, bits 3-5 noise off
    int volume[3] = {};         // bit 4: follow the envelope
    int env_period = 1;         // 1-65535, in steps of clock / 16
    int env_shape = 0;          // bits: 3 continue, 2 attack, 1 alternate, 0 hold

    int tone_left[3] = {};      // steps of clock / 8 until the tone flips
    int tone_out[3] = {};
    int noise_left = 0;         // steps of clock / 8 until the noise register shifts
    uint32_t noise_reg = 1;     // 17-bit shift register; its bit 0 is the noise output
    int env_left = 0;           // steps of clock / 8 until the envelope moves
    int env_level = 0;          // 0-15
    int env_dir = 1;            // +1 rising, -1 falling
    bool env_holding = false;   // the shape has come to rest
    long long step_frac = 0;    // clock cycles not yet spent on a step (below 8 x rate)
};

// Sets the defaults: 1,773,400 Hz clock, AY volume table, mono, 16 bits at 22,050 Hz, then resets.
void ayemu_init(ayemu_ay_t *ay);
// Chooses the chip's volume table. Only the AY's own table exists: a custom table is refused.
// Returns false when refused.
bool ayemu_set_chip_type(ayemu_ay_t *ay, ayemu_chip_t type, const int *custom_table);
// Chooses the channel mix. Only mono without an equaliser exists. Returns false when refused.
bool ayemu_set_stereo(ayemu_ay_t *ay, ayemu_stereo_t stereo, const int *custom_eq);
// Sets the output format: `rate` samples per second (8,000 to 192,000), 1 channel, 16 bits.
// Returns false, changing nothing, for any other format.
bool ayemu_set_sound_format(ayemu_ay_t *ay, int rate, int channels, int bits);
// All registers 0 and every generator back to its start, keeping clock, table and format.
void ayemu_reset(ayemu_ay_t *ay);
// Takes a whole register frame. A shape byte of 0xFF leaves the envelope running as it is;
// any other value sets the shape and restarts the envelope.
void ayemu_set_regs(ayemu_ay_t *ay, const ayemu_ay_reg_frame_t regs);
// Fills `bytes` bytes of `buf` with little-endian 16-bit samples from the current state
// (an odd last byte is set to 0) and returns the address just past them.
void *ayemu_gen_sound(ayemu_ay_t *ay, void *buf, size_t bytes);
