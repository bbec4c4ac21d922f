/*
 * Turns the text rows of channel files into tone and volume values and back. On the way in, a line
 * reader hands out bounded pieces of its buffer, and each piece goes through a fast decoder for
 * the fixed written form, then through general scanners that follow scanf. The rows are collected
 * from one file until it ends, or from several files in step. On the way out, rows are formatted
 * by hand straight into a text buffer, which keeps its first error until it is closed. A line
 * pointer from the reader holds only until the next call, since a refill moves the buffer.
 */
#include "channel_file.h"

#include "output_file.h"

#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <algorithm>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Digit values of every byte: 0-15 for hexadecimal digits, -1 for anything else.
struct hex_table {
    // Explicitly signed: plain char may be unsigned, and the -1 marks would then read as 255.
    signed char value[256];
    constexpr hex_table() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<signed char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = static_cast<signed char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = static_cast<signed char>(c - 'A' + 10);
    }
};
constexpr hex_table hex_digits;

int hex_digit(char c)
{
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return hex_digits.value[static_cast<unsigned char>(c)];
}

// A cursor over one line piece.
struct cursor {
    const char *p;
    const char *end;
    bool at_end() const { return p == end; }
    char peek() const { return p < end ? *p : '\0'; }
};

// Matches one literal character of the pattern.
bool scan_literal(cursor &c, char ch)
{
    if (c.at_end() || *c.p != ch)
        return false;
    ++c.p;
    return true;
}

// What every numeric conversion starts with: blanks, then an optional sign. Gives true for "-".
bool skip_blanks_and_sign(const char **p, const char *end)
{
    while (*p < end && is_blank(**p))
        ++*p;
    // The sign is stepped over in both cases; only the result tells '-' from '+'.
    if (*p < end && (**p == '+' || **p == '-'))
        return *(*p)++ == '-';
    return false;
}

// "%X": blanks, a sign, an optional 0x prefix, hexadecimal digits; converted as an unsigned long
// (saturating at its largest value) and stored in 32 bits.
bool scan_hex(cursor &c, int32_t *out)
{
    const char *p = c.p, *end = c.end;
    bool negative = skip_blanks_and_sign(&p, end);
    bool any = false;
    // A leading 0 adds nothing to the value, so it is only noted as a digit and skipped, with the
    // x if one follows.
    if (p < end && *p == '0') {
        // A lone "0x" still reads as the number 0.
        any = true;
        ++p;
        if (p < end && (*p == 'x' || *p == 'X'))
            ++p;
    }
    unsigned long long value = 0;
    bool overflow = false;
    for (int d; p < end && (d = hex_digit(*p)) >= 0; ++p) {
        any = true;
        // Tested before the shift, which would push the top four bits out. Leading zeros never
        // trigger it; a seventeenth significant digit does.
        overflow |= value > (ULLONG_MAX >> 4);
        value = (value << 4) | static_cast<unsigned>(d);
    }
    // Moves even when no digit was found. Callers work on a copy of the cursor and drop it on
    // failure.
    c.p = p;
    if (!any)
        return false;
    // Overflow wins over the sign, so a number too long is stored as -1 whether or not it had a
    // minus. Without overflow "-1" wraps to all ones and is also stored as -1.
    if (overflow)
        value = ULLONG_MAX;
    else if (negative)
        value = 0 - value;
    *out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// "%d": blanks, a sign, decimal digits; converted as a long (saturating) and stored in 32 bits.
bool scan_dec(cursor &c, int32_t *out)
{
    const char *p = c.p, *end = c.end;
    bool negative = skip_blanks_and_sign(&p, end);
    unsigned long long magnitude = 0;
    bool any = false, overflow = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        any = true;
        unsigned d = static_cast<unsigned>(*p - '0');
        // Lets the magnitude reach LLONG_MAX + 1, the size of LLONG_MIN, without the
        // multiplication wrapping. After an overflow the loop still runs on, so that the cursor
        // ends up past all the digits.
        if (magnitude > (static_cast<unsigned long long>(LLONG_MAX) + 1 - d) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + d;
    }
    c.p = p;
    if (!any)
        return false;
    // Saturation happens in 64 bits and only then are the low 32 kept: 4294967297 is stored as 1,
    // a saturated positive number as -1 and a saturated negative one as 0.
    const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX);
    long long value;
    if (negative)
        value = overflow || magnitude > limit ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        value = overflow || magnitude > limit ? LLONG_MAX : static_cast<long long>(magnitude);
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
    return true;
}

// Takes the cursor by value, so a failed try leaves the caller's at the start of the line for the
// decimal form. The literal x must be lower case, yet scan_hex then accepts blanks, a sign or a
// second prefix after it.
bool parse_hex_form(cursor c, int32_t *tone, int32_t *volume)
{
    return scan_literal(c, '0') && scan_literal(c, 'x') && scan_hex(c, tone) && scan_literal(c, ',') &&
           scan_literal(c, '0') && scan_literal(c, 'x') && scan_hex(c, volume);
}

