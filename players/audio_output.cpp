/*
 * Keeps a looping ring filled ahead of its play position by rendering whole chunks into ranges the
 * device locks. audio_open takes the device and creates the ring; repeated audio_refill calls then
 * measure the lead, adapt how far ahead to stay and top the ring up; audio_play_out or audio_close
 * ends it. Creating, filling and closing take out.lock themselves, and as it is not recursive, a
 * caller must not hold it. The render function must be set before the first chunk is written.
 */
#include "audio_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int audio_buffer_size(int rate)
{
    // Rounding up to a multiple of 60 samples makes every chunk the same whole number of samples:
    // 22050 becomes 22080, so a chunk is 368 samples or 736 bytes.
    return 2 * ((rate + AUDIO_CHUNKS - 1) / AUDIO_CHUNKS * AUDIO_CHUNKS);
}

audio_open_result audio_open(audio_output &out, const audio_device &dev)
{
    out.dev = dev;
    int code = dev.open(dev.ctx);
    if (code < 0) {
        std::printf("Failed DirectSoundCreate, code 0x%08X\n", static_cast<unsigned>(code));
        return AUDIO_NO_DEVICE;
    }
    code = dev.set_sharing(dev.ctx);
    if (code < 0) {
        std::printf("Failed SetCooperativeLevel, code 0x%08X\n", static_cast<unsigned>(code));
        // has_device is still false here, so a later audio_close does not release the device
        // again.
        dev.release(dev.ctx);
        return AUDIO_NO_SHARING;
    }
    out.has_device = true;
    out.rate = AUDIO_RATE;
    return audio_create_buffer(out) ? AUDIO_OPEN_OK : AUDIO_NO_BUFFER;
}

// Lowers an old ring's volume to silence in steps, so that replacing it does not click.
static void fade_out(audio_output &out)
{
    const audio_device &d = out.dev;
    int volume = d.get_volume(d.ctx);
    while (volume > AUDIO_VOLUME_SILENT) {
        // One step spans the whole range, so a ring at full volume (0) reaches -10000 in a single
        // pass.
        volume = std::max(volume - 10000, AUDIO_VOLUME_SILENT);
        d.set_volume(d.ctx, volume);
        d.sleep(d.ctx, 10);
    }
    while (volume < AUDIO_VOLUME_SILENT) {
        volume = std::min(volume + 10000, AUDIO_VOLUME_SILENT);
        d.set_volume(d.ctx, volume);
        d.sleep(d.ctx, 10);
    }
}

// Stops and releases the ring; the caller holds the lock.
static void release_ring(audio_output &out)
{
    out.dev.stop(out.dev.ctx);
    out.dev.release_buffer(out.dev.ctx);
    out.has_buffer = false;
}

bool audio_create_buffer(audio_output &out)
{
    std::lock_guard<std::mutex> guard(out.lock);
    const audio_device &d = out.dev;
    if (out.has_buffer) {
        fade_out(out);
        d.sleep(d.ctx, 1);
        release_ring(out);
    }
    out.size = audio_buffer_size(out.rate);
    out.chunk = out.size / AUDIO_CHUNKS;
    // An offset into the old ring means nothing in the new one; -1 makes the next write start from
    // the device's own write position.
    out.write = -1;
    if (d.create_buffer(d.ctx, out.rate, out.size) < 0) {
        std::fputs("Failed to create sound buffer", stdout);
        return false;
    }
    out.has_buffer = true;
    audio_regions r;
    if (d.lock(d.ctx, 0, out.size, true, r) >= 0) {
        if (r.second && r.second_size != 0)
            std::fputs("Failed to lock entire tone buffer!\n", stdout);
        std::memset(r.first, 0, static_cast<size_t>(r.first_size));
        d.unlock(d.ctx, r);
    }
    // The fade of an old ring may have left the device silent, so the volume is set back before
    // play starts.
    d.set_volume(d.ctx, AUDIO_VOLUME_FULL);
    if (d.play(d.ctx) < 0)
        std::fputs("Voice DID NOT START", stdout);
    return true;
}

// Distance in bytes from `from` forward to `to` around the ring.
static int ring_distance(const audio_output &out, int from, int to)
{
    // Going from 44000 to 500 in a ring of 44160 gives 660. Equal positions give 0, so a
    // completely full ring looks empty.
    return to >= from ? to - from : to - from + out.size;
}

// Renders into a locked range and hands it back; the caller holds the lock.
static bool fill_locked(audio_output &out, int bytes, bool silence)
{
    const audio_device &d = out.dev;
    audio_regions r;
    if (d.lock(d.ctx, out.write, bytes, false, r) < 0)
        return false;
    // A chunk that wraps is rendered as two consecutive parts. The mask keeps each part to whole
    // 16-bit samples.
    for (auto [region, size] : {std::pair{r.first, r.first_size}, std::pair{r.second, r.second_size}}) {
        if (!region || size <= 0)
            continue;
        if (silence)
            std::memset(region, 0, static_cast<size_t>(size));
        else
            out.render(out.render_ctx, region, size & ~1);
    }
    int err = d.unlock(d.ctx, r);
    if (err) {
        out.write_error = err;
        return false;
    }
    return true;
}

