#include "sbf_unpack.h"

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

namespace {

// Time byte: which tone streams and the noise stream give their next byte; the low nibble holds.
constexpr int time_tone_bit[3] = {0x80, 0x40, 0x20};
constexpr int TIME_NOISE_BIT = 0x10;
constexpr int HOLD_MASK = 0x0F;

// Periods of the SN noise rate codes 0 to 2; code 3 follows tone channel 3.
constexpr int32_t sn_noise_period[3] = {16, 32, 64};

// Mixer nibble in force on an AY bank's noise volume stream, while that stream gives none.
constexpr int NO_MIXER = -1;

struct unpacker {
    sbf_bank bank;
    psg_chip chip;
    sbf_ref_form form = SBF_REF_ABSOLUTE;
    int tone_table = 0;
    std::array<sbf_stream, SBF_STREAMS_PER_SONG> streams{};
    int time_hold = 0;
    int volume_hold[4] = {};

    // Values carried from row to row.
    int32_t tone[3] = {1, 1, 1};
    int32_t noise = 1;
    int32_t volume[4] = {};
    int mixer = NO_MIXER;
    bool custom_noise = false;  // SN: the noise follows tone channel 3

    int bad_address = 0;  // the first position read outside the loaded bytes
};

bool ended(const unpacker &u, int stream)
{
    return sbf_stream_ended(u.streams[static_cast<size_t>(stream)]);
}

// The next byte of a stream; false when the bank is damaged.
bool take(unpacker &u, int stream, int &byte)
{
    sbf_stream &s = u.streams[static_cast<size_t>(stream)];
    byte = sbf_stream_next(s, u.bank, u.form);
    if (byte != SBF_BAD_ADDRESS)
        return true;
    u.bad_address = s.bad_address;
    return false;
}

// The tone table's period for an index byte, in the bank's chip form; false when the entry
// lies outside the loaded bytes.
bool tone_period(unpacker &u, int index, int32_t &period)
{
    const int pos = u.tone_table + 2 * index;
    if (pos + 1 >= u.bank.loaded) {
        u.bad_address = pos < u.bank.loaded ? pos + 1 : pos;
        return false;
    }
    const uint8_t b0 = u.bank.bytes[pos], b1 = u.bank.bytes[pos + 1];
    period = u.chip == psg_chip::sn ? sbf_tone_period_sn(b0, b1) : sbf_tone_period_ay(b0, b1);
    return true;
}

// The noise word of a noise stream byte.
void take_noise(unpacker &u, int c)
{
    if (u.chip == psg_chip::ay) {
        u.noise = c;
        return;
    }
    const int rate = c & PSG_SN_RATE_MASK;
    u.custom_noise = rate == PSG_SN_RATE_TONE3;
    int32_t word = u.custom_noise ? u.tone[2] : sn_noise_period[rate];
    if (!(c & PSG_SN_WHITE))
        word |= NOISE_PERIODIC;
    u.noise = word | NOISE_TRIGGER;
}

// One row of the time stream and the tone and noise streams it names. Sets `active` when the
// time stream is still running; false when the bank is damaged.
bool run_time(unpacker &u, bool &active)
{
    if (ended(u, SBF_TIME))
        return true;
    if (u.time_hold > 0) {
        --u.time_hold;
        active = true;
        return true;
    }
    int b;
    if (!take(u, SBF_TIME, b))
        return false;
    if (ended(u, SBF_TIME))
        return true;
    active = true;
    u.time_hold = b & HOLD_MASK;
    const int32_t noise_at_start = u.noise;

    for (int ch = 0; ch < 3; ++ch) {
        if (!(b & time_tone_bit[ch]) || ended(u, ch))
            continue;
        int index;
        if (!take(u, ch, index))
            return false;
        if (ended(u, ch)) {
            u.tone[ch] = 1;
            continue;
        }
        int32_t period;
        if (!tone_period(u, index, period))
            return false;
        u.tone[ch] = period;

        // A noise that follows tone channel 3 takes its new period, keeping its kind.
        if (ch == 2 && u.custom_noise)
            u.noise = period | (noise_at_start & NOISE_PERIODIC);
    }

    if ((b & TIME_NOISE_BIT) && !ended(u, SBF_NOISE)) {
        int c;
        if (!take(u, SBF_NOISE, c))
            return false;
        if (!ended(u, SBF_NOISE))
            take_noise(u, c);
    }
    return true;
}

// One row of the four volume streams, each paced by its own hold. Sets `active` for every
// stream still running; false when the bank is damaged.
bool run_volumes(unpacker &u, bool &active)
{
    for (int k = 0; k < 4; ++k) {
        const int stream = SBF_VOLUME1 + k;
        if (ended(u, stream))
            continue;
        if (u.volume_hold[k] > 0) {
            --u.volume_hold[k];
            active = true;
            continue;
        }
        int b;
        if (!take(u, stream, b))
            return false;
        if (ended(u, stream)) {
            u.volume[k] = 0;
            if (k == 3)
                u.mixer = NO_MIXER;
            continue;
        }
        active = true;
        u.volume_hold[k] = b & HOLD_MASK;
        const int nibble = b >> 4;

        // SN nibbles are attenuations; AY nibbles are volumes (15 loudest), and the AY noise
        // stream holds the mixer nibble, from which the noise volume is taken row by row.
        if (u.chip == psg_chip::sn)
            u.volume[k] = sn_volume_table[nibble];
        else if (k < 3)
            u.volume[k] = sn_volume_table[15 - nibble];
        else
            u.mixer = nibble;
    }
    return true;
}

// Appends the current values as one row of the four channels. On an AY bank the noise has the
// volume of the tone channel it sounds through (channel 1 winning over 2, 2 over 3), and a
// channel 3 that carries only the noise has its tone word set to 1 on that row.
void store_row(const unpacker &u, std::array<channel_rows, 4> &rows)
{
    int32_t tone3 = u.tone[2];
    int32_t noise_volume = u.volume[3];
    if (u.chip == psg_chip::ay) {
        noise_volume = 0;
        if (u.mixer != NO_MIXER) {
            if (!(u.mixer & PSG_MIXER_NO_NOISE3))
                noise_volume = u.volume[2];
            if (!(u.mixer & PSG_MIXER_NO_NOISE2))
                noise_volume = u.volume[1];
            if (!(u.mixer & PSG_MIXER_NO_NOISE1))
                noise_volume = u.volume[0];
            if (u.mixer & PSG_MIXER_TONE3_OFF)
                tone3 = 1;
        }
    }
    rows[0].push(u.tone[0], u.volume[0]);
    rows[1].push(u.tone[1], u.volume[1]);
    rows[2].push(tone3, u.volume[2]);
    rows[3].push(u.noise, noise_volume);
}

// Header bytes the bank lacks count as 0.
int header16(const uint8_t *bytes, int loaded, int pos)
{
    const int hi = pos < loaded ? bytes[pos] : 0;
    const int lo = pos + 1 < loaded ? bytes[pos + 1] : 0;
    return (hi << 8) | lo;
}

sbf_unpack_result bad_bank(int pos, int loaded)
{
    std::printf("* bad SBF unpack address of %d (max %d)\n", pos, loaded);
    return {sbf_unpack_status::bad_address, 0};
}

// Where a song's record lies in a bank: after the song table's offset, one record per song,
// before the tone table.
struct song_place {
    int songs_at = 0;
    int tones_at = 0;
    long long record = 0;
    bool valid = false;  // the bank has the song
};

song_place find_song(const uint8_t *bytes, int loaded, int song)
{
    song_place p;
    p.songs_at = header16(bytes, loaded, 0);
    p.tones_at = header16(bytes, loaded, 2);
    p.record = p.songs_at + static_cast<long long>(SBF_SONG_RECORD_SIZE) * song;
    p.valid = song >= 0 && p.record < p.tones_at;
    return p;
}

// A decoder on each stream of the song record at `rec`.
void start_streams(unpacker &u, int rec)
{
    for (int k = 0; k < SBF_STREAMS_PER_SONG; ++k)
        u.streams[static_cast<size_t>(k)] = sbf_stream_start(u.bank, sbf_read16(u.bank.bytes, rec + 2 * k));
}

// Runs the song row by row until its streams end or the table's row limit, appending every row
// to `rows` when given; `count` is the number of rows and `cut` tells that the limit stopped it.
// The last row is the inactive one on which the last running streams ended. False when the bank
// is damaged (u.bad_address tells where).
bool run_rows(unpacker &u, std::array<channel_rows, 4> *rows, int &count, bool &cut)
{
    count = 0;
    cut = false;
    for (;;) {
        bool active = false;
        if (!run_time(u, active) || !run_volumes(u, active))
            return false;
        if (rows)
            store_row(u, *rows);
        ++count;
        u.noise &= ~NOISE_TRIGGER;
        if (!active)
            return true;
        if (count >= CHANNEL_MAX_ROWS) {
            cut = true;
            return true;
        }
    }
}

// Reads up to 65,536 bytes of the open file from its start; -1 with the error number in `err`.
int read_bank(std::FILE *f, sbf_buffer &buffer, int &err)
{
    std::rewind(f);
    errno = 0;
    const int loaded = sbf_bank_read(f, buffer);
    err = loaded < 0 ? (errno ? errno : EIO) : 0;
    return loaded;
}

}  // namespace

