/*
 * Renders the commands of one stored stream as text and tallies how many bytes each command kind
 * takes up and stands for. sbf_inspect_stream finds the stream through the two table offsets in
 * the header, works out where it ends, and hands both positions to the lister, which has one loop
 * for each of two command formats. The lister appends to the caller's string and counters, and
 * sbf_inspect_summary turns the counters into percentages. Copies are shown by reading the bytes
 * they point at; nothing is decompressed.
 */
#include "sbf_inspect.h"

#include <cstdio>

namespace {

// How many of a command's bytes a listing line shows.
constexpr int SHOWN_BYTES = 10;

// Positions wrap at 65,536, negative ones included, so a relative field can be added without a
// range check: 0x10005 reads position 5.
uint8_t byte_at(const sbf_buffer &buf, long long pos)
{
    return buf[static_cast<size_t>(pos & 0xFFFF)];
}

// High byte first; each byte wraps by itself, so a word at 0xFFFF takes its low byte from position
// 0.
int word_at(const sbf_buffer &buf, long long pos)
{
    return (byte_at(buf, pos) << 8) | byte_at(buf, pos + 1);
}

class lister {
public:
    lister(const sbf_buffer &b, std::string &out, sbf_inspect_counts &c, sbf_ref_form f)
        : buf(b), listing(out), counts(c), form(f)
    {
    }

    // "0x%04X: " and the kind's head: "INLINE - %3d bytes: " and the like.
    void head(long long p, const char *kind_format, int n)
    {
        char line[64];
        std::snprintf(line, sizeof line, "0x%04X: ", static_cast<unsigned>(p));
        listing += line;
        std::snprintf(line, sizeof line, kind_format, n);
        listing += line;
    }

    // Up to the first ten of n bytes from `from`, "..." when there are more, then the line end.
    void first_bytes(long long from, int n)
    {
        char hex[8];
        for (int i = 0; i < n && i < SHOWN_BYTES; i++) {
            std::snprintf(hex, sizeof hex, "%02X ", byte_at(buf, from + i));
            listing += hex;
        }
        if (n > SHOWN_BYTES)
            listing += "...";
        listing += "\n";
    }

    // A run line: the format takes n and then the k pattern bytes after p (unused ones are ignored).
    void run(long long p, const char *format, int n, int k)
    {
        char line[96];
        int b[4] = {0, 0, 0, 0};
        for (int i = 0; i < k; i++)
            b[i] = byte_at(buf, p + 1 + i);
        std::snprintf(line, sizeof line, "0x%04X: ", static_cast<unsigned>(p));
        listing += line;
        std::snprintf(line, sizeof line, format, n, b[0], b[1], b[2], b[3]);
        listing += line;
    }

    // Adds n bytes of expanded data and the stored bytes behind them. Nothing here resets the
    // totals, so counters used again hold sums over several streams.
    void count(sbf_inspect_category cat, int n, int stored)
    {
        counts.data += n;
        counts.cat_data[cat] += n;
        counts.stream[cat] += stored;
    }

    // Lists current-code commands from `start` while below `end`; true at the end marker.
    void list_v2(long long start, long long end)
    {
        for (long long p = start; p < end;) {
            uint8_t b = byte_at(buf, p);
            int n = sbf_command_count(b);
            sbf_kind kind = sbf_command_kind(b);
            int stored = 1 + sbf_command_operands(b);
            switch (kind) {
            case SBF_INLINE:
                head(p, "INLINE - %3d bytes: ", n);
                first_bytes(p + 1, n);
                count(SBF_CAT_INLINES, n, stored);
                break;
            case SBF_RUN:
                run(p, "RLE    - %3d bytes: %02X\n", n, 1);
                count(SBF_CAT_RLE, n, stored);
                break;
            case SBF_RUN4:
                run(p, "RLE32  - %3d bytes: %02X %02X %02X %02X\n", n, 4);
                count(SBF_CAT_RLE32, n, stored);
                break;
            case SBF_RUN2:
                run(p, "RLE16  - %3d bytes: %02X %02X\n", n, 2);
                count(SBF_CAT_RLE16, n, stored);
                break;
            case SBF_RUN3:
                run(p, "RLE24  - %3d bytes: %02X %02X %02X\n", n, 3);
                count(SBF_CAT_RLE24, n, stored);
                break;
            default: {
                int field = word_at(buf, p + 1);
                head(p, "BACKREF- %3d bytes: ", n);
                // Counted before the field is looked at, so the end marker also enters the long
                // reference figures.
                count(SBF_CAT_LONG_REF, n, stored);
                if (field == 0) {
                    listing += "--END--\n";
                    return;
                }
                // A relative field counts from its own position, p + 1, and wraps in byte_at. With
                // p at 0x100, field 0xFFF0 leads to 0x100F1, which reads 0xF1, 16 bytes back.
                first_bytes(form == SBF_REF_ABSOLUTE ? field : field + p + 1, n);
                break;
            }
            }
            p += stored;
        }
    }

