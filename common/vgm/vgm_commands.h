// The VGM commands the toolkit knows: their lengths and what they do, as far as it reads them.
#pragma once

#include "vgm_buffer.h"

#include <cstdint>

// The command bytes a writer of plain SN76489 and AY-3-8910 logs uses.
constexpr unsigned char VGM_CMD_SN_WRITE = 0x50;   // one data byte for the SN76489
constexpr unsigned char VGM_CMD_AY_WRITE = 0xA0;   // register byte, data byte for the AY-3-8910
constexpr unsigned char VGM_CMD_WAIT_60TH = 0x62;  // wait 735 samples, one sixtieth of a second
constexpr unsigned char VGM_CMD_END = 0x66;        // end of the sound data

// What a command does.
enum class vgm_kind {
    sn,          // SN76489 write: one data byte
    sn2,         // the second SN76489's write
    gg_stereo,   // Game Gear stereo mask
    ay,          // AY-3-8910 write: register byte (bit 7: second chip), data byte
    wait,        // wait n samples, 16-bit operand
    wait_60th,   // wait 735 samples
    wait_50th,   // wait 882 samples
    wait_short,  // wait 1 to 16 samples (low nibble + 1)
    dac_wait,    // YM2612 DAC write from the data bank, then wait 0 to 15 samples (low nibble)
    end,         // end of the sound data
    data_block,  // data block; its size is the 32-bit value in bytes 3 to 6
    other,       // another chip's write or a stream command
};

// One row of the command table: the bytes first..last (and `also`, when not 0) share it.
struct vgm_command {
    unsigned char first, last, also;
    unsigned length;  // bytes with the command byte; a data block adds its size
    vgm_kind kind;
    const char *note = nullptr;  // why the command cannot be reproduced; null when nothing is lost
};

// The table, and its number of rows.
extern const vgm_command vgm_commands[];
extern const int vgm_command_rows;

// Row of the table for a command byte; -1 for a byte the table does not know.
int vgm_command_row(unsigned command);

// Bytes a command byte outside the table takes when it lies in a range the format reserves for
// further chips (0x30-0x3F, 0x40-0x4E, 0xA1-0xBF, 0xC0-0xDF, 0xE1-0xFF), so a reader can skip it;
// 0 for a byte no range covers.
unsigned vgm_reserved_length(unsigned command);

// Bit 31 of a data block's size marks a block for the second chip; a reader that knows it masks
// it off the size.
constexpr std::uint32_t VGM_BLOCK_SIZE_BITS = 0x7FFFFFFF;

// Bytes the command at `pos` takes, data block sizes (their bits in `size_mask`) included.
std::uint64_t vgm_command_length(const vgm_buffer &buf, std::uint64_t pos, const vgm_command &c,
                                 std::uint32_t size_mask = 0xFFFFFFFF);

// Samples the command at `pos` waits; 0 for commands that do not wait.
unsigned vgm_command_wait(const vgm_buffer &buf, std::uint64_t pos, const vgm_command &c);