// Moves the write position on by one chunk.
static void advance(audio_output &out)
{
    out.write += out.chunk;
    // One subtraction is enough, as write was below size and a chunk is never larger than the
    // ring.
    if (out.write >= out.size)
        out.write -= out.size;
}

// Renders one chunk; the caller holds the lock.
static bool write_chunk_locked(audio_output &out)
{
    if (out.write < 0) {
        int play = 0, write = 0;
        out.dev.positions(out.dev.ctx, play, write);
        out.write = write;
    }
    // On failure the write position stays put, so the next attempt aims at the same place.
    if (!fill_locked(out, out.chunk, false))
        return false;
    advance(out);
    return true;
}

bool audio_write_chunk(audio_output &out)
{
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.has_buffer)
        return false;
    return write_chunk_locked(out);
}

void audio_refill(audio_output &out)
{
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.has_buffer)
        return;
    int play = 0, current = 0;
    out.dev.positions(out.dev.ctx, play, current);
    if (out.write < 0)
        out.write = current;
    int lead = ring_distance(out, play, out.write) / out.chunk;

    // When play overtakes write, the distance wraps to nearly a full ring: one chunk too late
    // reads as 59. Targets stop at 15, so anything above 29 is taken as an underrun, and writing
    // restarts at the device's write position.
    if (lead > AUDIO_UNDERRUN_LEAD) {
        if (out.min_lead < AUDIO_MIN_LEAD_HIGH)
            out.min_lead++;
        out.write = current;
        out.target_lead = std::max(out.target_lead, out.min_lead);
        lead = 0;
    }
    // At most one of these adjustments is made per pass. After an underrun with both leads at 4,
    // min_lead becomes 5, target_lead follows to 5, and the zero lead raises it to 6. In calm
    // running a lead of 4 with both at 4 lowers min_lead to 3, which lets the target fall later.
    if (lead < 1 && out.target_lead < AUDIO_LEAD_MAX)
        out.target_lead++;
    else if (lead > out.target_lead + 1 && out.target_lead > out.min_lead)
        out.target_lead--;
    else if (lead > out.min_lead / 2 + 1 && out.min_lead > AUDIO_MIN_LEAD_LOW)
        out.min_lead--;

    for (; lead < out.target_lead; ++lead)
        if (!write_chunk_locked(out))
            break;
}

void audio_play_out(audio_output &out)
{
    std::unique_lock<std::mutex> guard(out.lock);
    if (out.has_buffer && out.write >= 0) {
        const audio_device &d = out.dev;
        int play = 0, current = 0;
        d.positions(d.ctx, play, current);

        // What the ring still has to give, and what the device holds beyond the play position.
        int ahead = ring_distance(out, play, out.write);
        int queued = ring_distance(out, play, current);
        // A distance within two chunks of the full ring means play has just passed write, so
        // nothing is left to hear.
        if (ahead > out.size - 2 * out.chunk)
            ahead = 0;

        // Silence after the last chunk, so that nothing older in the ring is heard meanwhile.
        int quiet = std::min((queued / out.chunk + 2) * out.chunk, out.size - ahead - out.chunk);
        int end = out.write;
        if (quiet > 0) {
            fill_locked(out, quiet, true);
            out.write = end;
        }
        int wait = ahead + queued;
        int moved = 0;
        const int step_ms = 5;
        // Two bytes per sample: 3968 bytes last 89 ms, and with the extra second that allows 217
        // sleeps of 5 ms. The limit ends the wait when a device's position stands still.
        int tries = (wait * 1000 / (2 * out.rate) + 1000) / step_ms;
        while (moved < wait && tries-- > 0) {
            // The lock is released while sleeping so that other threads are not held up.
            guard.unlock();
            d.sleep(d.ctx, step_ms);
            guard.lock();
            int now = 0;
            d.positions(d.ctx, now, current);
            // Summing small forward steps counts correctly across the ring's end, as long as less
            // than one full ring plays between two looks.
            moved += ring_distance(out, play, now);
            play = now;
        }
    }
    // audio_close takes the same lock and would deadlock if it were still held.
    guard.unlock();
    audio_close(out);
}

void audio_close(audio_output &out)
{
    std::lock_guard<std::mutex> guard(out.lock);
    // The ring goes before the device, and the two flags make a repeated close harmless.
    if (out.has_buffer)
        release_ring(out);
    if (out.has_device)
        out.dev.release(out.dev.ctx);
    out.has_device = false;
}
