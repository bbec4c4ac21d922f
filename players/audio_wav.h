// A WAV file as the sound output: every chunk handed back is appended to a plain PCM file
// (44-byte header, mono, 16-bit). Nothing plays, so there is nothing to wait for.
#pragma once

#include "audio_device.h"

#include <cstdio>
#include <vector>

struct audio_wav {
    std::FILE *file = nullptr;
    std::vector<uint8_t> ring;  // where a locked chunk is rendered before it is appended
    int rate = 0;
    long long data_bytes = 0;   // sound bytes written after the header
};

// Most sound bytes a WAV file can hold: its sizes are 32-bit, counted from byte 8.
inline constexpr long long AUDIO_WAV_DATA_MAX = 0xFFFFFFFFLL - 36;

// Creates the file for `path` through the output transaction (a fresh file beside it, or the device
// itself) and writes a header for no sound yet. Returns 0, or the system error number. Once
// audio_wav_finish has closed it, output_file_commit puts it in place.
int audio_wav_create(audio_wav &wav, const char *path);

// The device that appends to `wav`. A chunk that cannot be written, or that would take the
// file past AUDIO_WAV_DATA_MAX (EFBIG), is refused by its unlock with the error number.
audio_device audio_wav_device(audio_wav &wav);

// Writes the final sizes into the header and closes the file. Returns 0, or the system error
// number of the failed write or close (the file is closed either way).
int audio_wav_finish(audio_wav &wav);
