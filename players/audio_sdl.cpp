/*
 * Plays a ring in memory through SDL, whose audio thread pulls sound from it by the callback. The
 * player's side locks a range, writes into the ring's memory directly and unlocks it, while the
 * callback moves the play position on and applies the volume. Both sides meet in one shared state,
 * guarded by SDL's device lock. The subsystem must be opened before the ring is created, and the
 * ring released before the subsystem.
 */
#include "audio_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct sdl_ring {
    SDL_AudioDeviceID dev = 0;
    bool subsystem = false;
    std::vector<uint8_t> ring;
    int size = 0;
    int play = 0;      // guarded by the device lock, as the callback moves it
    int queued = 0;    // bytes of one buffer of the system's
    int volume = 0;    // hundredths of a decibel
};

sdl_ring state;

// Plays on from the ring, looping, at the ring's volume.
void callback(void *, Uint8 *stream, int len)
{
    sdl_ring &s = state;
    for (int done = 0; done < len;) {
        // Copies up to the ring's end, then goes on from its start. With a ring of 44,160 bytes,
        // play at 44,000 and len 1,024, it copies 160 bytes, then 864, and play ends at 864.
        int n = std::min(len - done, s.size - s.play);
        std::memcpy(stream + done, s.ring.data() + s.play, static_cast<size_t>(n));
        done += n;
        s.play = (s.play + n) % s.size;
    }
    if (s.volume != 0) {
        // Hundredths of a decibel to an amplitude factor: -2000 is -20 dB and gives 0.1; -10000
        // gives 0.00001, which turns even a full-scale sample into 0.
        double gain = std::pow(10.0, s.volume / 2000.0);
        for (int i = 0; i + 1 < len; i += 2) {
            int16_t v;
            std::memcpy(&v, stream + i, 2);
            v = static_cast<int16_t>(v * gain);
            std::memcpy(stream + i, &v, 2);
        }
    }
}

int open_device(void *)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return -1;
    state.subsystem = true;
    return 0;
}

int set_sharing(void *)
{
    return 0;
}

int create_buffer(void *, int rate, int bytes)
{
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 512;
    want.callback = callback;
    // The ring and its size are set before the device exists, so the callback never finds an empty
    // ring or divides by a zero size.
    state.ring.assign(static_cast<size_t>(bytes), 0);
    state.size = bytes;
    state.play = 0;
    // No changes of format are allowed, so SDL converts where it must and the callback deals in
    // 16-bit mono at the asked rate. The device opens paused; play starts it.
    state.dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (state.dev == 0)
        return -1;
    // The write position runs this far ahead of play: 512 samples of 2 bytes are 1,024 bytes. The
    // remainder keeps it within the ring.
    state.queued = static_cast<int>(have.size) % bytes;
    return 0;
}

void positions(void *, int &play, int &write)
{
    SDL_LockAudioDevice(state.dev);
    play = state.play;
    SDL_UnlockAudioDevice(state.dev);
    write = (play + state.queued) % state.size;
}

int lock(void *, int offset, int bytes, bool entire, audio_regions &r)
{
    return audio_ring_lock(state.ring.data(), state.size, offset, bytes, entire, r);
}

// Taking the device lock once makes what was written visible to the callback.
int unlock(void *, const audio_regions &)
{
    SDL_LockAudioDevice(state.dev);
    SDL_UnlockAudioDevice(state.dev);
    return 0;
}

void set_volume(void *, int v)
{
    SDL_LockAudioDevice(state.dev);
    state.volume = v;
    SDL_UnlockAudioDevice(state.dev);
}

int get_volume(void *)
{
    return state.volume;
}

int play(void *)
{
    SDL_PauseAudioDevice(state.dev, 0);
    return 0;
}

void stop(void *)
{
    SDL_PauseAudioDevice(state.dev, 1);
}

void release_buffer(void *)
{
    // Closing ends the callbacks, so none reads the ring after this.
    if (state.dev)
        SDL_CloseAudioDevice(state.dev);
    state.dev = 0;
}

void release(void *)
{
    if (state.subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.subsystem = false;
}

void sleep_ms(void *, int ms)
{
    SDL_Delay(static_cast<Uint32>(ms));
}

}  // namespace

audio_device audio_sdl_device()
{
    audio_device d;
    d.open = open_device;
    d.set_sharing = set_sharing;
    d.create_buffer = create_buffer;
    d.positions = positions;
    d.lock = lock;
    d.unlock = unlock;
    d.set_volume = set_volume;
    d.get_volume = get_volume;
    d.play = play;
    d.stop = stop;
    d.release_buffer = release_buffer;
    d.release = release;
    d.sleep = sleep_ms;
    return d;
}
