// Channel files: one text row per tick, a tone word and a volume byte.
// Rows read as "0x%X,0x%X" or "%d,%d" and are always written as "0x%08X,0x%02X\n".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Tone word bits.
constexpr int32_t TONE_PERIOD_MASK = 0x00FFF;  // period in steps of the tone divider
constexpr int32_t TONE_FLAG_MASK = 0xF0000;    // the flag nibble
constexpr int32_t NOISE_TRIGGER = 0x10000;     // restart the noise generator at this row
constexpr int32_t NOISE_PERIODIC = 0x20000;    // periodic noise; clear means white noise
constexpr int32_t NOISE_TONE3_RATE = 0x40000;  // noise follows the third tone channel

// Volume bytes run from 0 (muted) to 255 (loudest), linear in amplitude.
constexpr int32_t VOLUME_MAX = 255;

// Row caps: the largest song, and the shorter cap of tools that look a few rows ahead.
constexpr int CHANNEL_MAX_ROWS = 432000;
constexpr int CHANNEL_SHORT_ROWS = 431996;

// One channel in memory: parallel tone words and volume bytes, grown as rows arrive.
struct channel_rows {
    std::vector<int32_t> tone;
    std::vector<int32_t> volume;

    // Number of rows held.
    int count() const { return static_cast<int>(tone.size()); }
    // Appends one row.
    void push(int32_t t, int32_t v)
    {
        tone.push_back(t);
        volume.push_back(v);
    }
    // Cuts or extends to n rows; new rows hold tone word 0 and volume 0.
    void resize(int n)
    {
        tone.resize(static_cast<size_t>(n));
        volume.resize(static_cast<size_t>(n));
    }
};

// Scans one line (up to its first NUL or `len` bytes) as "0x%X,0x%X", then as "%d,%d",
// with the C library's rules for blanks, signs, prefixes and overflow.
// Returns true and both values when either form gives two values.
bool channel_row_parse(const char *line, size_t len, int32_t *tone, int32_t *volume);

// Scans one "%X" field at *p (blanks, a sign, an optional 0x prefix, hexadecimal digits) up to `end`,
// as the C library does; on success stores the value, moves *p past the field and gives true.
bool channel_scan_hex(const char **p, const char *end, int32_t *out);
// The same for one "%d" field (blanks, a sign, decimal digits).
bool channel_scan_dec(const char **p, const char *end, int32_t *out);

// Reads lines of at most 127 characters (or `piece`) from an open file, as fgets with a buffer
// one byte longer does.
class channel_line_reader {
public:
    explicit channel_line_reader(FILE *f, size_t piece = 127) : file_(f), piece_(piece) {}
    // The next piece of at most `piece` characters (through its line end, if any);
    // false at the end of the file or on a read error.
    bool next(const char **line, size_t *len);

private:
    FILE *file_;
    size_t piece_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
};

// Opens a channel file for reading, noting it as an input of the run (see output_file.h); nullptr
// with the system error number in errno when it does not open or is a folder (which holds no rows).
FILE *channel_file_open(const std::string &name);

// Reads a channel file until its end, a line that does not parse, or the row cap.
// Prints "Failed to parse line %d for channel %d\n" (with `channel`) and
// "Maximum song length reached, truncating.\n" itself; the rows read so far are kept.
channel_rows channel_file_read(FILE *f, int channel, int row_cap);

// Reads several files row by row together; a null file is a blank channel (tone word 1, volume 0).
// Every channel gets the number of rows that all of them completed; 0 when every channel is blank.
std::vector<channel_rows> channel_files_read_lockstep(const std::vector<FILE *> &files, int row_cap);

// The backup name: file name, ".", backup word, ".old".
std::string channel_backup_name(const std::string &name, const std::string &word);

// Renames the file to its backup name, never replacing an existing file.
// Returns 0, or the system error number.
int channel_file_backup(const std::string &name, const std::string &word);

// Buffered text output to an open file for writers that format rows by hand: each row is put at
// room() (which has space for 128 bytes) and committed; the first failed write is remembered.
class channel_text_out {
public:
    explicit channel_text_out(FILE *f);
    // Where the next row goes: at least 128 free bytes.
    char *room() { return buf_.data() + used_; }
    // Takes the bytes up to `end` (from room()); writes the buffer out once it is nearly full.
    void commit(const char *end);
    // Writes what is left, flushes and closes the file. Returns 0, or the system error number
    // of the first failed write, flush or close.
    int close();

private:
    void write_out();
    FILE *file_;
    std::vector<char> buf_;
    size_t used_ = 0;
    int err_ = 0;
};

// Writes every row as "0x%08X,0x%02X\n" to an open file and closes it.
// Returns 0, or the system error number of a failed write, flush or close.
int channel_rows_write(FILE *f, const channel_rows &rows);

// Result of writing a channel file: which step failed, and the system error number.
struct channel_write_result {
    enum step { ok, open_failed, write_failed } failed = ok;
    int err = 0;
};

// Creates or empties the file and writes every row; with no rows the file is left empty.
channel_write_result channel_file_write(const std::string &name, const channel_rows &rows);