    // Lists version 1 commands from `start` while below `end`.
    void list_v1(long long start, long long end)
    {
        // The top two bits select the kind and the low six are the length as it stands. This
        // format has no end marker, so only `end` stops the loop.
        for (long long p = start; p < end;) {
            uint8_t b = byte_at(buf, p);
            int n = b & 0x3F;
            switch (b >> 6) {
            case 0:
                head(p, "INLINE - %3d bytes: ", n);
                first_bytes(p + 1, n);
                count(SBF_CAT_INLINES, n, n + 1);
                p += n + 1;
                break;
            case 1:
                run(p, "RLE    - %3d bytes: %02X\n", n, 1);
                count(SBF_CAT_RLE, n, 2);
                p += 2;
                break;
            case 2:
                head(p, "SHORT  - %3d bytes: ", n);
                // The operand counts from the start of this stream: 0x83 0x05 shows 3 bytes from
                // start + 5. The long form below holds a bank position instead.
                first_bytes(start + byte_at(buf, p + 1), n);
                count(SBF_CAT_SHORT_REF, n, 2);
                p += 2;
                break;
            default:
                head(p, "LONG   - %3d bytes: ", n);
                first_bytes(word_at(buf, p + 1), n);
                count(SBF_CAT_LONG_REF, n, 3);
                p += 3;
                break;
            }
        }
    }

private:
    const sbf_buffer &buf;
    std::string &listing;
    sbf_inspect_counts &counts;
    sbf_ref_form form;
};

// End of a current-code stream: the first present stream after its entry, else the song table.
long long stream_end_v2(const sbf_buffer &buf, long long entry, long long s, long long t)
{
    // Zero offsets mark absent streams and are passed over, on into the records of later songs.
    // This relies on streams lying in table order, the next one beginning where this one stops.
    for (long long q = entry + 2; q + 1 < t; q += 2) {
        int offset = word_at(buf, q);
        if (offset != 0)
            return offset;
    }
    return s;
}

// Rounds down, so shares need not add up to 100; a whole of 0 gives 0 instead of dividing by it.
long long percent(long long part, long long whole)
{
    return whole == 0 ? 0 : part * 100 / whole;
}

}  // namespace

// Index 13 is slot 1, a tone stream, with the 12 streams a song has in version 1, but slot 4, a
// volume stream, with 9. Slots from 8 on are timestreams.
const char *sbf_inspect_role(long long index, sbf_inspect_version version)
{
    int k = static_cast<int>(index % (version == SBF_V1 ? 12 : 9));
    if (k < 3)
        return "Tone stream...\n";
    if (k == 3)
        return "Noise stream...\n";
    if (k < 8)
        return "Volume stream...\n";
    return "Timestream...\n";
}

// The checks come before the lister writes, so a result other than SBF_INSPECT_LISTED leaves the
// listing and counters as they were.
sbf_inspect_status sbf_inspect_stream(const sbf_buffer &buffer, int loaded, long long index,
                                      sbf_inspect_version version, std::string &listing,
                                      sbf_inspect_counts &counts, sbf_ref_form form)
{
    long long s = word_at(buffer, 0);
    long long t = word_at(buffer, 2);
    long long entry = s + 2 * index;
    if (t >= loaded)
        return SBF_INSPECT_BAD_TONE_TABLE;
    if (version == SBF_V2 ? entry + 1 > t : entry + 1 >= loaded)
        return SBF_INSPECT_NOT_FOUND;
    long long p = word_at(buffer, entry);
    // Streams lie before the song table, so a pointer at or beyond its own entry is refused.
    if (p >= entry)
        return SBF_INSPECT_BAD_POINTER;

    lister l(buffer, listing, counts, form);
    if (version == SBF_V1) {
        // Version 1 takes the next entry as the end whatever it holds; the last entry before the
        // tone table ends at the song table instead.
        long long e = entry + 3 <= t ? word_at(buffer, entry + 2) : s;
        counts.stored = e - p;
        l.list_v1(p, e);
        return SBF_INSPECT_LISTED;
    }
    if (p == 0)
        return SBF_INSPECT_UNDEFINED;
    long long e = entry + 3 < t ? stream_end_v2(buffer, entry, s, t) : s;
    // This is the distance between the two pointers, not the sum of the commands listed, and the
    // base of the stream percentages.
    counts.stored = e - p;
    l.list_v2(p, e);
    return SBF_INSPECT_LISTED;
}

std::string sbf_inspect_summary(const sbf_inspect_counts &c)
{
    // Indexed by sbf_inspect_category, so the order must follow that enum.
    static const char *const lines[SBF_CAT_COUNT] = {
        " - inlines  : %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - RLE      : %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - RLE16    : %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - RLE24    : %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - RLE32    : %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - short ref: %5d bytes: %2d%% of stream, %2d%% of data\n",
        " - long ref : %5d bytes: %2d%% of stream, %2d%% of data\n",
    };
    std::string out;
    char line[128];
    // The stored size is set against the data: 200 bytes for 800 gives 25%. The casts are needed
    // because percent returns long long while the format takes int.
    std::snprintf(line, sizeof line, "\nStream size %d -> %d bytes: Compressed to %d%%\n", static_cast<int>(c.data),
                  static_cast<int>(c.stored), static_cast<int>(percent(c.stored, c.data)));
    out += line;
    for (int k = 0; k < SBF_CAT_COUNT; k++) {
        if (c.stream[k] == 0)
            continue;
        std::snprintf(line, sizeof line, lines[k], static_cast<int>(c.stream[k]),
                      static_cast<int>(percent(c.stream[k], c.stored)),
                      static_cast<int>(percent(c.cat_data[k], c.data)));
        out += line;
    }
    return out;
}
