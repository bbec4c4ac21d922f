// Any bytes as a gzip member for the unwrapping: whatever it finds, the buffer ends with at most
// the buffer's size of data.
#include "fuzz_support.h"
#include "sniff_gzip.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sniff_buffer buf;
    buf.bytes.assign(data, data + std::min(size, SNIFF_BUFFER_SIZE));
    sniff_output out{fuzz_sink(), false, 0};
    sniff_gzip_unwrap(buf, out);
    fuzz_check(buf.bytes.size() <= SNIFF_BUFFER_SIZE);
    return 0;
}
