// Unpacking one song of an SBF bank back into rows: the nine streams of its song record run
// tick by tick into four new slots of the exporters' channel table (three tone channels, then
// the noise channel), as if the PSG file the bank was made from had been loaded.
#pragma once

#include "psg_file.h"
#include "sbf_stream.h"

#include <cstdint>
#include <cstdio>

// How an unpacking ended.
enum class sbf_unpack_status {
    loaded,        // four slots added; the table's row count is the song's
    invalid_song,  // no such song: nothing added, the table's row count is 0
    bad_address,   // the bank is damaged: a read fell outside the loaded bytes; nothing added
    table_full,    // the four slots do not fit in the table; nothing added
    read_failed,   // the file could not be read (err holds the system error number)
};

// The outcome of an unpacking, with the system error number of a failed read.
struct sbf_unpack_result {
    sbf_unpack_status status = sbf_unpack_status::loaded;
    int err = 0;
};

// Unpacks song `song` (from 0) of the bank held in `bytes` (`loaded` bytes) in the chip form
// `chip`, reading back-reference fields in `form` (absolute unless the user asks otherwise).
// Every read is bounded by the loaded bytes; header bytes the bank lacks count as 0.
// Prints its own lines: "Invalid song %d - SBF contains only %d song(s).\n",
// "* bad SBF unpack address of %d (max %d)\n", "Too many channels (maximum = %d)\n", and on
// success "Read %d lines\n" (after "(maximum tick count reached) " when the song was cut at
// 432000 rows), then "* Warning: line count changed from %d to %d...\n" when the row count
// differs from the previous load's.
sbf_unpack_result sbf_unpack_bank(const uint8_t *bytes, int loaded, int song, psg_chip chip,
                                  channel_table &t, sbf_ref_form form = SBF_REF_ABSOLUTE);

// Reads up to 65,536 bytes of the open file from its start and unpacks song `song` of them
// as sbf_unpack_bank does; read_failed (printing nothing) when the file cannot be read.
sbf_unpack_result sbf_unpack_song(std::FILE *f, int song, psg_chip chip, channel_table &t,
                                  sbf_ref_form form = SBF_REF_ABSOLUTE);

// True when song `song` of the bank in `bytes` decodes to its end in `form`, every read inside
// the `loaded` bytes; false for a damaged bank or a song it does not have. Prints nothing and
// keeps no rows: it tells whether the other back-reference form would read a bank whole.
bool sbf_unpack_decodes(const uint8_t *bytes, int loaded, int song, psg_chip chip, sbf_ref_form form);

// The same for the bank in an open file, read again from its start; false when it cannot be read.
bool sbf_song_decodes(std::FILE *f, int song, psg_chip chip, sbf_ref_form form);
