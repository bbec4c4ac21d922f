// The stream analyser: lists the stored commands of one stream of a bank, with the bytes they
// stand for, and sums up how much each kind of command holds. Reads the current command code
// (nine streams per song) and the version 1 code (twelve streams per song).
//
// Every position is read as a 16-bit address into the 65,536-byte buffer, so a command or a
// source near the end of the buffer continues at its start instead of reading past it.
#pragma once

#include "sbf_stream.h"

#include <array>
#include <string>

// Summary categories, in the order the summary lists them.
enum sbf_inspect_category {
    SBF_CAT_INLINES, SBF_CAT_RLE, SBF_CAT_RLE16, SBF_CAT_RLE24, SBF_CAT_RLE32,
    SBF_CAT_SHORT_REF, SBF_CAT_LONG_REF, SBF_CAT_COUNT
};

// Counters of one listing.
struct sbf_inspect_counts {
    long long data = 0;                          // bytes the listed commands stand for
    long long stored = 0;                        // stored size of the stream (end - start; may be negative)
    std::array<long long, SBF_CAT_COUNT> stream{};  // stored bytes per category
    std::array<long long, SBF_CAT_COUNT> cat_data{};  // data bytes per category
};

// Outcome of the table checks and the listing.
enum sbf_inspect_status {
    SBF_INSPECT_LISTED,          // the commands were listed
    SBF_INSPECT_UNDEFINED,       // the stream is absent (offset 0): nothing listed
    SBF_INSPECT_BAD_TONE_TABLE,  // the tone table offset is not inside the bytes read
    SBF_INSPECT_NOT_FOUND,       // the index lies past the song table
    SBF_INSPECT_BAD_POINTER,     // the stream offset is not below its own entry
};

// Which stream version a bank holds.
enum sbf_inspect_version { SBF_V2, SBF_V1 };

// The line naming the role of stream `index` (0 or more): "Tone stream...\n" and so on.
const char *sbf_inspect_role(long long index, sbf_inspect_version version);

// Checks the tables for stream `index` (0 or more, counted over the whole song table) of the
// bank in `buffer` (`loaded` bytes read, zeros after them) and, when they hold, lists its
// commands into `listing` (one line per command) and counts them into `counts`. The bytes a
// current-code back-reference copies are shown from the source its field gives in `form`
// (relative unless the user asks otherwise).
sbf_inspect_status sbf_inspect_stream(const sbf_buffer &buffer, int loaded, long long index,
                                      sbf_inspect_version version, std::string &listing,
                                      sbf_inspect_counts &counts, sbf_ref_form form = SBF_REF_RELATIVE);

// The summary lines of `counts`. A percentage of nothing (data bytes or stored size 0) counts as 0%.
std::string sbf_inspect_summary(const sbf_inspect_counts &counts);
