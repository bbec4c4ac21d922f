// Any bytes as a PSG file for bankpack, for either chip: the song reader refuses it or gives rows;
// rows that fit in a bank are packed, and the bank unpacks song 0 into exactly the rows the
// exporters' PSG reader takes from the same file, then one silent row. An SN file sets its noise
// only on the rows that write the noise register (its trigger bit): the chip plays that setting
// (rate and kind; a noise that follows tone 3 follows it row by row) until the next write, whatever
// the rows between say, and before the first write the setting is the chip's own and is not compared.
#include "fuzz_support.h"
#include "sbf_pack.h"
#include "sbf_unpack.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

// The AY has no trigger or periodic noise: a noise word keeps only its period there.
static int32_t comparable_noise(int32_t word, psg_chip chip)
{
    return chip == psg_chip::ay ? word & TONE_PERIOD_MASK : word;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (psg_chip chip : {psg_chip::sn, psg_chip::ay}) {
        std::FILE *f = fuzz_file(data, size);
        std::vector<psg_row> rows;
        psg_song_error error;
        const bool ok = psg_song_read(f, chip, rows, error);
        if (!ok || rows.empty()) {
            std::fclose(f);
            continue;
        }
        fuzz_check(rows.size() <= static_cast<size_t>(CHANNEL_MAX_ROWS));
        const std::vector<std::vector<psg_row>> songs = {rows};
        const std::vector<int32_t> periods = sbf_pack_periods(songs);
        if (periods.size() > static_cast<size_t>(SBF_TONES_MAX)) {
            std::fclose(f);
            continue;
        }
        const auto bank = sbf_pack_bank({sbf_pack_song_streams(rows, periods, chip)},
                                        sbf_pack_tone_entries(periods, chip), SBF_REF_ABSOLUTE);
        if (!bank) {
            std::fclose(f);
            continue;
        }

        channel_table want;
        for (int pair = 0; pair < 4; ++pair)
            fuzz_check(psg_read_column(f, 2 * pair, pair == 3, true, chip, want));
        std::fclose(f);
        channel_table got;
        const auto r = sbf_unpack_bank(bank->data(), static_cast<int>(bank->size()), 0, chip, got, SBF_REF_ABSOLUTE);
        fuzz_check(r.status == sbf_unpack_status::loaded && got.row_count == want.row_count + 1);
        bool noise_set = false;
        int32_t control = 0;  // the SN noise control last written
        for (int row = 0; row < want.row_count; ++row) {
            int32_t noise = channel_table_tone(want, 3, row);
            if (chip == psg_chip::sn) {
                const int32_t column = rows[static_cast<size_t>(row)].noise;
                if (column & NOISE_TRIGGER) {
                    noise_set = true;
                    control = column;
                }
                const int rate = control & PSG_SN_RATE_MASK;
                noise = rate == PSG_SN_RATE_TONE3 ? channel_table_tone(want, 2, row) & 0x3FF : 16 << rate;
                if (!(control & PSG_SN_WHITE))
                    noise |= NOISE_PERIODIC;
                if (column & NOISE_TRIGGER)
                    noise |= NOISE_TRIGGER;
            }
            for (int s = 0; s < 4; ++s) {
                const int32_t wt = s < 3 ? channel_table_tone(want, s, row) : noise;
                const int32_t gt = channel_table_tone(got, s, row);
                if (s < 3)
                    fuzz_check(gt == wt);
                else if (noise_set || chip == psg_chip::ay)
                    fuzz_check(comparable_noise(gt, chip) == comparable_noise(wt, chip));
                fuzz_check(channel_table_volume(got, s, row) == channel_table_volume(want, s, row));
            }
        }
        for (int s = 0; s < 4; ++s)
            fuzz_check(channel_table_volume(got, s, want.row_count) == 0);
    }
    return 0;
}
