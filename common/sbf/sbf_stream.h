// SBF sound banks: the bank layout, the stream command code and the stream decoder.
//
// A bank starts with two big-endian 16-bit offsets: S, the song table (one record of nine
// 16-bit stream offsets per song), and T, the tone table (2-byte entries). Every stream is a
// sequence of commands that the decoder turns back into plain bytes one at a time.
//
// The decoder reads a bank in one of two ways:
// - bounded (the song unpacking): every position it reads is tested against the bytes
//   loaded, and the first one outside stops the stream with SBF_BAD_ADDRESS;
// - over the 65,536-byte player buffer (the file followed by zeros): nothing is reported,
//   and no position can fall outside the buffer. A command whose bytes would run past the
//   end of the buffer ends the stream as an end marker does, so every stream ends;
//   back-reference sources are 16-bit addresses and wrap around modulo 65,536.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

// Largest bank, in bytes; readers load at most this much.
inline constexpr int SBF_BANK_MAX = 65536;
// Streams in one song record, and the record's size in bytes.
inline constexpr int SBF_STREAMS_PER_SONG = 9;
inline constexpr int SBF_SONG_RECORD_SIZE = 2 * SBF_STREAMS_PER_SONG;
// Most entries a tone table holds.
inline constexpr int SBF_TONES_MAX = 256;

// Stream numbers within a song record.
enum sbf_stream_index {
    SBF_TONE1, SBF_TONE2, SBF_TONE3, SBF_NOISE,
    SBF_VOLUME1, SBF_VOLUME2, SBF_VOLUME3, SBF_NOISE_VOLUME, SBF_TIME
};

// The players' buffer: the file, then zeros up to 65,536 bytes.
using sbf_buffer = std::array<uint8_t, SBF_BANK_MAX>;

// How a decoder may read a bank: `bytes` holds `loaded` bytes read from the file.
struct sbf_bank {
    const uint8_t *bytes = nullptr;
    int loaded = 0;
    bool bounded = true;  // false: `bytes` is a whole sbf_buffer and no position is tested
};

// The bank's first `loaded` bytes, every read tested against them.
sbf_bank sbf_bank_bounded(const uint8_t *bytes, int loaded);
// The players' view of a whole buffer; `loaded` is kept for information only.
sbf_bank sbf_bank_player(const sbf_buffer &buffer, int loaded);

// Zero-fills `buffer` and reads up to 65,536 bytes of `file` from its current position into it.
// Returns the number of bytes read, or -1 on a read error (errno tells which).
int sbf_bank_read(std::FILE *file, sbf_buffer &buffer);
// Opens `path`, reads it as sbf_bank_read does and closes it. Returns 0 and sets `loaded`,
// or the system error number of the failed open or read.
int sbf_bank_load(const char *path, sbf_buffer &buffer, int &loaded);

// The big-endian 16-bit value at `pos`: the caller makes sure pos and pos + 1 are in the buffer.
inline int sbf_read16(const uint8_t *bytes, int pos)
{
    return (bytes[pos] << 8) | bytes[pos + 1];
}

// Tone period of a tone table entry (b0, b1) of an SN bank: b0 low nibble bits 0-3, b1 bits 4-9.
inline int sbf_tone_period_sn(uint8_t b0, uint8_t b1)
{
    return (b0 & 0x0F) | (b1 << 4);
}

// Tone period of a tone table entry (b0, b1) of an AY bank: fine tune, then coarse tune.
inline int sbf_tone_period_ay(uint8_t b0, uint8_t b1)
{
    return ((b1 & 0x0F) << 8) | b0;
}

// Kinds of stream command, chosen by the top three bits of the command byte.
enum sbf_kind : uint8_t {
    SBF_NONE,     // no command read yet
    SBF_INLINE,   // 0x00-0x3F: (b & 0x3F) + 1 literal bytes follow
    SBF_RUN,      // 0x40-0x5F: one byte, repeated (b & 0x1F) + 3 times
    SBF_RUN4,     // 0x60-0x7F: four bytes, (b & 0x1F) * 4 + 8 bytes in all
    SBF_RUN2,     // 0x80-0x9F: two bytes, (b & 0x1F) * 2 + 4 bytes in all
    SBF_RUN3,     // 0xA0-0xBF: three bytes, (b & 0x1F) * 3 + 6 bytes in all
    SBF_BACKREF,  // 0xC0-0xFF: a 16-bit source field, (b & 0x3F) + 4 bytes; field 0 ends the stream
};

// The kind of command byte `b`.
sbf_kind sbf_command_kind(uint8_t b);
// The number of bytes command byte `b` produces (for a back-reference, also when it is the end marker).
int sbf_command_count(uint8_t b);
// The number of bytes that follow command byte `b` in the stream: literals, pattern or field.
int sbf_command_operands(uint8_t b);
// The pattern length of a run kind (1 to 4); 0 for the other kinds.
int sbf_run_pattern(sbf_kind kind);

// How the 16-bit field of a back-reference gives its source position.
enum sbf_ref_form {
    SBF_REF_ABSOLUTE,  // the field is the position itself (the song unpacking)
    SBF_REF_RELATIVE,  // position of the field's first byte + the field as signed 16 bits (the players)
};

// The source position a back-reference field `field` gives, its first byte being at `field_pos`.
// Not reduced modulo 65,536: the relative form may give a position below 0 or past the bank.
int sbf_ref_source(int field, int field_pos, sbf_ref_form form);

// The 16-bit field that makes a back-reference with its field at `field_pos` copy from `source`,
// or -1 when the form cannot express it (the field would be 0 or out of range).
int sbf_ref_field(int source, int field_pos, sbf_ref_form form);

// sbf_stream_next's result when bounded decoding met a position outside the loaded bytes.
inline constexpr int SBF_BAD_ADDRESS = -1;

// Decoder state of one stream.
struct sbf_stream {
    int next = 0;         // position of the next command byte; 0 once ended (or never present)
    int source = 0;       // position of the next byte to yield
    int left = 0;         // bytes the current command has still to yield
    sbf_kind kind = SBF_NONE;
    int bad_address = 0;  // after SBF_BAD_ADDRESS: the position that lay outside
};

// A decoder at stream offset `offset` (from the song record), nothing to yield yet;
// offset 0 is an absent stream, which counts as ended from the start.
sbf_stream sbf_stream_start(const sbf_bank &bank, int offset);

// The next decompressed byte (0 to 255) of the stream; 0 when this call met the end marker
// (the stream has then ended and the byte is not data). Back-reference fields are read in
// `form`. In bounded decoding a position outside the loaded bytes gives SBF_BAD_ADDRESS, with
// the position in `bad_address` and the stream ended: the caller prints
// "* bad SBF unpack address of %d (max %d)\n" (bad_address, bank.loaded).
// Called on an ended stream it returns 0 and reads nothing.
int sbf_stream_next(sbf_stream &stream, const sbf_bank &bank, sbf_ref_form form);

// True once the stream has ended (or was never present).
inline bool sbf_stream_ended(const sbf_stream &stream)
{
    return stream.next == 0;
}
