// Audio output of the preview players: one looping ring of about a second of 16-bit mono
// sound, kept filled a few sixtieths of a second ahead of the play position, in whole chunks
// of a sixtieth of the ring rendered by the chip emulation.
#pragma once

#include "audio_device.h"

#include <cstdint>
#include <mutex>

// Sample rate of the players' sound.
inline constexpr int AUDIO_RATE = 22050;
// Chunks in one ring.
inline constexpr int AUDIO_CHUNKS = 60;
// Most chunks kept ahead of the play position, and the bounds of the minimum lead.
inline constexpr int AUDIO_LEAD_MAX = 15;
inline constexpr int AUDIO_MIN_LEAD_LOW = 2;
inline constexpr int AUDIO_MIN_LEAD_HIGH = 10;
// A lead above this many chunks means the play position has run past the write position.
inline constexpr int AUDIO_UNDERRUN_LEAD = 29;

// Ring size in bytes for `rate`: 2 x the rate rounded up to a multiple of 60 (44,160 at 22,050).
int audio_buffer_size(int rate);

// Fills `bytes` bytes (an even number) of `region` with little-endian 16-bit samples.
using audio_render_fn = void (*)(void *ctx, uint8_t *region, int bytes);

// Refill state of one output.
struct audio_output {
    audio_device dev;
    bool has_device = false;
    bool has_buffer = false;
    int rate = 0;
    int size = 0;            // ring bytes
    int chunk = 0;           // bytes of one chunk (size / 60)
    int write = -1;          // where the next chunk goes; -1 until the first refill
    int target_lead = 4;     // chunks to keep ahead of the play position
    int min_lead = 4;        // lowest the target lead may fall to
    audio_render_fn render = nullptr;
    void *render_ctx = nullptr;
    int write_error = 0;     // system error number of the last hand-back that failed
    std::mutex lock;         // held while the ring is created or refilled
};

// How far audio_open got.
enum audio_open_result { AUDIO_OPEN_OK, AUDIO_NO_DEVICE, AUDIO_NO_SHARING, AUDIO_NO_BUFFER };

// Opens `dev`, sets its sharing level and creates the ring at 22,050 samples per second.
// Prints "Failed DirectSoundCreate, code 0x%08X\n" or "Failed SetCooperativeLevel, code 0x%08X\n"
// and goes on without a device when those fail; audio_create_buffer prints its own messages.
audio_open_result audio_open(audio_output &out, const audio_device &dev);

// (Re)creates the ring: fades out and releases an old one, creates, clears and starts the new
// one. Prints "Failed to create sound buffer" (then there is no ring), "Failed to lock entire
// tone buffer!\n" or "Voice DID NOT START". Returns true when a ring exists afterwards.
bool audio_create_buffer(audio_output &out);

// One pass of the lead control: renders whole chunks until the target lead is met.
// Touches nothing when there is no ring.
void audio_refill(audio_output &out);

// Renders one chunk at the write position and moves it on. False when the lock failed or the
// device could not take the chunk (write_error tells why).
bool audio_write_chunk(audio_output &out);

// Lets everything written play out (silence follows it), then stops and releases the ring
// and the device. Gives up after the time the queued sound needs and a second more.
void audio_play_out(audio_output &out);

// Stops and releases the ring and the device, at once.
void audio_close(audio_output &out);
