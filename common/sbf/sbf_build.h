// Building SBF banks: songs given as plain stream bytes become a complete bank (header,
// compressed streams, song table, tone table). Used for test banks and fixtures.
#pragma once

#include "sbf_stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Nine streams of one song, in song record order; nullopt leaves a stream absent (offset 0),
// an empty vector makes a stream that is only its end marker.
using sbf_song_streams = std::array<std::optional<std::vector<uint8_t>>, SBF_STREAMS_PER_SONG>;

// One tone table entry as stored: b0 at T + 2i, b1 after it.
struct sbf_tone_entry {
    uint8_t b0 = 0;
    uint8_t b1 = 0;
};

// The entry of an SN bank for a 10-bit period (b0: bits 0-3, b1: bits 4-9).
sbf_tone_entry sbf_tone_entry_sn(int period);
// The entry of an AY bank for a 12-bit period (b0: fine tune, b1: coarse tune).
sbf_tone_entry sbf_tone_entry_ay(int period);

// The bit of a command kind in sbf_build_options::kinds.
constexpr unsigned sbf_kind_bit(sbf_kind kind)
{
    return 1u << kind;
}

// Every kind the builder can choose besides inline, which it always may.
inline constexpr unsigned SBF_KINDS_ALL = sbf_kind_bit(SBF_RUN) | sbf_kind_bit(SBF_RUN2) |
                                          sbf_kind_bit(SBF_RUN3) | sbf_kind_bit(SBF_RUN4) |
                                          sbf_kind_bit(SBF_BACKREF);

struct sbf_build_options {
    sbf_ref_form form = SBF_REF_ABSOLUTE;  // how back-reference fields are written
    unsigned kinds = SBF_KINDS_ALL;        // kinds the builder may choose (sbf_kind_bit)
};

// Longest data an inline and a run of one byte stand for; shortest and longest of a back-reference.
inline constexpr int SBF_INLINE_MAX = 64;
inline constexpr int SBF_RUN1_MAX = 34;
inline constexpr int SBF_BACKREF_MIN = 4;
inline constexpr int SBF_BACKREF_MAX = 67;
// Bytes 0-3 hold the table offsets, written last: no copy may come from them.
inline constexpr size_t SBF_HEADER_SIZE = 4;

// Every 4-byte sequence of a growing bank's stream bytes, newest first along each hash chain,
// for finding back-reference sources anywhere in what is written.
struct sbf_bank_index {
    static constexpr int HASH_BITS = 16;
    std::vector<int> head = std::vector<int>(1u << HASH_BITS, -1);
    std::vector<int> prev;  // per bank position: the position before it on its chain, -1 at the end
    size_t indexed = SBF_HEADER_SIZE;

    // The chain of the 4 bytes at `p`.
    static unsigned hash(const uint8_t *p)
    {
        const uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }

    // Indexes every position of `bank` that 4 bytes follow.
    void catch_up(const std::vector<uint8_t> &bank);
    // Takes the positions from `size` on out again, newest first, so that bytes written on trial
    // can be withdrawn; `bank` must still hold them.
    void withdraw(const std::vector<uint8_t> &bank, size_t size);
};

// Appends one command standing for `length` data bytes: an inline of the `length` bytes at
// `bytes`, a run of the pattern at `bytes` (its length a whole number of repetitions in the
// kind's range), or a back-reference to `source` with its field written in `form` (the caller
// makes sure the form reaches it).
void sbf_put_command(std::vector<uint8_t> &bank, sbf_kind kind, int length, const uint8_t *bytes, int source,
                     sbf_ref_form form);
// Appends the end marker that closes a stream.
void sbf_put_end(std::vector<uint8_t> &bank);

// Appends one stream made from `data` to `bank` (the bank's bytes so far, header included).
using sbf_stream_writer = std::function<void(std::vector<uint8_t> &bank, const std::vector<uint8_t> &data)>;

// Lays out a bank: the 4 header bytes, every present stream in record order through `write`,
// the song table and the tone table. nullopt when it does not fit: more than 256 tone entries,
// a stream offset or the tone table past 16 bits, or more than 65,536 bytes in all.
std::optional<std::vector<uint8_t>> sbf_lay_out_bank(const std::vector<sbf_song_streams> &songs,
                                                     const std::vector<sbf_tone_entry> &tones,
                                                     const sbf_stream_writer &write);

// A bank holding `songs` (streams compressed in record order, each closed by an end marker)
// and `tones`. Back-references copy stream bytes already written, from any song.
// nullopt when it does not fit: more than 65,536 bytes, or more than 256 tone entries.
std::optional<std::vector<uint8_t>> sbf_build_bank(const std::vector<sbf_song_streams> &songs,
                                                   const std::vector<sbf_tone_entry> &tones,
                                                   const sbf_build_options &options);

// A bank laid out the same way from streams given as stored bytes, written as they stand
// (no commands chosen, no end marker added): for banks with exact or damaged commands.
// nullopt when it does not fit, as for sbf_build_bank.
std::optional<std::vector<uint8_t>> sbf_assemble_bank(const std::vector<sbf_song_streams> &stored,
                                                      const std::vector<sbf_tone_entry> &tones);
