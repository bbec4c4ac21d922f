// The frame shared by the two preview players: command line, bank loading, sound set-up, the
// main loop of one tick and one refill per 16 ms pass, and the end of the song.
//
// Options, before the bank name:
//   -wav <file>  render the whole song into a WAV file as fast as possible, with no sound device
//   -absolute    read the bank's back-references in the absolute form instead of the relative one
#pragma once

#include "audio_device.h"
#include "audio_output.h"
#include "player_engine.h"

// What one player brings to the frame.
struct preview_player {
    const char *version_line = nullptr;  // second usage line, naming the chip
    player_chip chip;                    // where the engine's writes go
    audio_render_fn render = nullptr;    // renders the chip's samples into the sound buffer
    void *render_ctx = nullptr;
    // Sets the chip emulation up once the sound output is open; false when it refuses.
    bool (*chip_setup)(void *ctx) = nullptr;
    void *setup_ctx = nullptr;
    // The platform's real sound output.
    audio_device (*sound_device)() = nullptr;
};

// Runs a player; returns its exit code: 0 at the song's end, 1 for every failure (also for
// standard output that could not be written).
int preview_run(const preview_player &pp, int argc, char **argv);
