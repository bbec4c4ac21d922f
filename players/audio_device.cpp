/*
 * Turns a byte range of an in-memory ring into one or two contiguous regions, so that callers need
 * no wrap arithmetic.
 */
#include "audio_device.h"

int audio_ring_lock(uint8_t *ring, int size, int offset, int bytes, bool entire, audio_regions &regions)
{
    regions = audio_regions{};
    if (entire) {
        offset = 0;
        bytes = size;
    }
    if (!ring || offset < 0 || offset >= size || bytes <= 0 || bytes > size)
        return -1;
    regions.first = ring + offset;
    // With 736 bytes left before the end, a range of 1472 becomes 736 here and 736 at the ring's
    // start.
    regions.first_size = bytes < size - offset ? bytes : size - offset;
    if (regions.first_size < bytes) {
        regions.second = ring;
        regions.second_size = bytes - regions.first_size;
    }
    return 0;
}
