// Any bytes as a gzip member for the unwrapping, with no cap, a cutting cap and a refusing one:
// whatever it finds, the buffer ends with no more data than the cap allows, and data refused for
// its length leaves the buffer as it was.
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
    const vgm_unwrap_cap cut{1048576, "cut\n"}, refuse{4096, "refused\n", true};
    for (const vgm_unwrap_cap *c : {static_cast<const vgm_unwrap_cap *>(nullptr), &cut, &refuse}) {
        vgm_buffer buf;
        buf.bytes.assign(data, data + size);
        vgm_output out;
        out.file = fuzz_sink();
        const vgm_unwrap_result r = vgm_gzip_unwrap(buf, out, c);
        fuzz_check(!c || buf.bytes.size() <= std::max(c->bytes, size));
        if (r != vgm_unwrap_result::done)
            fuzz_check(buf.bytes.size() == size && std::equal(buf.bytes.begin(), buf.bytes.end(), data));
    }
    return 0;
}
