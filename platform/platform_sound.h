// The system's sound output where it has one of its own (Windows): one looping ring of 16-bit mono
// PCM that plays by itself. Codes are the system's own, negative on failure. One ring per process,
// used from one thread at a time.
#pragma once

// Opens the default output device.
int platform_sound_open();
// Asks for the normal sharing level, for the desktop window.
int platform_sound_set_sharing();
// Creates the looping ring of `bytes` bytes at `rate` samples per second, with volume control,
// global focus and accurate positions.
int platform_sound_create_ring(int rate, int bytes);
// Play position and write position, byte offsets into the ring.
void platform_sound_positions(int &play, int &write);
// Locks `bytes` bytes from `offset`, or the whole ring when `entire`: one or two regions.
int platform_sound_lock(int offset, int bytes, bool entire, void *&first, int &first_size, void *&second,
                        int &second_size);
// Hands back the regions of a lock with the sizes written.
int platform_sound_unlock(void *first, int first_size, void *second, int second_size);
// Volume in hundredths of a decibel: 0 full, -10000 silent.
void platform_sound_set_volume(int hundredths_db);
int platform_sound_volume();
// Starts looping play; stops it.
int platform_sound_play();
void platform_sound_stop();
// Releases the ring, then the device.
void platform_sound_release_ring();
void platform_sound_release();
// Sleeps `ms` milliseconds.
void platform_sound_sleep(int ms);
