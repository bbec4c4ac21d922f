// Playback engine of the preview players: the nine streams of a bank's first song, read tick
// by tick and turned into register writes for an SN76489 or an AY-3-8910.
#pragma once

#include "sbf_stream.h"

#include <cstdint>

// Registers in the AY register frame.
inline constexpr int PLAYER_AY_REGS = 14;

enum player_chip_kind { PLAYER_SN, PLAYER_AY };

// Where the engine's register writes go.
struct player_chip {
    player_chip_kind kind = PLAYER_SN;
    void *ctx = nullptr;
    // SN: takes one command byte.
    void (*sn_write)(void *ctx, uint8_t b) = nullptr;
    // AY: takes the whole register frame, after every single register change.
    void (*ay_commit)(void *ctx, const uint8_t *frame) = nullptr;
    // AY: registers 0 to 13 as last written; all 0xFF at first, so the envelope never starts.
    uint8_t frame[PLAYER_AY_REGS] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// One stream of the song and the ticks for which its last byte stays in force (0 to 15).
struct player_stream {
    sbf_stream stream;
    unsigned hold = 0;
};

// The engine: the bank, the song's streams and the chip it plays on.
struct player {
    const sbf_buffer *bank = nullptr;      // the file followed by zeros
    sbf_ref_form form = SBF_REF_RELATIVE;  // how the bank's back-references are read
    player_stream streams[SBF_STREAMS_PER_SONG];
    bool playing = false;                  // cleared by the tick that finds nothing left to play
    player_chip chip;
};

// AY: hands the whole register frame to the chip.
void ay_frame_commit(player_chip &chip);

// Silences the chip: SN attenuation 15 on all four channels; AY volumes 0 and mixer 0xF8
// (tones on, noise off), committing after each register.
void player_silence(player &p);

// Opens the first song (the record at the song table offset) and sets the playing flag.
// Record bytes past the end of the buffer read as 0, an absent stream.
void player_start_song(player &p);

// Advances every stream by one tick and sends the resulting register writes; clears the
// playing flag on the first tick on which no stream yields a byte and no hold runs.
// Does nothing once the song has ended.
void player_tick(player &p);
