// The real sound output of the machine: a looping ring that the system's audio callback plays
// from. Only the players link it, and with it SDL2.
#pragma once

#include "audio_device.h"

// The device: one ring per process. Its play position is what the callback has taken from
// the ring, its write position that plus what the system still holds queued.
audio_device audio_sdl_device();
