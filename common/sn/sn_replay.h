// SN76489 register replay: the command bytes a program sends to the chip, turned back into the
// rows of channel files (tone 1 to 3, noise) one tick at a time. Latch bytes name a register and
// set its low bits; data bytes set the high bits of the register latched last, which stays latched
// from one tick to the next. Periods are kept in steps of the chip's own divider, as written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// A register the list never wrote.
constexpr int32_t SN_REPLAY_UNSET = -1;

// The chip as the writes left it.
struct sn_replay {
    // In chip register order: 0, 2, 4 tone 1-3 period words; 1, 3, 5, 7 volume bytes of tone 1-3
    // and noise; 6 the noise word (NOISE_* flags and period 16, 32 or 64). SN_REPLAY_UNSET until written.
    std::array<int32_t, 8> reg = {SN_REPLAY_UNSET, SN_REPLAY_UNSET, SN_REPLAY_UNSET, SN_REPLAY_UNSET,
                                  SN_REPLAY_UNSET, SN_REPLAY_UNSET, SN_REPLAY_UNSET, SN_REPLAY_UNSET};
    int latched = 0;  // register named by the last latch byte
};

// One row of the four channels: tone 1, tone 2, tone 3, noise; tone words and volume bytes.
struct sn_replay_row {
    std::array<int32_t, 4> tone;
    std::array<int32_t, 4> volume;
};

// Maps a tone register's period as written (up to 11 bits) onto the period the row holds, for a
// chip clocked other than the usual 3579545 Hz; the identity when empty. Applied before the noise
// takes tone 3's period, and only to registers that were written.
using sn_replay_period_map = std::function<int32_t(int32_t period)>;

// Sends one command byte to the chip: a latch byte (bit 7 set) or a data byte for the latched register.
void sn_replay_write(sn_replay &chip, uint8_t byte);

// The row the chip plays now, and clears NOISE_TRIGGER so that it marks only the first row after a
// noise control write. Never-written tones read as period 1, volumes as 0, the noise as period 16
// at volume 0; a noise following tone 3 takes tone 3's period (0xFFF while tone 3 is unwritten).
sn_replay_row sn_replay_take_row(sn_replay &chip, const sn_replay_period_map &map = {});