bool parse_dec_form(cursor c, int32_t *tone, int32_t *volume)
{
    return scan_dec(c, tone) && scan_literal(c, ',') && scan_dec(c, volume);
}

// Size of the read buffer, and the fill at which written text goes out.
constexpr size_t chunk = 1 << 16;

}  // namespace

bool channel_scan_hex(const char **p, const char *end, int32_t *out)
{
    cursor c{*p, end};
    if (!scan_hex(c, out))
        return false;
    *p = c.p;
    return true;
}

bool channel_scan_dec(const char **p, const char *end, int32_t *out)
{
    cursor c{*p, end};
    if (!scan_dec(c, out))
        return false;
    *p = c.p;
    return true;
}

// The form every tool writes, "0x%08X,0x%02X" followed by anything but a further digit,
// decoded without the general scan. Gives false for any other line.
static bool parse_written_form(const char *p, size_t len, int32_t *tone, int32_t *volume)
{
    // The form takes 15 bytes; the sixteenth must exist so that it can be checked below. A last
    // row without a line end therefore goes to the general scan.
    if (len < 16 || p[0] != '0' || p[1] != 'x' || p[10] != ',' || p[11] != '0' || p[12] != 'x')
        return false;
    uint32_t t = 0;
    int bad = 0;
    for (int i = 2; i < 10; ++i) {
        int d = hex_digit(p[i]);
        // A -1 from any digit makes the OR negative for good, so one test after the loop covers
        // all eight digits.
        bad |= d;
        t = (t << 4) | static_cast<uint32_t>(d & 0xF);
    }
    int d1 = hex_digit(p[13]), d2 = hex_digit(p[14]);
    // A further digit at position 15 means a wider volume, as in 0x100, which this decoder would
    // cut to 0x10.
    if (bad < 0 || d1 < 0 || d2 < 0 || hex_digit(p[15]) >= 0)
        return false;
    *tone = static_cast<int32_t>(t);
    *volume = d1 * 16 + d2;
    return true;
}

bool channel_row_parse(const char *line, size_t len, int32_t *tone, int32_t *volume)
{
    if (parse_written_form(line, len, tone, volume))
        return true;
    // A NUL byte matches no part of either form, so scanning stops there as at the end of the string.
    cursor c{line, line + len};
    // Locals, because a form can store its tone and then fail; the caller's values change only on
    // success.
    int32_t t, v;
    if (!parse_hex_form(c, &t, &v) && !parse_dec_form(c, &t, &v))
        return false;
    *tone = t;
    *volume = v;
    return true;
}

bool channel_line_reader::next(const char **line, size_t *len)
{
    // Refills once less than a full piece is left, moving the remainder to the front so that a
    // piece is never split across two reads. This needs piece_ to be no larger than chunk.
    if (end_ - pos_ < piece_ && !eof_) {
        if (buf_.empty())
            buf_.resize(chunk);
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        while (end_ < piece_ && !eof_) {
            size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
            end_ += got;
            // A read of nothing ends the input for good, be it the end of the file or an error;
            // bytes already buffered are still handed out.
            if (got == 0)
                eof_ = true;
        }
    }
    if (pos_ == end_)
        return false;
    size_t avail = end_ - pos_;
    size_t take = avail < piece_ ? avail : piece_;
    // The search stays within one piece, so a line of 200 characters and its line end comes out as
    // 127 bytes, then 74.
    const void *nl = std::memchr(buf_.data() + pos_, '\n', take);
    if (nl)
        take = static_cast<size_t>(static_cast<const char *>(nl) - (buf_.data() + pos_)) + 1;
    *line = buf_.data() + pos_;
    *len = take;
    pos_ += take;
    return true;
}

