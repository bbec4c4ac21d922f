// The bank compressor: songs of PSG rows become the nine streams of each song and one shared
// tone table, and every stream is compressed by a near-optimal parse whose back-references copy
// any bytes the bank already holds, earlier songs included.
#pragma once

#include "psg_file.h"
#include "sbf_build.h"

#include <cstdint>
#include <optional>
#include <vector>

// The distinct tone periods of the tone columns of every song, in ascending order: the bank's
// tone table before it is written, so its size may pass the 256 entries a bank can hold.
std::vector<int32_t> sbf_pack_periods(const std::vector<std::vector<psg_row>> &songs);

// The tone table entries of `periods` in the chip's form.
std::vector<sbf_tone_entry> sbf_pack_tone_entries(const std::vector<int32_t> &periods, psg_chip chip);

// The nine plain streams of one song (at least one row) against the sorted tone `periods`,
// which hold every tone period of the song. Every tone channel and every volume stream is set
// on the first row, so that a reader starting from any chip state hears the same; the noise
// stream gives a byte where the SN file sets its trigger bit, or where the AY noise period
// changes (and on the first row). Volume and time bytes hold their value for up to 16 rows.
sbf_song_streams sbf_pack_song_streams(const std::vector<psg_row> &rows, const std::vector<int32_t> &periods,
                                       psg_chip chip);

// The fewest bytes a stream of `data_bytes` plain bytes can take, its end marker included.
size_t sbf_pack_least(size_t data_bytes);

// A bank of `songs` and `tones`, each stream compressed in record order and closed by its end
// marker; back-reference fields are written in `form`. Commands are chosen by a shortest-path
// parse over a window that slides along the stream: each position weighs an inline of 1 to 64
// bytes, runs of 1- to 4-byte patterns and the longest back-reference into the bank's stored bytes
// that the field can reach, by the bytes they store. nullopt when the bank does not fit, as for
// sbf_lay_out_bank: as soon as the bytes written and the least the rest can take pass 65,536.
std::optional<std::vector<uint8_t>> sbf_pack_bank(const std::vector<sbf_song_streams> &songs,
                                                  const std::vector<sbf_tone_entry> &tones, sbf_ref_form form);
