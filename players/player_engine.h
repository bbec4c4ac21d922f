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
// Opens song `index` of the bank (its record follows the first song's, one record per song) and
// sets the playing flag; the chip keeps what the song before left on it.
void player_start_song_number(player &p, int index);
// Songs in the bank: the records between the song table and the tone table; at least 1.
int player_song_count(const player &p);

// Advances every stream by one tick and sends the resulting register writes; clears the
// playing flag on the first tick on which no stream yields a byte and no hold runs.
// Does nothing once the song has ended.
void player_tick(player &p);

// Stems: the song as each channel alone plays it, one chip per channel fed the same writes
// with the other channels muted. Tone 1, tone 2, tone 3, then the noise.
inline constexpr int PLAYER_STEMS = 4;
// The stem of a target that hears the whole song.
inline constexpr int PLAYER_STEM_MIX = -1;

// SN: command byte `b` as the chip of `stem` takes it. Volume latches of every other channel
// become attenuation 15, and so do data bytes that follow them; `latched` is the last latch
// byte sent before `b`.
uint8_t player_sn_stem_byte(int stem, uint8_t latched, uint8_t b);

// AY: `frame` as the chip of `stem` takes it, in `out`. On the AY the noise sounds only
// through a tone channel, gated by its tone, so a channel cannot be split into a tone part and
// a noise part that add up: while the mixer lets the noise through a channel, that channel's
// whole output belongs to the noise stem, otherwise to its tone stem. Every other channel gets
// volume 0, which also turns its envelope off.
void player_ay_stem_frame(int stem, const uint8_t *frame, uint8_t *out);

// Several chips fed by one engine: each target hears the whole song or one stem.
struct player_split {
    struct target {
        player_chip chip;
        int stem = PLAYER_STEM_MIX;
    };
    target targets[1 + PLAYER_STEMS];
    int count = 0;
    uint8_t latched = 0;  // SN: the last latch byte handed on
};

// The chip the engine writes to so that every target of `split` hears its share; `kind` is
// the kind of the targets' chips.
player_chip player_split_chip(player_split &split, player_chip_kind kind);
