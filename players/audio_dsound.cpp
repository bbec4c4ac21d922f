/*
 * Fits the platform's sound calls to the table of operations in audio_device. Nearly every
 * function passes its arguments straight on, and the HRESULTs come back as the negative-on-failure
 * codes the table asks for. The device and ring live behind the platform calls, so the context
 * pointer is ignored throughout.
 */
#include "audio_dsound.h"

#include "platform/platform_sound.h"

namespace {

int open_device(void *)
{
    return platform_sound_open();
}

int set_sharing(void *)
{
    return platform_sound_set_sharing();
}

int create_buffer(void *, int rate, int bytes)
{
    return platform_sound_create_ring(rate, bytes);
}

void positions(void *, int &play, int &write)
{
    platform_sound_positions(play, write);
}

int lock(void *, int offset, int bytes, bool entire, audio_regions &r)
{
    // The platform call takes references to void pointers, which cannot bind to the uint8_t
    // pointers of the regions, so locals carry them across.
    void *first = nullptr, *second = nullptr;
    int code = platform_sound_lock(offset, bytes, entire, first, r.first_size, second, r.second_size);
    r.first = static_cast<uint8_t *>(first);
    r.second = static_cast<uint8_t *>(second);
    return code;
}

// The system keeps the sound: a hand-back that fails loses one chunk, never a file.
int unlock(void *, const audio_regions &r)
{
    platform_sound_unlock(r.first, r.first_size, r.second, r.second_size);
    return 0;
}

void set_volume(void *, int v)
{
    platform_sound_set_volume(v);
}

int get_volume(void *)
{
    return platform_sound_volume();
}

int play(void *)
{
    return platform_sound_play();
}

void stop(void *)
{
    platform_sound_stop();
}

void release_buffer(void *)
{
    platform_sound_release_ring();
}

void release(void *)
{
    platform_sound_release();
}

void sleep_ms(void *, int ms)
{
    platform_sound_sleep(ms);
}

}  // namespace

audio_device directsound_device()
{
    // ctx stays null: each table returned here drives the same device and ring.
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
