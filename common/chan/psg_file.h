// PSG files: a whole song for one sound chip, one text line per tick with eight columns
// (tone 1, volume 1, tone 2, volume 2, tone 3, volume 3, noise, noise volume) of chip register values.
// Lines are written as "0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X\n" and read in that form
// or as eight decimal numbers. The chip is not recorded; writer and reader must agree on it.
//
// Also here: the exporters' channel table that the column reader fills, and the SN volume table.
#pragma once

#include "channel_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

// SN attenuation (0 loudest, 15 silent) to volume byte: about 254 * 10^(-attenuation / 10),
// 2 dB a step, with 15 as silence. Read backwards (volume byte to attenuation) by psg_volume_level.
inline constexpr int32_t sn_volume_table[16] = {254, 202, 160, 128, 100, 80, 64, 50,
                                                40,  32,  24,  20,  16,  12, 10, 0};

// AY volume byte at each position, about 255 * 2^(-position / 2) (3 dB steps), position 15 silent;
// the AY volume is 15 minus the position. Read backwards (volume byte to position) by psg_volume_level.
inline constexpr int32_t ay_volume_table[16] = {255, 181, 128, 90, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 0};

// The position of the entry of a 16-entry table (loudest first, silence last) nearest to `volume`:
// the smallest absolute difference, the smaller position on a tie. Position 15 is given only for a
// volume of 0; any other volume that lands there gets 14, so it stays audible.
int psg_volume_level(const int32_t (&table)[16], int32_t volume);

// The AY mixer nibble kept in an AY file's noise volume column: a set bit switches something off.
constexpr int32_t PSG_MIXER_TONE3_OFF = 1;  // tone 3 off: channel 3 carries only the noise
constexpr int32_t PSG_MIXER_NO_NOISE1 = 2;  // no noise on channel 1
constexpr int32_t PSG_MIXER_NO_NOISE2 = 4;  // no noise on channel 2
constexpr int32_t PSG_MIXER_NO_NOISE3 = 8;  // no noise on channel 3

// SN noise control column: bits 0-1 the rate code (0-2 fixed, 3 follows tone 3), bit 2 white noise,
// and bit 16 (NOISE_TRIGGER) when the noise register is written on that row.
constexpr int32_t PSG_SN_RATE_MASK = 3;
constexpr int32_t PSG_SN_RATE_TONE3 = 3;
constexpr int32_t PSG_SN_WHITE = 4;

// Writes rows 0 to rows - 1 of four (tone word, volume) column pairs as PSG lines, then flushes and
// closes the file. Every pair holds at least `rows` rows. Returns 0, or the system error number
// of the first failed write, flush or close.
int psg_rows_write(FILE *f, const std::array<const channel_rows *, 4> &pairs, int rows);

// The exporters' channel table: up to 100 slots in loading order, each up to 432000 rows,
// grown as rows arrive. Rows a slot never received read as tone word 0 and volume 0.
constexpr int CHANNEL_TABLE_SLOTS = 100;

struct channel_slot {
    channel_rows rows;
    uint8_t noise = 0;  // 1 for a noise channel, 0 for a tone channel
};

struct channel_table {
    // Loaded slots first; one more may hold the rows of a load that failed.
    std::vector<channel_slot> slots;
    int slot_count = 0;  // slots loaded so far
    int row_count = 0;   // rows of the most recent load: the song length for the writers
};

// Tone word or volume byte at a row of a slot; 0 for a slot or row that holds nothing.
int32_t channel_table_tone(const channel_table &t, int slot, int row);
int32_t channel_table_volume(const channel_table &t, int slot, int row);
// The next free slot, ready to receive rows from row 0 on; nullptr when all 100 are loaded.
channel_slot *channel_table_next_slot(channel_table &t);
// Counts the slot that channel_table_next_slot gave as loaded, with its noise flag (nothing when full).
void channel_table_commit_slot(channel_table &t, bool noise);
// Extends every loaded slot with zero rows up to the row count, so that the writers and the
// SN mapping pass can index rows 0 to row_count - 1 of any loaded slot directly.
void channel_table_fit_rows(channel_table &t);

// The chip whose values a PSG file holds, for the column reader.
enum class psg_chip { sn, ay };

// Lines are read in pieces of at most this many characters; each piece counts as a line.
constexpr size_t PSG_LINE_PIECE = 255;

// Scans one line (up to its first NUL or `len` bytes) as "0x%X,...,0x%X", or, when that converts
// no field, as "%d,...,%d" (eight fields), with the C library's rules. Returns the number of
// fields converted; `stop` (when given) is set where scanning stopped, or to line + len when
// nothing but the NUL and what follows it is left.
int psg_scan_line(const char *line, size_t len, int32_t field[8], const char **stop);

// Loads one channel into the table's next slot: column pair `column` (0, 2, 4 or 6) of a PSG file,
// converted from chip values, or column 0 of a channel file (is_chip_file false), taken as it is.
// Reads the file from its start, at most 432000 rows of lines up to 255 characters. Prints the end
// of the caller's "Reading ..." line itself: "Error parsing line %d\n" and false for a line with too
// few fields, "(maximum tick count reached) " at the row limit, "read %d lines\n" on success, then
// "* Warning: line count changed from %d to %d...\n" when the row count differs from the last load's.
// AY noise pairs need the three tone slots just before them ("Noise channel in PSG file must be
// loaded after the three tone channels\n" and false otherwise); a full table gives
// "Too many channels (maximum = %d)\n" and false. On success the slot is counted and the table's
// row count is this load's.
bool psg_read_column(FILE *f, int column, bool is_noise, bool is_chip_file, psg_chip chip, channel_table &t);

// One row of a PSG file as the chip's register values, columns as they stand in the file.
struct psg_row {
    int32_t tone[3] = {};
    int32_t volume[3] = {};
    int32_t noise = 0;
    int32_t noise_volume = 0;
};

// Why a PSG file was refused by psg_song_read.
enum class psg_song_fault {
    none,
    read_failed,    // the file could not be read (err holds the system error number)
    parse,          // a line that is not eight numbers in either form (line)
    extra_columns,  // a line with text after its eight numbers (line)
    tone_range,     // a tone column outside the chip's periods (line, value)
    volume_range,   // a volume column outside 0 to 15 (line, value)
    noise_range,    // a noise column outside the chip's noise settings (line, value)
    too_long,       // more than 432000 rows
};

struct psg_song_error {
    psg_song_fault fault = psg_song_fault::none;
    int line = 0;
    int32_t value = 0;
    int err = 0;
};

// Highest tone period and noise column (without its flag bits) a chip's PSG file may hold.
int32_t psg_tone_max(psg_chip chip);
int32_t psg_noise_max(psg_chip chip);

// Reads a whole PSG file for `chip` into `rows`, line by line as psg_read_column does, but
// strictly: every line holds exactly eight numbers, tone columns hold a period the chip can play
// (bits 0-11) and at most the flag nibble above it, volume columns 0 to 15, the noise column a
// setting of the chip (SN: rate and white bits; AY: a 5-bit period) and at most the flag nibble.
// False with the fault in `error` on the first line that breaks this.
bool psg_song_read(FILE *f, psg_chip chip, std::vector<psg_row> &rows, psg_song_error &error);