sbf_unpack_result sbf_unpack_bank(const uint8_t *bytes, int loaded, int song, psg_chip chip,
                                  channel_table &t, sbf_ref_form form)
{
    const int previous = t.row_count;
    t.row_count = 0;

    const song_place place = find_song(bytes, loaded, song);
    if (!place.valid) {
        std::printf("Invalid song %d - SBF contains only %d song(s).\n", song,
                    (place.tones_at - place.songs_at) / SBF_SONG_RECORD_SIZE);
        return {sbf_unpack_status::invalid_song, 0};
    }
    const int rec = static_cast<int>(place.record);
    if (rec + SBF_SONG_RECORD_SIZE > loaded)
        return bad_bank(rec < loaded ? loaded : rec, loaded);
    if (t.slot_count + 4 > CHANNEL_TABLE_SLOTS) {
        std::printf("Too many channels (maximum = %d)\n", CHANNEL_TABLE_SLOTS);
        return {sbf_unpack_status::table_full, 0};
    }

    unpacker u{sbf_bank_bounded(bytes, loaded), chip, form};
    u.tone_table = place.tones_at;
    start_streams(u, rec);
    std::array<channel_rows, 4> rows;
    int count = 0;
    bool cut = false;
    if (!run_rows(u, &rows, count, cut))
        return bad_bank(u.bad_address, loaded);

    for (int k = 0; k < 4; ++k) {
        channel_table_next_slot(t)->rows = std::move(rows[static_cast<size_t>(k)]);
        channel_table_commit_slot(t, k == 3);
    }
    t.row_count = count;
    if (cut)
        std::printf("(maximum tick count reached) ");
    std::printf("Read %d lines\n", count);
    if (previous > 0 && previous != count)
        std::printf("* Warning: line count changed from %d to %d...\n", previous, count);
    return {sbf_unpack_status::loaded, 0};
}

