// A small SN bank whose one back-reference reads whole in only one of the two forms: for the
// exporters' cases of a bank read in the form it was not made in.
#pragma once

#include "common/sbf/sbf_build.h"

#include <string>
#include <vector>

namespace tamblo_test {

// Volume stream 1 is an inline of 40 loud one-row bytes; volume stream 2 copies the last 4 of
// them with a back-reference written in `form`. The song is 41 rows long, its last row silent.
// Read in the other form the copy lands outside the bank: a relative field read as a position
// points near 65,536, and a position read as a distance points past the bank's end.
inline std::string sbf_forms_bank(sbf_ref_form form)
{
    sbf_song_streams s;
    std::vector<uint8_t> inline40 = {0x27};
    inline40.insert(inline40.end(), 40, 0x00);
    inline40.insert(inline40.end(), {0xC0, 0x00, 0x00});
    s[SBF_VOLUME1] = inline40;
    s[SBF_VOLUME2] = std::vector<uint8_t>{0xC0, 0x12, 0x34, 0xC0, 0x00, 0x00};
    std::vector<uint8_t> b = sbf_assemble_bank({s}, {sbf_tone_entry_sn(0x100)}).value();

    const int record = sbf_read16(b.data(), 0);
    const int source = sbf_read16(b.data(), record + 2 * SBF_VOLUME1) + 1 + 36;
    const int field_at = sbf_read16(b.data(), record + 2 * SBF_VOLUME2) + 1;
    const int field = sbf_ref_field(source, field_at, form);
    b[static_cast<size_t>(field_at)] = static_cast<uint8_t>(field >> 8);
    b[static_cast<size_t>(field_at) + 1] = static_cast<uint8_t>(field);
    return std::string(b.begin(), b.end());
}

}  // namespace tamblo_test
