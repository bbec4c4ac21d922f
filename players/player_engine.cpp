/*
 * Plays a song by reading its nine streams tick by tick and turning their bytes into SN or AY
 * register writes. Starting a song opens the streams; after that each tick lets the time stream
 * move the tones and noise on, then steps the four volume streams by themselves. Writes leave
 * through the callbacks in `player_chip`, so the same engine can drive one chip or, through the
 * split chip, several muted copies. The song must be started before ticks have any effect.
 */
#include "player_engine.h"

// A byte of the bank; positions past the buffer read as the zeros that follow the file.
static int bank_byte(const player &p, int pos)
{
    return pos >= 0 && pos < SBF_BANK_MAX ? (*p.bank)[pos] : 0;
}

static int bank_word(const player &p, int pos)
{
    // High byte first. Each byte is bounds-checked alone, so a word that straddles the end keeps
    // its high byte and gets a low byte of 0.
    return (bank_byte(p, pos) << 8) | bank_byte(p, pos + 1);
}

// The next byte of stream i; the caller tests the stream's end afterwards.
static int next_byte(player &p, int i)
{
    return sbf_stream_next(p.streams[i].stream, sbf_bank_player(*p.bank, SBF_BANK_MAX), p.form);
}

static bool ended(const player &p, int i)
{
    return sbf_stream_ended(p.streams[i].stream);
}

void ay_frame_commit(player_chip &chip)
{
    chip.ay_commit(chip.ctx, chip.frame);
}

static void ay_set(player_chip &chip, int reg, int value)
{
    chip.frame[reg] = static_cast<uint8_t>(value);
    ay_frame_commit(chip);
}

static void sn_send(player_chip &chip, int b)
{
    chip.sn_write(chip.ctx, static_cast<uint8_t>(b));
}

// Tone of channel c from tone table entry x.
static void write_tone(player &p, int c, int x)
{
    // Bytes 2 and 3 of the bank hold the tone table's offset and entries are two bytes: with the
    // table at 0x0040, x = 5 reads 0x004A and 0x004B.
    int entry = bank_word(p, 2) + 2 * x;
    int b0 = bank_byte(p, entry), b1 = bank_byte(p, entry + 1);
    if (p.chip.kind == PLAYER_SN) {
        // The latch carries the channel and the low four bits of the period, the next byte the
        // rest: channel 1 with b0 = 0x0E sends 0xAE, then b1.
        sn_send(p.chip, 0x80 | (c << 5) | (b0 & 0x0F));
        sn_send(p.chip, b1);
    } else {
        ay_set(p.chip, 2 * c + 1, b1 & 0x0F);
        ay_set(p.chip, 2 * c, b0);
    }
}

// Tone period 1 on channel c, for a tone stream that has ended.
static void write_tone_ended(player &p, int c)
{
    if (p.chip.kind == PLAYER_SN) {
        sn_send(p.chip, 0x81 | (c << 5));
        sn_send(p.chip, 0x00);
    } else {
        ay_set(p.chip, 2 * c + 1, 0);
        ay_set(p.chip, 2 * c, 1);
    }
}

static void write_noise(player &p, int x)
{
    if (p.chip.kind == PLAYER_SN)
        sn_send(p.chip, 0xE0 | x);
    else
        ay_set(p.chip, 6, x);
}

// Level n of volume stream k (3: the noise channel, or the AY mixer nibble).
static void write_level(player &p, int k, int n)
{
    // SN channel 1 at level 3 gives 0xB3. For the AY mixer the nibble lands in bits 2 to 5, so n =
    // 14 gives 0x38: noise off on all three channels, all tones on.
    if (p.chip.kind == PLAYER_SN)
        sn_send(p.chip, (k < 3 ? 0x90 | (k << 5) : 0xF0) | n);
    else if (k < 3)
        ay_set(p.chip, 8 + k, n);
    else
        ay_set(p.chip, 7, n << 2);
}

// The level of volume stream k once it has ended.
static void write_silent(player &p, int k)
{
    // The scales run opposite ways: 15 is silence as SN attenuation, 0 is silence as AY volume.
    if (p.chip.kind == PLAYER_SN)
        write_level(p, k, 15);
    else if (k < 3)
        write_level(p, k, 0);
    else
        ay_set(p.chip, 7, 0x38);
}

void player_silence(player &p)
{
    if (p.chip.kind == PLAYER_SN) {
        for (int b : {0x9F, 0xBF, 0xDF, 0xFF})
            sn_send(p.chip, b);
        return;
    }
    ay_set(p.chip, 8, 0);
    ay_set(p.chip, 9, 0);
    ay_set(p.chip, 10, 0);
    ay_set(p.chip, 7, 0xF8);
}

void player_start_song(player &p)
{
    player_start_song_number(p, 0);
}

int player_song_count(const player &p)
{
    // A partial record is dropped by the division, and a zero or negative distance still counts as
    // one song.
    const int songs = (bank_word(p, 2) - bank_word(p, 0)) / SBF_SONG_RECORD_SIZE;
    return songs > 1 ? songs : 1;
}

