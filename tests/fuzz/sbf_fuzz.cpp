// A coverage-guided fuzz target for the stream decoders and the stream analyser (scripts/fuzz.sh
// builds and runs it). The input is the bank; every stream of its first song is decoded both ways
// (bounded by the bytes, and over the players' 65,536-byte buffer) in both back-reference forms,
// and the analyser lists the first streams in both versions and sums them up as bankinspect does.
#include "sbf_inspect.h"
#include "sbf_stream.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// Decodes one stream into `out`; false when bounded decoding left the bank.
static bool drain(const sbf_bank &bank, int offset, sbf_ref_form form, std::vector<uint8_t> &out)
{
    out.clear();
    sbf_stream s = sbf_stream_start(bank, offset);
    while (!sbf_stream_ended(s)) {
        int b = sbf_stream_next(s, bank, form);
        if (b == SBF_BAD_ADDRESS)
            return false;
        if (b < 0 || b > 255)
            std::abort();
        if (!sbf_stream_ended(s))
            out.push_back(static_cast<uint8_t>(b));
        if (out.size() > 5000000)
            std::abort();  // longer than any stream can be: the decoder does not advance
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int loaded = static_cast<int>(std::min<size_t>(size, SBF_BANK_MAX));
    std::vector<uint8_t> exact(data, data + loaded);
    static auto buf = std::make_unique<sbf_buffer>();
    buf->fill(0);
    std::copy(data, data + loaded, buf->begin());
    sbf_bank bounded = sbf_bank_bounded(exact.data(), loaded);
    sbf_bank player = sbf_bank_player(*buf, loaded);

    std::vector<uint8_t> a, b;
    int s = sbf_read16(buf->data(), 0);
    for (int k = 0; k < SBF_STREAMS_PER_SONG && s + 2 * k + 1 < SBF_BANK_MAX; k++) {
        int offset = sbf_read16(buf->data(), s + 2 * k);
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            bool inside = drain(bounded, offset, form, a);
            drain(player, offset, form, b);
            // A bounded stream that stayed inside the bank reads the same from the buffer.
            if (inside && a != b)
                std::abort();
        }
    }
    for (int index = 0; index < 12; index++) {
        for (sbf_inspect_version v : {SBF_V2, SBF_V1}) {
            std::string listing;
            sbf_inspect_counts counts;
            sbf_inspect_stream(*buf, loaded, index, v, listing, counts);
            sbf_inspect_summary(counts);
        }
    }
    return 0;
}
