// The real sound output on Windows: the system's looping sound buffer, through DirectSound.
#pragma once

#include "audio_device.h"

// The device: one ring per process, with the system's own play and write positions.
audio_device directsound_device();
