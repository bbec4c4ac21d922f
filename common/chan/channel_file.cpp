#include "channel_file.h"

#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over one line; the end is the first NUL or the piece's length.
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

// "%X": blanks, a sign, an optional 0x prefix, hexadecimal digits; converted as an unsigned long
// (saturating at its largest value) and stored in 32 bits.
bool scan_hex(cursor &c, int32_t *out)
{
    while (!c.at_end() && is_blank(*c.p))
        ++c.p;
    bool negative = false;
    if (c.peek() == '+' || c.peek() == '-') {
        negative = *c.p == '-';
        ++c.p;
    }
    bool any = false;
    if (c.peek() == '0') {
        // A lone "0x" still reads as the number 0.
        any = true;
        ++c.p;
        if (c.peek() == 'x' || c.peek() == 'X')
            ++c.p;
    }
    unsigned long long value = 0;
    bool overflow = false;
    for (int d; !c.at_end() && (d = hex_digit(*c.p)) >= 0; ++c.p) {
        any = true;
        if (value > (ULLONG_MAX >> 4))
            overflow = true;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    if (!any)
        return false;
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
    while (!c.at_end() && is_blank(*c.p))
        ++c.p;
    bool negative = false;
    if (c.peek() == '+' || c.peek() == '-') {
        negative = *c.p == '-';
        ++c.p;
    }
    unsigned long long magnitude = 0;
    bool any = false, overflow = false;
    for (; !c.at_end() && *c.p >= '0' && *c.p <= '9'; ++c.p) {
        any = true;
        unsigned d = static_cast<unsigned>(*c.p - '0');
        if (magnitude > (static_cast<unsigned long long>(LLONG_MAX) + 1 - d) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + d;
    }
    if (!any)
        return false;
    long long value;
    if (negative)
        value = overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MIN
                                                                                   : -static_cast<long long>(magnitude);
    else
        value = overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                                                   : static_cast<long long>(magnitude);
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
    return true;
}

bool parse_hex_form(cursor c, int32_t *tone, int32_t *volume)
{
    return scan_literal(c, '0') && scan_literal(c, 'x') && scan_hex(c, tone) && scan_literal(c, ',') &&
           scan_literal(c, '0') && scan_literal(c, 'x') && scan_hex(c, volume);
}

bool parse_dec_form(cursor c, int32_t *tone, int32_t *volume)
{
    return scan_dec(c, tone) && scan_literal(c, ',') && scan_dec(c, volume);
}

constexpr size_t line_piece = 127;
constexpr size_t chunk = 1 << 16;

}  // namespace

bool channel_row_parse(const char *line, size_t len, int32_t *tone, int32_t *volume)
{
    const void *nul = std::memchr(line, '\0', len);
    cursor c{line, nul ? static_cast<const char *>(nul) : line + len};
    int32_t t, v;
    if (!parse_hex_form(c, &t, &v) && !parse_dec_form(c, &t, &v))
        return false;
    *tone = t;
    *volume = v;
    return true;
}

bool channel_line_reader::next(const char **line, size_t *len)
{
    if (end_ - pos_ < line_piece && !eof_) {
        if (buf_.empty())
            buf_.resize(chunk);
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        while (end_ < line_piece && !eof_) {
            size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
            end_ += got;
            if (got == 0)
                eof_ = true;
        }
    }
    if (pos_ == end_)
        return false;
    size_t avail = end_ - pos_;
    size_t take = avail < line_piece ? avail : line_piece;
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
    if (f && platform_file_is_folder(f)) {
        std::fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    return f;
}

channel_rows channel_file_read(FILE *f, int channel, int row_cap)
{
    channel_rows rows;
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
    if (!any_file)
        return rows;

    int count = 0;
    bool complete = true;
    while (complete && count < row_cap) {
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

const char hex_upper[] = "0123456789ABCDEF";

// "0x%08X,0x%02X\n" by hand: the row form is fixed and this runs once per row.
char *format_row(char *p, uint32_t tone, uint32_t volume)
{
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = hex_upper[(tone >> shift) & 0xF];
    *p++ = ',';
    *p++ = '0';
    *p++ = 'x';
    int digits = 2;
    while (digits < 8 && (volume >> (4 * digits)) != 0)
        ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *p++ = hex_upper[(volume >> shift) & 0xF];
    *p++ = '\n';
    return p;
}

}  // namespace

int channel_rows_write(FILE *f, const channel_rows &rows)
{
    int err = 0;
    std::vector<char> buf(chunk + 64);
    char *p = buf.data();
    for (int i = 0; i < rows.count(); ++i) {
        p = format_row(p, static_cast<uint32_t>(rows.tone[static_cast<size_t>(i)]),
                       static_cast<uint32_t>(rows.volume[static_cast<size_t>(i)]));
        if (p - buf.data() >= static_cast<ptrdiff_t>(chunk)) {
            size_t n = static_cast<size_t>(p - buf.data());
            if (!err && std::fwrite(buf.data(), 1, n, f) != n)
                err = errno ? errno : EIO;
            p = buf.data();
        }
    }
    size_t n = static_cast<size_t>(p - buf.data());
    if (!err && n && std::fwrite(buf.data(), 1, n, f) != n)
        err = errno ? errno : EIO;
    if (!err && std::fflush(f) != 0)
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err)
        err = errno ? errno : EIO;
    return err;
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
    errno = 0;
    r.err = channel_rows_write(f, rows);
    if (r.err)
        r.failed = channel_write_result::write_failed;
    return r;
}
