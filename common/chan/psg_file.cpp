/*
 * Turns PSG lines into rows and back, and keeps the table of loaded channels. Both readers go
 * through psg_scan_line, which tries the hexadecimal form before the decimal one. psg_read_column
 * is lenient: it takes one column pair, converts chip values to tone words and volume bytes, and
 * fills the table slot after the last counted one, which counts as loaded only when the read ends
 * well. The song's tone slots have to be loaded before its noise, whose conversion reads them.
 * psg_song_read touches no table, keeps register values as they stand and refuses the file at the
 * first bad line.
 */
#include "psg_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

int psg_volume_level(const int32_t (&table)[16], int32_t volume)
{
    int best = 0;
    long long best_distance = std::llabs(static_cast<long long>(volume) - table[0]);
    for (int i = 1; i < 16; ++i) {
        long long d = std::llabs(static_cast<long long>(volume) - table[i]);
        // A strict comparison keeps the earlier position on a tie: in sn_volume_table 11 is 1 away
        // from both 12 and 10, and position 13 wins.
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    // In sn_volume_table a volume of 4 is nearer to 0 than to 10, so the search ends at 15 and 14
    // is returned instead.
    return best == 15 && volume != 0 ? 14 : best;
}

namespace {

const char hex_upper[] = "0123456789ABCDEF";

// "0x%0*X" by hand: at least `digits` hexadecimal digits, more when the value needs them.
char *put_hex(char *p, uint32_t value, int digits)
{
    // The bound of 8 keeps the shift below 32, where it would be undefined. With 5 digits asked
    // for, 0x123456 still has a 1 above them, so six are written.
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *p++ = hex_upper[(value >> shift) & 0xF];
    return p;
}

}  // namespace

int psg_rows_write(FILE *f, const std::array<const channel_rows *, 4> &pairs, int rows)
{
    channel_text_out out(f);
    for (size_t r = 0; r < static_cast<size_t>(rows > 0 ? rows : 0); ++r) {
        // A row needs at most 88 characters: eight fields of up to ten, each with a comma or
        // newline after it.
        char *p = out.room();
        for (size_t c = 0; c < 4; ++c) {
            p = put_hex(p, static_cast<uint32_t>(pairs[c]->tone[r]), 5);
            *p++ = ',';
            p = put_hex(p, static_cast<uint32_t>(pairs[c]->volume[r]), 1);
            *p++ = c == 3 ? '\n' : ',';
        }
        out.commit(p);
    }
    return out.close();
}

int32_t channel_table_tone(const channel_table &t, int slot, int row)
{
    // Bounded by the slots that exist, not by slot_count, so the rows of a slot not yet committed
    // can be read too.
    if (slot < 0 || static_cast<size_t>(slot) >= t.slots.size())
        return 0;
    const channel_rows &rows = t.slots[static_cast<size_t>(slot)].rows;
    return row >= 0 && row < rows.count() ? rows.tone[static_cast<size_t>(row)] : 0;
}

int32_t channel_table_volume(const channel_table &t, int slot, int row)
{
    if (slot < 0 || static_cast<size_t>(slot) >= t.slots.size())
        return 0;
    const channel_rows &rows = t.slots[static_cast<size_t>(slot)].rows;
    return row >= 0 && row < rows.count() ? rows.volume[static_cast<size_t>(row)] : 0;
}

channel_slot *channel_table_next_slot(channel_table &t)
{
    if (t.slot_count >= CHANNEL_TABLE_SLOTS)
        return nullptr;
    // Growing may move the whole vector, so pointers to slots taken earlier are no longer valid.
    // The count stays as it is: until a commit, repeated calls give the same slot.
    if (t.slots.size() <= static_cast<size_t>(t.slot_count))
        t.slots.resize(static_cast<size_t>(t.slot_count) + 1);
    return &t.slots[static_cast<size_t>(t.slot_count)];
}

void channel_table_commit_slot(channel_table &t, bool noise)
{
    if (channel_slot *slot = channel_table_next_slot(t)) {
        slot->noise = noise ? 1 : 0;
        ++t.slot_count;
    }
}

void channel_table_fit_rows(channel_table &t)
{
    for (int s = 0; s < t.slot_count; ++s) {
        channel_rows &rows = t.slots[static_cast<size_t>(s)].rows;
        if (rows.count() < t.row_count)
            rows.resize(t.row_count);
    }
}

namespace {

// Stores one row, overwriting what an earlier, failed load left there.
void store_row(channel_rows &rows, int r, int32_t tone, int32_t volume)
{
    if (r < rows.count()) {
        rows.tone[static_cast<size_t>(r)] = tone;
        rows.volume[static_cast<size_t>(r)] = volume;
    } else {
        rows.resize(r);
        rows.push(tone, volume);
    }
}

// The tone word of an SN noise control value: the period of its rate code (rate 3 follows the
// tone slot loaded just before), periodic unless the white bit is set, and the trigger bit.
int32_t sn_noise_word(const channel_table &t, int s, int r, int32_t control)
{
    static const int32_t fixed_period[3] = {16, 32, 64};
    const int rate = control & PSG_SN_RATE_MASK;
    int32_t period = 3;
    // Rate 3 in slot 0 has no slot before it and keeps the period 3. Elsewhere the mask takes the
    // 10-bit period and drops the tone word's flags.
    if (rate != PSG_SN_RATE_TONE3)
        period = fixed_period[rate];
    else if (s > 0)
        period = channel_table_tone(t, s - 1, r) & 0x3FF;
    // Control 0x10001 gives period 32 with both NOISE_PERIODIC and NOISE_TRIGGER set; control 5
    // gives a bare 32.
    if (!(control & PSG_SN_WHITE))
        period |= NOISE_PERIODIC;
    if (control & NOISE_TRIGGER)
        period |= NOISE_TRIGGER;
    return period;
}

// The volume byte of an AY noise from its mixer nibble: that of the tone channel it sounds through,
// channel 1 winning over 2 and 2 over 3. With tone 3 off, tone slot 3 is marked free at this row.
int32_t ay_noise_volume(channel_table &t, int s, int r, int32_t mixer)
{
    // The tests run from channel 3 to channel 1, each overwriting the one before, which gives the
    // lower channel priority. Mixer 2 ends with channel 2's volume, and 14 leaves 0. The caller
    // makes sure that s is at least 3.
    int32_t volume = 0;
    if (!(mixer & PSG_MIXER_NO_NOISE3))
        volume = channel_table_volume(t, s - 1, r);
    if (!(mixer & PSG_MIXER_NO_NOISE2))
        volume = channel_table_volume(t, s - 2, r);
    if (!(mixer & PSG_MIXER_NO_NOISE1))
        volume = channel_table_volume(t, s - 3, r);
    if (mixer & PSG_MIXER_TONE3_OFF) {
        channel_rows &tone3 = t.slots[static_cast<size_t>(s - 1)].rows;
        store_row(tone3, r, 1, channel_table_volume(t, s - 1, r));
    }
    return volume;
}

}  // namespace

// Like the C library's scan, each form stops at the first mismatch and counts what it converted.
static int scan_fields(const char *p, const char *end, bool hex, int32_t field[8], const char **stop)
{
    int n = 0;
    for (; n < 8; ++n) {
        const char *at = p;
        if (n > 0) {
            if (p == end || *p != ',')
                break;
            ++p;
        }
        if (hex) {
            if (end - p < 2 || p[0] != '0' || p[1] != 'x') {
                p = at;
                break;
            }
            p += 2;
        }
        if (!(hex ? channel_scan_hex(&p, end, &field[n]) : channel_scan_dec(&p, end, &field[n]))) {
            p = at;
            break;
        }
    }
    if (stop)
        *stop = p;
    return n;
}

int psg_scan_line(const char *line, size_t len, int32_t field[8], const char **stop)
{
    const void *nul = std::memchr(line, '\0', len);
    const char *end = nul ? static_cast<const char *>(nul) : line + len;
    int fields = scan_fields(line, end, true, field, stop);
    if (fields == 0)
        fields = scan_fields(line, end, false, field, stop);
    // Without this step, text after a NUL would look like extra columns to psg_song_read.
    if (stop && *stop == end)
        *stop = line + len;
    return fields;
}

bool psg_read_column(FILE *f, int column, bool is_noise, bool is_chip_file, psg_chip chip, channel_table &t)
{
    channel_slot *slot = channel_table_next_slot(t);
    if (!slot) {
        std::printf("Too many channels (maximum = %d)\n", CHANNEL_TABLE_SLOTS);
        return false;
    }
    const int previous = t.row_count;
    const int s = t.slot_count;
    std::rewind(f);
    t.row_count = 0;

    channel_line_reader reader(f, PSG_LINE_PIECE);
    const char *line;
    size_t len;
    while (reader.next(&line, &len)) {
        int32_t field[8];
        const int fields = psg_scan_line(line, len, field, nullptr);
        // Only the pair asked for and what precedes it must convert: column 2 needs four fields,
        // and a broken fifth goes unnoticed.
        if (fields < column + 2) {
            std::printf("Error parsing line %d\n", t.row_count + 1);
            return false;
        }
        const int32_t tv = field[column];
        const int32_t vv = field[column + 1];
        const int r = t.row_count;

        int32_t volume = vv & 0xFF;
        // The SN column is already an attenuation, while the AY column rises with loudness and is
        // turned round first: SN 3 and AY 12 both pick position 3, volume byte 128.
        if (is_chip_file)
            volume = sn_volume_table[chip == psg_chip::sn ? (vv & 0x0F) : 15 - (vv & 0x0F)];
        int32_t tone = tv & TONE_PERIOD_MASK;
        if (is_noise) {
            tone = tv & (NOISE_PERIODIC | NOISE_TRIGGER | TONE_PERIOD_MASK);
            if (is_chip_file && chip == psg_chip::sn) {
                tone = sn_noise_word(t, s, r, tv);
            } else if (is_chip_file) {
                if (s < 3) {
                    std::printf("Noise channel in PSG file must be loaded after the three tone channels\n");
                    return false;
                }
                volume = ay_noise_volume(t, s, r, vv);
            }
        }
        store_row(slot->rows, r, tone, volume);
        ++t.row_count;
        // Tested after storing, so the row that reaches the limit is kept; the remaining lines are
        // left unread and the load still succeeds.
        if (t.row_count >= CHANNEL_MAX_ROWS) {
            std::printf("(maximum tick count reached) ");
            break;
        }
    }
    std::printf("read %d lines\n", t.row_count);
    channel_table_commit_slot(t, is_noise);
    if (previous > 0 && previous != t.row_count)
        std::printf("* Warning: line count changed from %d to %d...\n", previous, t.row_count);
    return true;
}

int32_t psg_tone_max(psg_chip chip)
{
    return chip == psg_chip::sn ? 0x3FF : TONE_PERIOD_MASK;
}

int32_t psg_noise_max(psg_chip chip)
{
    return chip == psg_chip::sn ? PSG_SN_RATE_MASK | PSG_SN_WHITE : 0x1F;
}

namespace {

// Bits a tone or noise column may hold above its value: the channel file's flag nibble.
constexpr int32_t psg_flag_bits = 0xF0000;

bool in_range(int32_t field, int32_t max, bool flags)
{
    // The sign is tested on the whole field, since a negative value would pass the upper limit.
    // For an SN tone, 0x103FF loses its flag and passes as 0x3FF, while 0x1400 keeps bit 12 and
    // fails.
    const int32_t value = flags ? field & ~psg_flag_bits : field;
    return field >= 0 && value <= max;
}

bool blank_rest(const char *p, const char *end)
{
    for (; p < end; ++p)
        if (*p != '\n' && *p != '\r' && *p != ' ' && *p != '\t' && *p != '\0')
            return false;
    return true;
}

bool refuse(psg_song_error &error, psg_song_fault fault, int line, int32_t value = 0)
{
    error = psg_song_error{fault, line, value, 0};
    return false;
}

}  // namespace

bool psg_song_read(FILE *f, psg_chip chip, std::vector<psg_row> &rows, psg_song_error &error)
{
    rows.clear();
    error = psg_song_error{};
    std::rewind(f);
    channel_line_reader reader(f, PSG_LINE_PIECE);
    const char *line;
    size_t len;
    // Cleared so that a code left by an earlier call is not reported as the cause of a read
    // failure.
    errno = 0;
    while (reader.next(&line, &len)) {
        const int n = static_cast<int>(rows.size()) + 1;
        // Tested only when a further line has been read, so a file of exactly CHANNEL_MAX_ROWS
        // lines passes.
        if (rows.size() >= static_cast<size_t>(CHANNEL_MAX_ROWS))
            return refuse(error, psg_song_fault::too_long, n);
        int32_t field[8];
        const char *stop = nullptr;
        if (psg_scan_line(line, len, field, &stop) < 8)
            return refuse(error, psg_song_fault::parse, n);
        if (!blank_rest(stop, line + len))
            return refuse(error, psg_song_fault::extra_columns, n);
        psg_row row;
        for (int c = 0; c < 3; ++c) {
            row.tone[c] = field[2 * c];
            row.volume[c] = field[2 * c + 1];
            if (!in_range(row.tone[c], psg_tone_max(chip), true))
                return refuse(error, psg_song_fault::tone_range, n, row.tone[c]);
        }
        row.noise = field[6];
        row.noise_volume = field[7];
        if (!in_range(row.noise, psg_noise_max(chip), true))
            return refuse(error, psg_song_fault::noise_range, n, row.noise);
        for (int32_t v : {row.volume[0], row.volume[1], row.volume[2], row.noise_volume})
            if (!in_range(v, 0x0F, false))
                return refuse(error, psg_song_fault::volume_range, n, v);
        rows.push_back(row);
    }
    // The loop ends alike at the end of the file and on a read error, so the stream is asked which
    // it was. Rows read before an error stay in rows.
    if (std::ferror(f)) {
        error = psg_song_error{psg_song_fault::read_failed, 0, 0, errno ? errno : EIO};
        return false;
    }
    return true;
}
