// Generated PSG songs for the bank compressor's tests and benchmark: random rows, and a musical
// song (a melody, a bass line and drums over repeating bars with small variations), for the SN76489
// or the AY-3-8910, as the chip preparation tools write them.
#pragma once

#include "common/chan/psg_file.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tamblo_test {

// The noise column of a row: SN rate and white bits (trigger added where the register is written),
// or an AY period with the flag bits a channel file may carry.
inline int32_t psg_song_noise(std::mt19937 &rng, psg_chip chip)
{
    if (chip == psg_chip::sn)
        return static_cast<int32_t>(rng() % 8);
    return static_cast<int32_t>(rng() % 32) | (rng() % 4 == 0 ? NOISE_PERIODIC : 0);
}

// Random rows: each column changes now and then, tones from a pool of `tones` periods. An SN noise
// setting changes only on rows that trigger it, the first row included.
inline std::vector<psg_row> psg_song_random(std::mt19937 &rng, psg_chip chip, int rows, int tones)
{
    std::vector<int32_t> pool;
    for (int k = 0; k < tones; ++k)
        pool.push_back(static_cast<int32_t>(rng() % static_cast<unsigned>(psg_tone_max(chip) + 1)));
    std::vector<psg_row> song;
    psg_row row;
    for (int r = 0; r < rows; ++r) {
        const unsigned churn = rng() % 4;  // some stretches hold still, some change every row
        for (int c = 0; c < 3; ++c) {
            if (r == 0 || rng() % 4 < churn)
                row.tone[c] = pool[rng() % pool.size()] | (rng() % 8 == 0 ? NOISE_TRIGGER : 0);
            if (r == 0 || rng() % 4 < churn)
                row.volume[c] = static_cast<int32_t>(rng() % 16);
        }
        row.noise &= ~NOISE_TRIGGER;
        if (r == 0 || rng() % 6 < churn) {
            row.noise = psg_song_noise(rng, chip);
            if (chip == psg_chip::sn)
                row.noise |= NOISE_TRIGGER;
        }
        if (r == 0 || rng() % 4 < churn)
            row.noise_volume = static_cast<int32_t>(rng() % 16);
        song.push_back(row);
    }
    return song;
}

// A musical song of `bars` bars of 48 rows: an eight-bar melody of notes with decaying volumes, a
// two-bar bass loop and a drum on every beat, the melody varied a little every eight bars.
inline std::vector<psg_row> psg_song_musical(std::mt19937 &rng, psg_chip chip, int bars)
{
    // A scale of periods about a semitone apart, from a low note upward.
    std::vector<int32_t> scale;
    for (double p = chip == psg_chip::sn ? 1000 : 3000; p > 40; p /= 1.0595)
        scale.push_back(static_cast<int32_t>(p));
    const int rows_per_bar = 48;
    const int beat = 12;
    std::vector<int> melody(64), bass(8);
    for (int &n : melody)
        n = 24 + static_cast<int>(rng() % 14);
    for (int &n : bass)
        n = 2 + static_cast<int>(rng() % 8);

    std::vector<psg_row> song;
    const int32_t silent = chip == psg_chip::sn ? 15 : 0;
    for (int bar = 0; bar < bars; ++bar) {
        if (bar % 8 == 0 && bar > 0)
            melody[rng() % melody.size()] = 24 + static_cast<int>(rng() % 14);
        for (int r = 0; r < rows_per_bar; ++r) {
            psg_row row;
            const int step = (bar % 8) * 8 + r / 6;
            const int age = r % 6;
            row.tone[0] = scale[static_cast<size_t>(melody[static_cast<size_t>(step)])];
            row.tone[1] = scale[static_cast<size_t>(bass[static_cast<size_t>((bar % 2) * 4 + r / beat)])];
            row.tone[2] = scale[static_cast<size_t>(melody[static_cast<size_t>(step)] - 12)];
            const int loud = std::max(0, 13 - 2 * age), bass_loud = std::max(0, 12 - (r % beat));
            if (chip == psg_chip::sn) {
                row.volume[0] = 15 - loud;
                row.volume[1] = 15 - bass_loud;
                row.volume[2] = age < 3 ? 15 - loud / 2 : silent;
                row.noise = (r % beat == 0 ? NOISE_TRIGGER : 0) | (r % (2 * beat) < beat ? 4 : 5);
                row.noise_volume = r % beat < 4 ? 4 + 3 * (r % beat) : silent;
            } else {
                row.volume[0] = loud;
                row.volume[1] = bass_loud;
                row.volume[2] = age < 3 ? loud / 2 : silent;
                row.noise = r % (2 * beat) < beat ? 6 : 12;
                row.noise_volume = r % beat < 4 ? 6 : 14;
            }
            song.push_back(row);
        }
    }
    return song;
}

// The rows as a PSG file's text, in the writers' form.
inline std::string psg_song_text(const std::vector<psg_row> &rows)
{
    std::string text;
    char line[128];
    for (const psg_row &r : rows) {
        std::snprintf(line, sizeof line, "0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X,0x%05X,0x%X\n", r.tone[0], r.volume[0],
                      r.tone[1], r.volume[1], r.tone[2], r.volume[2], r.noise, r.noise_volume);
        text += line;
    }
    return text;
}

}  // namespace tamblo_test
