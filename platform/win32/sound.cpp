/*
 * Holds one DirectSound device and one looping sound buffer for the process, in the pointers
 * below. Opening makes the device, the sharing level and the ring need it, and the position, lock,
 * volume and play calls act on the ring. The ring is released before the device. Results are
 * HRESULTs as plain ints, negative on failure; without a device or ring a call returns NOT_THERE,
 * reports zeros or does nothing.
 */
#include "platform_sound.h"

#include <windows.h>

#include <mmreg.h>
#include <dsound.h>
#include <timeapi.h>

namespace {

IDirectSound *device = nullptr;
IDirectSoundBuffer *ring = nullptr;

// The players sleep 16 ms a pass, one tick of the song each; the system's timer of about 15.6 ms
// would make most sleeps last two of its steps and the song play at half its speed.
bool fine_timer = false;

// A code of a call that could not be made, with no device or no ring.
constexpr int NOT_THERE = static_cast<int>(0x80004005);  // E_FAIL

}  // namespace

int platform_sound_open()
{
    // Remembers whether the request took effect, since each timeBeginPeriod must be matched by one
    // timeEndPeriod with the same value.
    fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    return static_cast<int>(DirectSoundCreate(nullptr, &device, nullptr));
}

int platform_sound_set_sharing()
{
    return device ? static_cast<int>(device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL)) : NOT_THERE;
}

int platform_sound_create_ring(int rate, int bytes)
{
    if (!device)
        return NOT_THERE;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    // Two bytes a sample: 22,050 samples per second make 44,100 bytes per second. PCM needs this
    // to equal the rate times nBlockAlign.
    format.nAvgBytesPerSec = static_cast<DWORD>(2 * rate);
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // SetVolume and GetVolume work only on a buffer made with CTRLVOLUME; GLOBALFOCUS keeps the
    // ring audible while another program's window has the focus.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;
    return static_cast<int>(device->CreateSoundBuffer(&desc, &ring, nullptr));
}

void platform_sound_positions(int &play, int &write)
{
    DWORD p = 0, w = 0;
    if (ring)
        ring->GetCurrentPosition(&p, &w);
    play = static_cast<int>(p);
    write = static_cast<int>(w);
}

int platform_sound_lock(int offset, int bytes, bool entire, void *&first, int &first_size, void *&second,
                        int &second_size)
{
    // Cleared before the ring is checked, so a caller that gets NOT_THERE sees no regions.
    first = second = nullptr;
    first_size = second_size = 0;
    if (!ring)
        return NOT_THERE;
    DWORD a = 0, b = 0;
    // A range that runs past the ring's end comes back as two regions; with DSBLOCK_ENTIREBUFFER
    // the byte count is ignored.
    HRESULT hr = ring->Lock(static_cast<DWORD>(offset), static_cast<DWORD>(bytes), &first, &a, &second, &b,
                            entire ? DSBLOCK_ENTIREBUFFER : 0);
    first_size = static_cast<int>(a);
    second_size = static_cast<int>(b);
    return static_cast<int>(hr);
}

int platform_sound_unlock(void *first, int first_size, void *second, int second_size)
{
    if (!ring)
        return NOT_THERE;
    return static_cast<int>(
        ring->Unlock(first, static_cast<DWORD>(first_size), second, static_cast<DWORD>(second_size)));
}

void platform_sound_set_volume(int hundredths_db)
{
    if (ring)
        ring->SetVolume(hundredths_db);
}

int platform_sound_volume()
{
    LONG v = 0;
    if (ring)
        ring->GetVolume(&v);
    return static_cast<int>(v);
}

int platform_sound_play()
{
    return ring ? static_cast<int>(ring->Play(0, 0, DSBPLAY_LOOPING)) : NOT_THERE;
}

void platform_sound_stop()
{
    if (ring)
        ring->Stop();
}

void platform_sound_release_ring()
{
    if (ring)
        ring->Release();
    // With the pointer null, a second release does nothing and later calls take their no-ring
    // path.
    ring = nullptr;
}

void platform_sound_release()
{
    if (device)
        device->Release();
    device = nullptr;
    if (fine_timer)
        timeEndPeriod(1);
    fine_timer = false;
}

void platform_sound_sleep(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}
