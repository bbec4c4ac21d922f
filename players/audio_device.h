// The sound output the players write to: a looping ring buffer that plays on its own, and
// reports how far it has played. Three devices offer it: the real sound output of the
// platform, a simulated ring for tests, and a WAV file.
#pragma once

#include <cstdint>

// Writable memory of a locked range of the ring: two regions when the range wraps past its end.
struct audio_regions {
    uint8_t *first = nullptr;
    int first_size = 0;
    uint8_t *second = nullptr;
    int second_size = 0;
};

// Volume of a ring in hundredths of a decibel.
inline constexpr int AUDIO_VOLUME_FULL = 0;
inline constexpr int AUDIO_VOLUME_SILENT = -10000;

// The operations of one device. Codes are negative on failure; `ctx` is the device's own state.
struct audio_device {
    void *ctx = nullptr;
    // Opens the default output device.
    int (*open)(void *ctx) = nullptr;
    // Asks for the normal sharing level.
    int (*set_sharing)(void *ctx) = nullptr;
    // Creates the looping ring of `bytes` bytes of 16-bit mono PCM at `rate` samples per second.
    int (*create_buffer)(void *ctx, int rate, int bytes) = nullptr;
    // Play position (what has been taken for playing) and write position (the first byte that is
    // still safe to write), byte offsets into the ring.
    void (*positions)(void *ctx, int &play, int &write) = nullptr;
    // Locks `bytes` bytes from `offset` (or the whole ring when `entire`) for writing.
    int (*lock)(void *ctx, int offset, int bytes, bool entire, audio_regions &regions) = nullptr;
    // Hands back what was written into a locked range. 0, or a system error number (a file device).
    int (*unlock)(void *ctx, const audio_regions &regions) = nullptr;
    void (*set_volume)(void *ctx, int hundredths_db) = nullptr;
    int (*get_volume)(void *ctx) = nullptr;
    // Starts looping play of the ring.
    int (*play)(void *ctx) = nullptr;
    void (*stop)(void *ctx) = nullptr;
    // Releases the ring, then the device.
    void (*release_buffer)(void *ctx) = nullptr;
    void (*release)(void *ctx) = nullptr;
    // Waits `ms` milliseconds of the device's time.
    void (*sleep)(void *ctx, int ms) = nullptr;
};

// Locks `bytes` bytes of a plain ring of `size` bytes from `offset` (the whole ring when
// `entire`): the regions of a device that keeps its ring in memory. Returns 0, or -1 when
// the range does not fit the ring.
int audio_ring_lock(uint8_t *ring, int size, int offset, int bytes, bool entire, audio_regions &regions);
