// A simulated sound output for tests: a ring in memory whose positions the test sets, or
// which plays on by the time its sleep is asked to wait.
#pragma once

#include "audio_device.h"

#include <vector>

struct audio_sim {
    std::vector<uint8_t> ring;
    int rate = 0;
    int play = 0;             // play position, set by the test or moved by sleep
    int write_ahead = 0;      // the write position is this many bytes past the play position
    int volume = AUDIO_VOLUME_FULL;
    bool playing = false;
    bool fail_open = false, fail_sharing = false, fail_create = false, fail_play = false;
    bool fail_lock = false;   // every lock of a range fails
    bool split_entire = false;  // the whole-ring lock comes back as two regions
    int chunk_locks = 0;      // locks of a range made so far
    int split_locks = 0;      // of those, the ones that came back as two regions
    int slept_ms = 0;
    bool released = false;
};

// The device whose operations act on `sim`. Its sleep moves the play position on by the
// sound that time holds while the ring is playing.
audio_device audio_sim_device(audio_sim &sim);