FILE *channel_file_open(const std::string &name)
{
    FILE *f = std::fopen(name.c_str(), "rb");
    // On some systems fopen opens a folder for reading and only the reads fail. errno is set after
    // fclose, which may change it.
    if (f && platform_file_is_folder(f)) {
        std::fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    if (f)
        output_file_note_input(name);
    return f;
}

channel_rows channel_file_read(FILE *f, int channel, int row_cap)
{
    channel_rows rows;
    // Room for the rows the file can hold (four bytes at least per row), so tables grow once.
    if (long long size = platform_file_size(f); size > 0) {
        // The shortest row is "0,0" and a line end; the extra one covers a last row without a line
        // end. A 400-byte file reserves 101 rows.
        long long room = std::min<long long>(row_cap, size / 4 + 1);
        rows.tone.reserve(static_cast<size_t>(room));
        rows.volume.reserve(static_cast<size_t>(room));
    }
    channel_line_reader reader(f);
    const char *line;
    size_t len;
    while (rows.count() < row_cap && reader.next(&line, &len)) {
        int32_t tone, volume;
        if (!channel_row_parse(line, len, &tone, &volume)) {
            std::printf("Failed to parse line %d for channel %d\n", rows.count() + 1, channel);
            break;
        }
        rows.push(tone, volume);
        if (rows.count() >= row_cap)
            std::printf("Maximum song length reached, truncating.\n");
    }
    return rows;
}

std::vector<channel_rows> channel_files_read_lockstep(const std::vector<FILE *> &files, int row_cap)
{
    std::vector<channel_rows> rows(files.size());
    std::vector<channel_line_reader> readers;
    bool any_file = false;
    for (FILE *f : files) {
        readers.emplace_back(f);
        any_file = any_file || f;
    }
    // Blank channels never end, so without this the loop would fill them up to the row cap.
    if (!any_file)
        return rows;

    int count = 0;
    bool complete = true;
    while (complete && count < row_cap) {
        // Rows are pushed channel by channel, so the earlier channels may be one ahead when a
        // later one ends. With files of 5, 5 and 3 rows, the first two hold 4 when the third runs
        // out, and all are cut to 3.
        for (size_t ch = 0; ch < files.size(); ++ch) {
            int32_t tone = 1, volume = 0;
            if (files[ch]) {
                const char *line;
                size_t len;
                if (!readers[ch].next(&line, &len)) {
                    complete = false;
                    break;
                }
                if (!channel_row_parse(line, len, &tone, &volume)) {
                    std::printf("Failed to parse line %d for channel %d\n", count + 1, static_cast<int>(ch));
                    complete = false;
                    break;
                }
            }
            rows[ch].push(tone, volume);
        }
        if (!complete)
            break;
        ++count;
        if (count >= row_cap)
            std::printf("Maximum song length reached, truncating.\n");
    }
    // Values stored for a row that a later channel did not complete are dropped.
    for (auto &r : rows)
        r.resize(count);
    return rows;
}

std::string channel_backup_name(const std::string &name, const std::string &word)
{
    return name + "." + word + ".old";
}

int channel_file_backup(const std::string &name, const std::string &word)
{
    return platform_rename_noreplace(name.c_str(), channel_backup_name(name, word).c_str());
}

namespace {

constexpr char hex_upper[] = "0123456789ABCDEF";

// Two upper-case hexadecimal digits for every byte value.
struct hex_pairs {
    char text[256][2];
    constexpr hex_pairs() : text()
    {
        for (int b = 0; b < 256; ++b) {
            text[b][0] = hex_upper[b >> 4];
            text[b][1] = hex_upper[b & 0xF];
        }
    }
};
constexpr hex_pairs byte_hex;

char *put_byte(char *p, uint32_t b)
{
    // The mask lets callers pass a shifted word without clearing its upper bits.
    p[0] = byte_hex.text[b & 0xFF][0];
    p[1] = byte_hex.text[b & 0xFF][1];
    return p + 2;
}

// "0x%08X,0x%02X\n" by hand: the row form is fixed and this runs once per row.
char *format_row(char *p, uint32_t tone, uint32_t volume)
{
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 24; shift >= 0; shift -= 8)
        p = put_byte(p, tone >> shift);
    *p++ = ',';
    *p++ = '0';
    *p++ = 'x';
    // %02X sets a minimum width, so larger values take as many digits as they need: 0x1A3 takes
    // three, a negative volume eight. Stopping at 8 also avoids a shift by 32, which is undefined.
    if (volume > 0xFF) {
        int digits = 3;
        while (digits < 8 && (volume >> (4 * digits)) != 0)
            ++digits;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *p++ = hex_upper[(volume >> shift) & 0xF];
    } else {
        p = put_byte(p, volume);
    }
    *p++ = '\n';
    return p;
}

}  // namespace

channel_text_out::channel_text_out(FILE *f) : file_(f), buf_(chunk + 128) {}

void channel_text_out::write_out()
{
    // A short write need not set errno, hence EIO as the fallback. After an error nothing more is
    // written, but used_ still goes back to 0, so room() keeps its space.
    if (!err_ && used_ && std::fwrite(buf_.data(), 1, used_, file_) != used_)
        err_ = errno ? errno : EIO;
    used_ = 0;
}

void channel_text_out::commit(const char *end)
{
    used_ = static_cast<size_t>(end - buf_.data());
    if (used_ >= chunk)
        write_out();
}

int channel_text_out::close()
{
    write_out();
    if (!err_ && std::fflush(file_) != 0)
        err_ = errno ? errno : EIO;
    // Runs even after an earlier error, so the file is released in every case, but it does not
    // replace the error already kept.
    if (std::fclose(file_) != 0 && !err_)
        err_ = errno ? errno : EIO;
    return err_;
}

int channel_rows_write(FILE *f, const channel_rows &rows)
{
    channel_text_out out(f);
    for (int i = 0; i < rows.count(); ++i)
        out.commit(format_row(out.room(), static_cast<uint32_t>(rows.tone[static_cast<size_t>(i)]),
                              static_cast<uint32_t>(rows.volume[static_cast<size_t>(i)])));
    return out.close();
}

channel_write_result channel_file_write(const std::string &name, const channel_rows &rows)
{
    channel_write_result r;
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) {
        r.failed = channel_write_result::open_failed;
        r.err = errno;
        return r;
    }
    // Cleared so that a value left by an earlier call is not reported as the cause of a failed
    // write.
    errno = 0;
    r.err = channel_rows_write(f, rows);
    if (r.err)
        r.failed = channel_write_result::write_failed;
    return r;
}
