// Any bytes as a VGM or VGZ file for the identifier: gzip unwrapping when the tag is missing,
// the header report and the command scan. Every run must end with one of its exit codes.
#include "fuzz_support.h"
#include "sniff_vgm.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vgm_buffer buf;
    buf.bytes.assign(data, data + std::min(size, SNIFF_BUFFER_SIZE));
    for (bool quiet : {false, true}) {
        vgm_buffer copy = buf;
        vgm_output out;
        out.file = fuzz_sink();
        out.quiet = quiet;
        int code = sniff_identify(copy, out);
        fuzz_check((code == 0 || code == -1) && copy.bytes.size() <= SNIFF_BUFFER_SIZE);
    }
    return 0;
}
