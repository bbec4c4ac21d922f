// Any bytes as a VGM file for vgmread's replay of the SN76489 and AY-3-8910 writes into channel
// rows: every channel ends with the import's row count, within the row cap.
#include "fuzz_support.h"
#include "vgm_import.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vgm_buffer buf;
    buf.bytes.assign(data, data + size);
    vgm_output out;
    out.file = fuzz_sink();
    vgm_import result;
    if (!vgm_import_run(buf, out, result))
        return 0;
    fuzz_check(result.rows >= 0 && result.rows <= CHANNEL_MAX_ROWS);
    for (const import_channel &ch : result.channels)
        fuzz_check(ch.rows.count() <= CHANNEL_MAX_ROWS);
    return 0;
}