void player_start_song_number(player &p, int index)
{
    int song = bank_word(p, 0) + index * SBF_SONG_RECORD_SIZE;
    sbf_bank bank = sbf_bank_player(*p.bank, SBF_BANK_MAX);
    for (int i = 0; i < SBF_STREAMS_PER_SONG; ++i) {
        p.streams[i].stream = sbf_stream_start(bank, bank_word(p, song + 2 * i));
        // Clearing the hold makes the first tick read a byte at once instead of waiting out the
        // previous song's count.
        p.streams[i].hold = 0;
    }
    p.playing = true;
}

// The time stream's tick: names the tone and noise streams that move on. Returns true when
// it held or yielded a byte.
static bool tick_time(player &p)
{
    player_stream &time = p.streams[SBF_TIME];
    if (ended(p, SBF_TIME))
        return false;
    if (time.hold > 0) {
        time.hold--;
        return true;
    }
    int t = next_byte(p, SBF_TIME);
    if (ended(p, SBF_TIME))
        return false;
    // A hold of h keeps the byte in force for h + 1 ticks. t = 0x93 moves tone 1 and the noise
    // now, then three ticks only count down and the fifth reads again.
    time.hold = t & 0x0F;
    for (int c = 0; c < 3; ++c) {
        if (!(t & (0x80 >> c)) || ended(p, SBF_TONE1 + c))
            continue;
        int x = next_byte(p, SBF_TONE1 + c);
        // Runs once per stream, since later ticks skip an ended one. A noise stream that ends
        // writes nothing, so the noise register keeps its last value.
        if (ended(p, SBF_TONE1 + c))
            write_tone_ended(p, c);
        else
            write_tone(p, c, x);
    }
    if ((t & 0x10) && !ended(p, SBF_NOISE)) {
        int x = next_byte(p, SBF_NOISE);
        if (!ended(p, SBF_NOISE))
            write_noise(p, x);
    }
    return true;
}

void player_tick(player &p)
{
    if (!p.playing)
        return;
    bool active = tick_time(p);
    for (int k = 0; k < 4; ++k) {
        int i = SBF_VOLUME1 + k;
        player_stream &vol = p.streams[i];
        if (ended(p, i))
            continue;
        if (vol.hold > 0) {
            vol.hold--;
            active = true;
            continue;
        }
        int v = next_byte(p, i);
        // The tick that finds the end silences the channel but does not count as activity.
        if (ended(p, i)) {
            write_silent(p, k);
            continue;
        }
        // v = 0xA2 sets level 10 for three ticks.
        vol.hold = v & 0x0F;
        active = true;
        write_level(p, k, v >> 4);
    }
    if (!active)
        p.playing = false;
}

uint8_t player_sn_stem_byte(int stem, uint8_t latched, uint8_t b)
{
    if (stem == PLAYER_STEM_MIX)
        return b;

    // Bit 4 of a latch marks a volume; data bytes set a volume only after a tone channel's.
    uint8_t latch = b & 0x80 ? b : latched;
    // For stem 0, 0xB4 becomes 0xBF, and a data byte 0x05 after it becomes 0x0F. After the noise
    // volume latch 0xF4 that data byte passes unchanged.
    bool volume = (latch & 0x90) == 0x90 && (b & 0x80 || (latch & 0x60) != 0x60);
    if (volume && ((latch >> 5) & 3) != stem)
        return static_cast<uint8_t>(b | 0x0F);
    return b;
}

void player_ay_stem_frame(int stem, const uint8_t *frame, uint8_t *out)
{
    for (int r = 0; r < PLAYER_AY_REGS; ++r)
        out[r] = frame[r];
    if (stem == PLAYER_STEM_MIX)
        return;
    for (int c = 0; c < 3; ++c) {
        bool noise_through = !(frame[7] >> (3 + c) & 1);
        // Set mixer bits mean off. With frame[7] = 0x30 noise passes channel 0 only, so the noise
        // stem keeps channel 0, stem 0 is fully muted, and stems 1 and 2 keep their own.
        bool kept = stem == PLAYER_STEMS - 1 ? noise_through : stem == c && !noise_through;
        if (!kept)
            out[8 + c] = 0;
    }
}

static void split_sn_write(void *ctx, uint8_t b)
{
    auto &split = *static_cast<player_split *>(ctx);
    for (int i = 0; i < split.count; ++i) {
        player_chip &chip = split.targets[i].chip;
        chip.sn_write(chip.ctx, player_sn_stem_byte(split.targets[i].stem, split.latched, b));
    }
    // Data bytes leave the latch alone, so several in a row are all judged by the latch before
    // them.
    if (b & 0x80)
        split.latched = b;
}

static void split_ay_commit(void *ctx, const uint8_t *frame)
{
    auto &split = *static_cast<player_split *>(ctx);
    for (int i = 0; i < split.count; ++i) {
        player_chip &chip = split.targets[i].chip;
        player_ay_stem_frame(split.targets[i].stem, frame, chip.frame);
        ay_frame_commit(chip);
    }
}

player_chip player_split_chip(player_split &split, player_chip_kind kind)
{
    player_chip chip;
    chip.kind = kind;
    // The chip holds a pointer to `split`, which must outlive it and stay in place.
    chip.ctx = &split;
    chip.sn_write = split_sn_write;
    chip.ay_commit = split_ay_commit;
    return chip;
}
