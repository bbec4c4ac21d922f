// Any bytes as a gzip member for the unwrapping, with and without a cap on the unwrapped data:
// whatever it finds, the buffer ends with no more data than the cap allows.
#include "fuzz_support.h"
#include "vgm_gzip.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const vgm_unwrap_cap cap{1048576, "cut\n"};
    for (const vgm_unwrap_cap *c : {static_cast<const vgm_unwrap_cap *>(nullptr), &cap}) {
        vgm_buffer buf;
        buf.bytes.assign(data, data + size);
        vgm_output out{fuzz_sink(), false, 0};
        vgm_gzip_unwrap(buf, out, c);
        fuzz_check(!c || buf.bytes.size() <= std::max(c->bytes, size));
    }
    return 0;
}
