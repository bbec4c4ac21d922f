// VGM and gzip files built in the tests, and the output chipsniff prints around its findings.
#pragma once

#include "cli.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace tamblo_test {

// Little-endian 32-bit value as four bytes.
inline std::string le32(std::uint32_t v)
{
    return byte_string({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}

// A VGM file: a header with the tag, end-of-file offset, version, a 60 Hz rate and the data offset
// filled in, the fields given by offset, then the commands and what follows them (a GD3 tag, say).
struct vgm_fixture {
    std::uint32_t version = 0x150;
    std::map<unsigned, std::uint32_t> fields;  // 32-bit header fields; they override the filled-in ones
    std::map<unsigned, std::uint8_t> bytes;    // single-byte header fields
    std::string commands;
    std::string tail;
    std::size_t header_size = 0x40;

    std::string file() const
    {
        std::string f(header_size, '\0');
        auto put = [&f](unsigned at, std::uint32_t v) {
            if (f.size() < at + 4)
                f.resize(at + 4, '\0');
            f.replace(at, 4, le32(v));
        };
        f.replace(0, 4, "Vgm ");
        put(0x04, static_cast<std::uint32_t>(header_size + commands.size() + tail.size() - 4));
        put(0x08, version);
        if (version >= 0x101)
            put(0x24, 60);
        if (version >= 0x150)
            put(0x34, static_cast<std::uint32_t>(header_size - 0x34));
        for (const auto &[at, v] : fields)
            put(at, v);
        for (const auto &[at, v] : bytes)
            f[at] = static_cast<char>(v);
        return f + commands + tail;
    }
};

// SN76489 writes: a tone period (latch and data byte) and an attenuation, for channel 0..3.
inline std::string sn_tone(int channel, int period, int command = 0x50)
{
    return byte_string({command, 0x80 | channel << 5 | (period & 0x0F), command, (period >> 4) & 0x3F});
}
inline std::string sn_volume(int channel, int attenuation, int command = 0x50)
{
    return byte_string({command, 0x90 | channel << 5 | attenuation});
}

// A tune of `ticks` frames on the SN: three tones, a noise hit every eighth frame, one wait per frame.
inline std::string sn_tune(int ticks, const std::string &wait, int command = 0x50)
{
    std::string s;
    for (int t = 0; t < ticks; t++) {
        s += sn_tone(t % 3, 0x0FE + 37 * (t % 11), command) + sn_volume(t % 3, t % 16, command);
        if (t % 8 == 0)
            s += byte_string({command, 0xE5}) + sn_volume(3, 2, command);
        s += wait;
    }
    return s;
}

// An AY-3-8910 register write; bit 7 of the register picks the second chip.
inline std::string ay_write(int reg, int value)
{
    return byte_string({0xA0, reg, value});
}

// A GD3 tag: the tag, version 1.00, length, then eleven zero-terminated UTF-16 texts.
inline std::string gd3(const std::vector<std::string> &texts)
{
    std::string body;
    for (int i = 0; i < 11; i++) {
        std::string t = i < static_cast<int>(texts.size()) ? texts[i] : "";
        for (char c : t)
            body += std::string(1, c) + '\0';
        body += std::string(2, '\0');
    }
    return "Gd3 " + le32(0x100) + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// What chipsniff prints before the header report for a file of `size` bytes named `name`.
inline std::string sniff_reading(const std::string &name, std::size_t size)
{
    return "CHIPSNIFF - v20201001\n\n\rReading " + name + " - " + std::to_string(size) + " bytes\n";
}

// The version and rate lines.
inline std::string sniff_version_rate(std::uint32_t version, int rate, int samples)
{
    char s[128];
    std::snprintf(s, sizeof s, "\nReading version 0x%X\nRefresh rate %d Hz (%d samples per tick)\n", version, rate, samples);
    return s;
}

// The SN lines at the usual clock with a shift register of `width` bits.
inline std::string sniff_sn_lines(int width = 16)
{
    return "\n* Detected PSG with clock of 3579545Hz\n  Shift register size: " + std::to_string(width) + "\n";
}

// Flags of a gzip member header.
constexpr int FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;

// Raw DEFLATE data of `data`, as zlib writes it at its best compression.
inline std::string raw_deflate(const std::string &data)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The gzip CRC-32 of `data`.
inline std::uint32_t crc_of(const std::string &data)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

// One gzip member holding `data`, with the optional header fields its flags announce.
inline std::string gzip_member(const std::string &data, int flags = 0)
{
    std::string g = byte_string({0x1F, 0x8B, 8, flags, 0x12, 0x34, 0x56, 0x78, 2, 3});
    if (flags & FEXTRA)
        g += byte_string({5, 0}) + "extra";
    if (flags & FNAME)
        g += std::string("song.vgm") + '\0';
    if (flags & FCOMMENT)
        g += std::string("a comment") + '\0';
    if (flags & FHCRC)
        g += byte_string({0xAB, 0xCD});
    return g + raw_deflate(data) + le32(crc_of(data)) + le32(static_cast<std::uint32_t>(data.size()));
}

// A copy of `seed` with a few bytes changed, cut, grown or with a header field set to an extreme.
inline std::string mutate(const std::string &seed, std::mt19937 &gen)
{
    std::string s = seed;
    auto pick = [&gen](std::size_t n) { return n ? static_cast<std::size_t>(gen() % n) : 0; };
    switch (gen() % 5) {
    case 0:
        for (int i = 1 + static_cast<int>(gen() % 8); i > 0 && !s.empty(); i--)
            s[pick(s.size())] = static_cast<char>(gen());
        break;
    case 1:
        s.resize(pick(s.size() + 1));
        break;
    case 2:
        s.insert(pick(s.size() + 1), std::string(1 + pick(16), static_cast<char>(gen())));
        break;
    case 3: {
        static const std::uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC};
        std::size_t at = pick(std::min<std::size_t>(s.size(), 0xC0) / 4) * 4;
        if (at + 4 <= s.size())
            s.replace(at, 4, le32(extremes[pick(std::size(extremes))]));
        break;
    }
    default:
        s = std::string(pick(300), '\0');
        for (auto &c : s)
            c = static_cast<char>(gen());
        if (gen() % 2 && s.size() >= 4)
            s.replace(0, 4, gen() % 2 ? "Vgm " : byte_string({0x1F, 0x8B, 8, int(gen() & 0xFF)}));
        break;
    }
    return s;
}

inline const std::string sniff_done = "\n** DONE **\n";

}  // namespace tamblo_test
