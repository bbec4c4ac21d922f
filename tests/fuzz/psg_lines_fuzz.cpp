// Any bytes as a PSG file or a channel file for the exporters' column reader, in both chip modes:
// every column in loading order, then more loads than the table has slots.
#include "fuzz_support.h"
#include "psg_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::FILE *f = fuzz_file(data, size);
    for (psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
        channel_table t;
        for (int column : {0, 2, 4, 6})
            psg_read_column(f, column, column == 6, true, chip, t);
        psg_read_column(f, 0, false, false, chip, t);
        fuzz_check(t.slot_count <= CHANNEL_TABLE_SLOTS && t.row_count <= CHANNEL_MAX_ROWS);
        channel_table_fit_rows(t);
        for (int s = 0; s < t.slot_count; ++s)
            fuzz_check(t.slots[static_cast<size_t>(s)].rows.count() >= t.row_count);
    }

    // A full table refuses the next load instead of writing past it.
    if (size < 64) {
        channel_table full;
        for (int n = 0; n <= CHANNEL_TABLE_SLOTS; ++n)
            psg_read_column(f, 0, false, false, psg_chip::sn, full);
        fuzz_check(full.slot_count <= CHANNEL_TABLE_SLOTS);
    }
    std::fclose(f);
    return 0;
}
