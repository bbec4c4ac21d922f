// The real sound output on this platform: a looping ring that the audio callback plays from.
#pragma once

#include "players/audio_device.h"

// The device: one ring per process. Its play position is what the callback has taken from
// the ring, its write position that plus what the system still holds queued.
audio_device sdl_sound_device();
