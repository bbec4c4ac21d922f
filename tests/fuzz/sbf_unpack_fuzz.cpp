// Any bytes as an SBF bank to unpack into rows: the first byte picks the song, the chip and the
// back-reference form, the rest is the bank. A bank that unpacks gives four slots of the song's length; any other
// ends with a status and an untouched table.
#include "fuzz_support.h"
#include "sbf_unpack.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int song = data[0] & 3;
    const psg_chip chip = data[0] & 4 ? psg_chip::ay : psg_chip::sn;
    const sbf_ref_form form = data[0] & 8 ? SBF_REF_RELATIVE : SBF_REF_ABSOLUTE;
    const int loaded = static_cast<int>(std::min<size_t>(size - 1, SBF_BANK_MAX));
    channel_table t;
    sbf_unpack_result r = sbf_unpack_bank(data + 1, loaded, song, chip, t, form);
    if (r.status == sbf_unpack_status::loaded) {
        fuzz_check(t.slot_count == 4 && t.row_count <= CHANNEL_MAX_ROWS);
        fuzz_check(t.slots[3].noise == 1);
    } else {
        fuzz_check(t.slot_count == 0);
    }
    fuzz_check(sbf_unpack_decodes(data + 1, loaded, song, chip, form) == (r.status == sbf_unpack_status::loaded));

    // The same bank through the file reader.
    std::FILE *f = fuzz_file(data + 1, static_cast<size_t>(loaded));
    channel_table u;
    sbf_unpack_result again = sbf_unpack_song(f, song, chip, u, form);
    std::fclose(f);
    fuzz_check(again.status == r.status && u.row_count == t.row_count);
    return 0;
}
