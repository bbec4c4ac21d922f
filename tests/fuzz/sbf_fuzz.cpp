// A coverage-guided fuzz target for the stream decoders and the stream analyser (scripts/fuzz.sh
// builds and runs it). The input is the bank; a stream of its first song is decoded both ways
// (bounded by the bytes, and over the players' 65,536-byte buffer) in the back-reference form that
// the input's last byte picks, and the analyser lists one of the first twelve streams in the version
// it picks and sums it up as bankinspect does.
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

    // One stream and one form per input, picked by its last byte: a damaged stream read through the
    // buffer can yield millions of bytes, and decoding all eighteen would slow the search tenfold.
    std::vector<uint8_t> a, b;
    const int pick = size ? data[size - 1] : 0;
    const int k = pick % SBF_STREAMS_PER_SONG;
    const sbf_ref_form form = pick / SBF_STREAMS_PER_SONG % 2 ? SBF_REF_RELATIVE : SBF_REF_ABSOLUTE;
    int s = sbf_read16(buf->data(), 0);
    if (s + 2 * k + 1 < SBF_BANK_MAX) {
        int offset = sbf_read16(buf->data(), s + 2 * k);
        bool inside = drain(bounded, offset, form, a);
        drain(player, offset, form, b);
        // A bounded stream that stayed inside the bank reads the same from the buffer.
        if (inside && a != b)
            std::abort();
    }
    // One listing too: a listing of a long stream runs to megabytes of text.
    std::string listing;
    sbf_inspect_counts counts;
    sbf_inspect_stream(*buf, loaded, pick % 12, pick & 0x80 ? SBF_V1 : SBF_V2, listing, counts);
    sbf_inspect_summary(counts);
    return 0;
}
