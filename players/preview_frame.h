// The frame shared by the two preview players: command line, bank loading, sound set-up, the
// main loop of one tick and one refill per 16 ms pass, and the end of the song.
//
// Options, before the bank name:
//   -wav <file>        render the whole song into a WAV file as fast as possible, with no sound device
//   -stems <prefix>    render each channel alone into its own WAV file, in the same way:
//                      <prefix>_tone1.wav, <prefix>_tone2.wav, <prefix>_tone3.wav, <prefix>_noise.wav
//   -absolute          read the bank's back-references in the absolute form instead of the relative one
//   -loops <n>         the bank holds a looping song as bankpack -loop writes it, its intro then its
//                      body: the body plays n more times after the first pass (a bank of one song
//                      plays it n more times)
#pragma once

#include "audio_device.h"
#include "audio_output.h"
#include "player_engine.h"

// Chips a run may need: one for the whole song and one for each stem.
inline constexpr int PREVIEW_CHIPS = 1 + PLAYER_STEMS;

// What one player brings to the frame.
struct preview_player {
    const char *version_line = nullptr;  // second usage line, naming the chip
    player_chip chip;                    // kind and write functions; ctx is one of `chips`
    audio_render_fn render = nullptr;    // renders a chip's samples into the sound buffer
    // The player's chip instances, each the ctx of chip writes, render and set-up: the first
    // plays the whole song, the others the stems.
    void *chips[PREVIEW_CHIPS] = {};
    // Sets one chip emulation up once the sound output is open; false when it refuses.
    bool (*chip_setup)(void *ctx) = nullptr;
    // The platform's real sound output.
    audio_device (*sound_device)() = nullptr;
};

// Runs a player; returns its exit code: 0 at the song's end, 1 for every failure (also for
// standard output that could not be written).
int preview_run(const preview_player &pp, int argc, char **argv);
