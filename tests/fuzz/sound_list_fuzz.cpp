// Any bytes as a TI sound list, walked as cueread walks it: block by block from the start, each
// block's bytes replayed into the SN register state and one row taken per tick, until a link, a
// block the data cuts off, or a count no list uses. Every block moves the walk forward and holds
// the bytes its count names.
#include "common/sn/sn_replay.h"
#include "common/sn/sound_list.h"
#include "fuzz_support.h"

#include "channel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sn_replay chip;
    long long rows = 0;
    size_t o = 0;
    while (o < size) {
        const sound_list_block b = sound_list_read_block(data, size, o);
        fuzz_check(b.next > o && b.offset == o);
        fuzz_check(b.count == 0 || b.bytes.size() == static_cast<size_t>(b.count));
        o = b.next;
        if (b.count == 0 || b.count > 31)
            break;
        for (uint8_t byte : b.bytes)
            sn_replay_write(chip, byte);
        for (int t = 0; t < (b.duration == 0 ? 1 : b.duration) && rows < CHANNEL_MAX_ROWS; ++t, ++rows) {
            const sn_replay_row row = sn_replay_take_row(chip);
            for (int32_t v : row.volume)
                fuzz_check(v >= 0 && v <= 255);
        }
        if (b.duration == 0)
            break;
    }
    return 0;
}
