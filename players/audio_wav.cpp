/*
 * Collects locked chunks in a ring in memory and appends each to a WAV file when it is unlocked.
 * The file is created with a header for no sound, grows chunk by chunk, and gets its true sizes
 * when it is finished. The device operations and the create and finish calls share one audio_wav,
 * which counts the sound bytes written so far.
 */
#include "audio_wav.h"

#include "output_file.h"

#include "audio_output.h"

#include <cerrno>

static audio_wav &wav_of(void *ctx)
{
    return *static_cast<audio_wav *>(ctx);
}

// Stores the low 32 bits, lowest byte first, whatever the machine's byte order: 44,100 (0xAC44)
// becomes 44 AC 00 00.
static void put32(uint8_t *p, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

static void put16(uint8_t *p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the 44-byte header for `data_bytes` bytes of sound at the start of the file.
static int write_header(audio_wav &wav)
{
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0,
                     'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the sound. Two
    // chunks of 736 bytes give 36 + 1,472 = 1,508.
    put32(h + 4, static_cast<unsigned long>(36 + wav.data_bytes));
    put32(h + 24, static_cast<unsigned long>(wav.rate));
    put32(h + 28, static_cast<unsigned long>(2 * wav.rate));
    put16(h + 32, 2);
    put32(h + 40, static_cast<unsigned long>(wav.data_bytes));
    // Cleared so that an old error is not reported; a failure that sets no errno becomes EIO.
    errno = 0;
    if (std::fseek(wav.file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, wav.file) != sizeof h)
        return errno ? errno : EIO;
    return 0;
}

int audio_wav_create(audio_wav &wav, const char *path)
{
    // A fresh file beside the name, put in place by output_file_commit once it is whole.
    wav.file = output_file_open(path);
    if (!wav.file)
        return errno;
    wav.rate = AUDIO_RATE;
    wav.data_bytes = 0;
    // Written now to take up the first 44 bytes, so that the sound appended later starts right
    // after them.
    int err = write_header(wav);
    if (err) {
        std::fclose(wav.file);
        wav.file = nullptr;
    }
    return err;
}

static int wav_ok(void *)
{
    return 0;
}

static int wav_create_buffer(void *ctx, int rate, int bytes)
{
    audio_wav &w = wav_of(ctx);
    w.rate = rate;
    w.ring.assign(static_cast<size_t>(bytes), 0);
    return 0;
}

static void wav_positions(void *, int &play, int &write)
{
    play = 0;
    write = 0;
}

static int wav_lock(void *ctx, int offset, int bytes, bool entire, audio_regions &r)
{
    audio_wav &w = wav_of(ctx);
    return audio_ring_lock(w.ring.data(), static_cast<int>(w.ring.size()), offset, bytes, entire, r);
}

static int append(audio_wav &w, const uint8_t *p, int n)
{
    if (!p || n <= 0)
        return 0;
    // Checked before writing, so a refused piece leaves the file and the count as they were.
    if (w.data_bytes + n > AUDIO_WAV_DATA_MAX)
        return EFBIG;
    errno = 0;
    if (std::fwrite(p, 1, static_cast<size_t>(n), w.file) != static_cast<size_t>(n))
        return errno ? errno : EIO;
    w.data_bytes += n;
    return 0;
}

static int wav_unlock(void *ctx, const audio_regions &r)
{
    audio_wav &w = wav_of(ctx);

    // The clearing lock hands back the whole ring at once; only chunk locks are sound.
    if (r.first == w.ring.data() && r.first_size == static_cast<int>(w.ring.size()))
        return 0;
    // The first region holds the earlier sound, so it goes first. A range that did not wrap has no
    // second region, and append takes that as nothing to do.
    int err = append(w, r.first, r.first_size);
    return err ? err : append(w, r.second, r.second_size);
}

static void wav_set_volume(void *, int) {}

static int wav_get_volume(void *)
{
    return AUDIO_VOLUME_FULL;
}

static void wav_nothing(void *) {}

static void wav_sleep(void *, int) {}

audio_device audio_wav_device(audio_wav &wav)
{
    audio_device d;
    // The table only points to wav, which must outlive it.
    d.ctx = &wav;
    d.open = wav_ok;
    d.set_sharing = wav_ok;
    d.create_buffer = wav_create_buffer;
    d.positions = wav_positions;
    d.lock = wav_lock;
    d.unlock = wav_unlock;
    d.set_volume = wav_set_volume;
    d.get_volume = wav_get_volume;
    d.play = wav_ok;
    d.stop = wav_nothing;
    d.release_buffer = wav_nothing;
    d.release = wav_nothing;
    d.sleep = wav_sleep;
    return d;
}

int audio_wav_finish(audio_wav &wav)
{
    if (!wav.file)
        return 0;
    // This moves the file position back to byte 44, so no sound may be appended afterwards.
    int err = write_header(wav);
    errno = 0;
    // Closing flushes what is still buffered and can fail too; an earlier header error is the one
    // kept.
    if (std::fclose(wav.file) != 0 && !err)
        err = errno ? errno : EIO;
    // Makes a second finish return 0 without touching the file.
    wav.file = nullptr;
    return err;
}
