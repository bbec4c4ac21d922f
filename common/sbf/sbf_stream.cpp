/*
 * Loads a bank and turns its command streams back into plain bytes, one per call. A bank view
 * settles whether positions are tested; sbf_stream_next then yields from the current command,
 * decoding a new one through stream_command once the last is used up. All progress sits in the
 * caller's sbf_stream, so several streams of one bank can be read in turn. As 0 is also valid
 * data, callers test sbf_stream_ended after each call.
 */
#include "sbf_stream.h"

#include <cerrno>

sbf_bank sbf_bank_bounded(const uint8_t *bytes, int loaded)
{
    return sbf_bank{bytes, loaded, true};
}

sbf_bank sbf_bank_player(const sbf_buffer &buffer, int loaded)
{
    return sbf_bank{buffer.data(), loaded, false};
}

int sbf_bank_read(std::FILE *file, sbf_buffer &buffer)
{
    buffer.fill(0);
    size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    // A short count alone is no failure, since most files end before the buffer is full.
    if (n < buffer.size() && std::ferror(file))
        return -1;
    return static_cast<int>(n);
}

int sbf_bank_load(const char *path, sbf_buffer &buffer, int &loaded)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return errno;
    int n = sbf_bank_read(f, buffer);
    // Taken before fclose, which may change errno; EIO keeps a failed read from returning 0, the
    // success value.
    int err = n < 0 ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (err)
        return err;
    loaded = n;
    return 0;
}

sbf_kind sbf_command_kind(uint8_t b)
{
    // Not in order of pattern length: 0xA5 >> 5 is 5, a three-byte run, which stands for 5 * 3 + 6
    // = 21 bytes.
    static constexpr sbf_kind by_top_bits[8] = {SBF_INLINE, SBF_INLINE, SBF_RUN,     SBF_RUN4,
                                                SBF_RUN2,   SBF_RUN3,   SBF_BACKREF, SBF_BACKREF};
    return by_top_bits[b >> 5];
}

int sbf_command_count(uint8_t b)
{
    switch (sbf_command_kind(b)) {
    case SBF_INLINE: return (b & 0x3F) + 1;
    case SBF_RUN: return (b & 0x1F) + 3;
    case SBF_RUN4: return (b & 0x1F) * 4 + 8;
    case SBF_RUN2: return (b & 0x1F) * 2 + 4;
    case SBF_RUN3: return (b & 0x1F) * 3 + 6;
    default: return (b & 0x3F) + 4;
    }
}

int sbf_run_pattern(sbf_kind kind)
{
    switch (kind) {
    case SBF_RUN: return 1;
    case SBF_RUN2: return 2;
    case SBF_RUN3: return 3;
    case SBF_RUN4: return 4;
    default: return 0;
    }
}

int sbf_command_operands(uint8_t b)
{
    sbf_kind kind = sbf_command_kind(b);
    if (kind == SBF_INLINE)
        return (b & 0x3F) + 1;
    if (kind == SBF_BACKREF)
        return 2;
    return sbf_run_pattern(kind);
}

int sbf_ref_source(int field, int field_pos, sbf_ref_form form)
{
    if (form == SBF_REF_ABSOLUTE)
        return field;
    return field_pos + static_cast<int16_t>(static_cast<uint16_t>(field));
}

int sbf_ref_field(int source, int field_pos, sbf_ref_form form)
{
    int field = form == SBF_REF_ABSOLUTE ? source : source - field_pos;
    int low = form == SBF_REF_ABSOLUTE ? 0 : -32768;
    int high = form == SBF_REF_ABSOLUTE ? 0xFFFF : 32767;
    // Field 0 is the end marker, so a relative source equal to field_pos cannot be written. Source
    // 100 with the field at 103 gives -3, stored as 0xFFFD, which sbf_ref_source sign-extends back
    // to -3.
    if (field == 0 || field < low || field > high)
        return -1;
    return field & 0xFFFF;
}

sbf_stream sbf_stream_start(const sbf_bank &, int offset)
{
    sbf_stream s;
    s.next = offset;
    return s;
}

// Ends the stream, as its end marker does.
static int stream_stop(sbf_stream &s)
{
    s.next = 0;
    s.left = 0;
    return 0;
}

// Ends the stream at a bounded read outside the loaded bytes, recording where.
static int stream_fail(sbf_stream &s, int pos)
{
    s.next = 0;
    s.left = 0;
    s.bad_address = pos;
    return SBF_BAD_ADDRESS;
}

static bool outside(const sbf_bank &bank, int pos)
{
    return pos < 0 || pos >= bank.loaded;
}

// Reads the command at s.next and sets up its bytes. Returns 1 when there is something to
// yield, 0 when the stream ended here, SBF_BAD_ADDRESS on a bounded read outside the bank.
static int stream_command(sbf_stream &s, const sbf_bank &bank, sbf_ref_form form)
{
    int p = s.next;
    if (bank.bounded) {
        if (outside(bank, p))
            return stream_fail(s, p);
    } else if (p < 0 || p >= SBF_BANK_MAX) {
        return stream_stop(s);
    }
    uint8_t b = bank.bytes[p];
    sbf_kind kind = sbf_command_kind(b);
    int operands = sbf_command_operands(b);

    // In the players' buffer a command must lie wholly inside it; past the end the stream is over.
    if (!bank.bounded && p + operands >= SBF_BANK_MAX)
        return stream_stop(s);
    if (kind == SBF_BACKREF) {
        if (bank.bounded && outside(bank, p + 1))
            return stream_fail(s, p + 1);
        if (bank.bounded && outside(bank, p + 2))
            return stream_fail(s, p + 2);
        int field = sbf_read16(bank.bytes, p + 1);
        if (field == 0)
            return stream_stop(s);
        // In the players' buffer, field 0xFFF0 at position 5 gives -11, which wraps to 65525. A
        // bounded bank keeps -11, so the first yield fails on it.
        s.source = sbf_ref_source(field, p + 1, form);
        if (!bank.bounded)
            s.source &= 0xFFFF;
    } else {
        s.source = p + 1;
    }
    s.kind = kind;
    s.left = sbf_command_count(b);
    // Set before any byte is yielded: the pattern rewind in sbf_stream_next needs it to mark the
    // end of the operands.
    s.next = p + 1 + operands;
    return 1;
}

int sbf_stream_next(sbf_stream &s, const sbf_bank &bank, sbf_ref_form form)
{
    if (sbf_stream_ended(s))
        return 0;
    if (s.left == 0) {
        int r = stream_command(s, bank, form);
        if (r <= 0)
            return r;
    }
    s.left--;
    int pattern = sbf_run_pattern(s.kind);
    // The pattern is used up and starts again: a two-byte run at 10 has source 11 and next 13, so
    // on reaching 13 the source returns to 11.
    if (pattern > 1 && s.source == s.next)
        s.source -= pattern;
    // Literals and pattern bytes are first tested here, so a truncated inline still yields the
    // bytes that were loaded.
    int pos = s.source;
    if (bank.bounded && outside(bank, pos))
        return stream_fail(s, pos);
    if (pattern != 1)
        s.source++;

    // Only a back-reference source can reach the end of the players' buffer: it wraps to 0.
    if (!bank.bounded && s.kind == SBF_BACKREF)
        s.source &= 0xFFFF;
    return bank.bytes[pos];
}
