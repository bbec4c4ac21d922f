/*
 * Implements the device operations on an audio_sim reached through ctx, with no real sound or
 * clock. Time passes only in sleep, which moves the play position while the ring is playing, so
 * the players' waiting loops run at once and repeatably. The fail flags make single operations
 * report errors, and the counters record what was asked. Positions and range locks need a ring
 * made by sim_create first.
 */
#include "audio_sim.h"

#include <cstddef>

static audio_sim &sim_of(void *ctx)
{
    return *static_cast<audio_sim *>(ctx);
}

static int sim_open(void *ctx)
{
    return sim_of(ctx).fail_open ? -1 : 0;
}

static int sim_sharing(void *ctx)
{
    return sim_of(ctx).fail_sharing ? -2 : 0;
}

static int sim_create(void *ctx, int rate, int bytes)
{
    audio_sim &s = sim_of(ctx);
    if (s.fail_create)
        return -1;
    s.rate = rate;
    // The fill is not zero, so a test can tell bytes that were cleared from bytes never written.
    s.ring.assign(static_cast<std::size_t>(bytes), 0xAA);
    return 0;
}

static void sim_positions(void *ctx, int &play, int &write)
{
    audio_sim &s = sim_of(ctx);
    int size = static_cast<int>(s.ring.size());
    // The test may set play to any non-negative value, or a new ring may be smaller, so the
    // position is reduced here.
    play = s.play % size;
    write = (s.play + s.write_ahead) % size;
}

static int sim_lock(void *ctx, int offset, int bytes, bool entire, audio_regions &r)
{
    audio_sim &s = sim_of(ctx);
    int size = static_cast<int>(s.ring.size());
    // Whole-ring locks are neither counted nor refused by fail_lock; that concerns ranges only.
    if (entire) {
        if (audio_ring_lock(s.ring.data(), size, 0, size, true, r) < 0)
            return -1;
        if (s.split_entire) {
            r.first_size = size / 2;
            r.second = s.ring.data() + size / 2;
            // The second region takes the odd byte, if there is one: 5 splits into 2 and 3.
            r.second_size = size - size / 2;
        }
        return 0;
    }
    // Counted before the checks, so refused locks are included, while split_locks counts
    // successful ones only.
    s.chunk_locks++;
    if (s.fail_lock || audio_ring_lock(s.ring.data(), size, offset, bytes, false, r) < 0)
        return -1;
    if (r.second)
        s.split_locks++;
    return 0;
}

static int sim_unlock(void *, const audio_regions &)
{
    return 0;
}

static void sim_set_volume(void *ctx, int v)
{
    sim_of(ctx).volume = v;
}

static int sim_get_volume(void *ctx)
{
    return sim_of(ctx).volume;
}

static int sim_play(void *ctx)
{
    audio_sim &s = sim_of(ctx);
    if (s.fail_play)
        return -1;
    s.playing = true;
    return 0;
}

static void sim_stop(void *ctx)
{
    sim_of(ctx).playing = false;
}

// The ring keeps its contents, so they can still be examined after a close.
static void sim_release_buffer(void *) {}

static void sim_release(void *ctx)
{
    sim_of(ctx).released = true;
}

static void sim_sleep(void *ctx, int ms)
{
    audio_sim &s = sim_of(ctx);
    s.slept_ms += ms;
    // Dividing before doubling drops part samples and keeps the step even: 5 ms at 22050 is 110
    // samples, or 220 bytes.
    if (s.playing && !s.ring.empty())
        s.play = (s.play + ms * s.rate / 1000 * 2) % static_cast<int>(s.ring.size());
}

audio_device audio_sim_device(audio_sim &sim)
{
    audio_device d;
    // Only the address is kept, so sim must outlive the device and stay where it is.
    d.ctx = &sim;
    d.open = sim_open;
    d.set_sharing = sim_sharing;
    d.create_buffer = sim_create;
    d.positions = sim_positions;
    d.lock = sim_lock;
    d.unlock = sim_unlock;
    d.set_volume = sim_set_volume;
    d.get_volume = sim_get_volume;
    d.play = sim_play;
    d.stop = sim_stop;
    d.release_buffer = sim_release_buffer;
    d.release = sim_release;
    d.sleep = sim_sleep;
    return d;
}