bool sbf_unpack_decodes(const uint8_t *bytes, int loaded, int song, psg_chip chip, sbf_ref_form form)
{
    const song_place place = find_song(bytes, loaded, song);
    if (!place.valid || place.record + SBF_SONG_RECORD_SIZE > loaded)
        return false;
    unpacker u{sbf_bank_bounded(bytes, loaded), chip, form};
    u.tone_table = place.tones_at;
    start_streams(u, static_cast<int>(place.record));
    int count = 0;
    bool cut = false;
    return run_rows(u, nullptr, count, cut);
}

sbf_unpack_result sbf_unpack_song(std::FILE *f, int song, psg_chip chip, channel_table &t, sbf_ref_form form)
{
    auto buffer = std::make_unique<sbf_buffer>();
    int err = 0;
    const int loaded = read_bank(f, *buffer, err);
    if (loaded < 0)
        return {sbf_unpack_status::read_failed, err};
    return sbf_unpack_bank(buffer->data(), loaded, song, chip, t, form);
}

bool sbf_song_decodes(std::FILE *f, int song, psg_chip chip, sbf_ref_form form)
{
    auto buffer = std::make_unique<sbf_buffer>();
    int err = 0;
    const int loaded = read_bank(f, *buffer, err);
    return loaded >= 0 && sbf_unpack_decodes(buffer->data(), loaded, song, chip, form);
}
