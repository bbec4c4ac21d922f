// AY-3-8910 register replay: register writes turned back into the rows of channel files (tone 1
// to 3, and one noise channel), one tick at a time. Periods stay in the chip's own units; the
// caller maps them onto tone words.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// The chip as the writes left it: sixteen registers, all 0 at the start (as after a reset: every
// tone and noise switched on in the mixer, every volume 0).
struct ay_replay {
    std::array<uint8_t, 16> reg = {};
    bool noise_set = false;            // the noise period has been written at least once
    bool noise_changed = false;        // the noise period was set or changed since the last row
    std::uint64_t envelope_start = 0;  // sample at which the envelope shape was last written
};

// The tick a row stands for, and the chip's clock, for the envelope.
struct ay_tick {
    std::uint64_t start;    // first sample of the tick
    unsigned samples;       // samples in the tick
    std::uint32_t clock;    // chip clock in Hz
};

// One row of the four channels: tone 1, tone 2, tone 3, noise; tone words and volume bytes.
struct ay_replay_row {
    std::array<int32_t, 4> tone;
    std::array<int32_t, 4> volume;
};

// Maps a period in the chip's units (tone 1-4095, noise 1-31) onto a tone word period.
using ay_replay_period_map = std::function<int32_t(int32_t period)>;

// Writes `value` to register `reg` (0-15) at sample `now`; other register numbers are ignored.
void ay_replay_write(ay_replay &chip, unsigned reg, unsigned value, std::uint64_t now);

// Envelope level 0-15 of `shape` (register 13) `step` steps after the shape was written.
int ay_envelope_level(unsigned shape, std::uint64_t step);

// The row the chip plays in `tick`, and clears the noise trigger so that it marks only the row where
// the noise period was first set or changed (the AY never restarts its noise, so rewriting the same
// period is no new noise). Levels go to volume bytes through ay_volume_table; a channel in envelope mode
// takes the mean volume byte of the envelope at sixteen points through the tick. A channel with its
// tone switched off and its noise on plays tone word 1 (the noise alone), one with both off volume 0.
// The noise row holds the noise period (with NOISE_TRIGGER on that row) at the loudest
// volume of the channels that mix it in.
ay_replay_row ay_replay_take_row(ay_replay &chip, const ay_tick &tick, const ay_replay_period_map &map);
