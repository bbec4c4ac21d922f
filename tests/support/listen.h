// What a listener notices, measured on rendered sound: WAV files the players write, songs rendered
// straight through the toolkit's SN76489 emulation, and a likeness of two renders window by window.
#pragma once

#include "players/sn_chip.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tamblo_test {

// Samples the players render for one tick.
inline constexpr int LISTEN_TICK_SAMPLES = 368;

// The 16-bit samples of a WAV file the players wrote (a 44-byte header, then the samples);
// empty when the file is missing or shorter than its header.
inline std::vector<int16_t> wav_samples(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return out;
}

// Renders SN76489 command bytes tick by tick through the toolkit's emulation, as the players do:
// the chip starts silenced, each tick's bytes are sent, then one tick of samples is rendered.
inline std::vector<int16_t> sn_render_ticks(const std::vector<std::string> &ticks)
{
    sn_chip chip;
    for (uint8_t b : {0x9F, 0xBF, 0xDF, 0xFF})
        sn_chip_write(chip, b);
    std::vector<int16_t> out(ticks.size() * LISTEN_TICK_SAMPLES);
    for (size_t t = 0; t < ticks.size(); ++t) {
        for (char b : ticks[t])
            sn_chip_write(chip, static_cast<uint8_t>(b));
        sn_chip_render(chip, out.data() + t * LISTEN_TICK_SAMPLES, LISTEN_TICK_SAMPLES);
    }
    return out;
}

// A TI sound list as the SN76489 hears it, one entry of command bytes per tick: each block's bytes
// at the tick it starts, then nothing for the rest of its duration; the list ends at a duration
// of 0 or a count of 0 (a link), the last block's bytes sounding for one tick.
inline std::vector<std::string> sound_list_ticks(const std::string &list, size_t from = 0)
{
    std::vector<std::string> ticks;
    size_t at = from;
    while (at < list.size()) {
        const int count = static_cast<uint8_t>(list[at]);
        if (count == 0 || at + 1 + count >= list.size())
            break;
        const std::string bytes = list.substr(at + 1, count);
        const int duration = static_cast<uint8_t>(list[at + 1 + count]);
        ticks.push_back(bytes);
        if (duration == 0)
            break;
        for (int d = 1; d < duration; ++d)
            ticks.emplace_back();
        at += 2 + count;
    }
    return ticks;
}

namespace listen_detail {

inline void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Amplitude in each of `bands` equal bands of a Hann-windowed stretch of samples.
inline std::vector<double> band_amplitudes(const std::vector<int16_t> &s, size_t from, size_t n, int bands)
{
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = from + i < s.size() ? s[from + i] : 0.0;
        a[i] = x * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n)));
    }
    fft(a);
    std::vector<double> out(bands, 0.0);
    const size_t per = n / 2 / bands;
    for (int b = 0; b < bands; ++b) {
        double e = 0;
        for (size_t k = 1 + b * per; k < 1 + (b + 1) * per && k < n / 2; ++k)
            e += std::norm(a[k]);
        out[b] = std::sqrt(e);
    }
    return out;
}

}  // namespace listen_detail

// Likeness of two renders in each window of `window` samples (a power of two): 1 for the same
// spectrum at the same level, falling towards 0 as the band amplitudes part (in shape or in
// level); two silent windows are alike. The longer render's extra windows compare with silence.
inline std::vector<double> spectral_likeness(const std::vector<int16_t> &a, const std::vector<int16_t> &b,
                                             size_t window = 1024, int bands = 32)
{
    std::vector<double> out;
    const size_t n = std::max(a.size(), b.size());
    for (size_t from = 0; from + window <= n + window / 2; from += window) {
        const std::vector<double> x = listen_detail::band_amplitudes(a, from, window, bands);
        const std::vector<double> y = listen_detail::band_amplitudes(b, from, window, bands);
        double diff = 0, nx = 0, ny = 0;
        for (int k = 0; k < bands; ++k) {
            diff += (x[k] - y[k]) * (x[k] - y[k]);
            nx += x[k] * x[k];
            ny += y[k] * y[k];
        }
        // Sound below a few steps of 16 bits in every sample counts as silence.
        const double quiet = 16.0 * static_cast<double>(window) * static_cast<double>(window);
        const double size = std::sqrt(nx) + std::sqrt(ny);
        out.push_back(nx + ny <= quiet ? 1.0 : 1.0 - std::sqrt(diff) / size);
    }
    return out;
}

// The median of the likeness windows (1 when there are none).
inline double median_likeness(std::vector<double> w)
{
    if (w.empty())
        return 1.0;
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
}

// How often a stretch of samples changes sign, per second at the players' rate: a square tone's
// frequency is half of it; a noise's shift rate about that rate.
inline double sign_changes_per_second(const std::vector<int16_t> &s, size_t from, size_t to)
{
    int changes = 0;
    int last = 0;
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i) {
        const int sign = s[i] > 0 ? 1 : s[i] < 0 ? -1 : 0;
        if (sign && last && sign != last)
            ++changes;
        if (sign)
            last = sign;
    }
    return to > from ? changes * static_cast<double>(SN_CHIP_RATE) / static_cast<double>(to - from) : 0.0;
}

}  // namespace tamblo_test
