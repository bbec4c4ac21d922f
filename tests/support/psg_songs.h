// Generated PSG songs for the bank compressor's tests and benchmark: random rows, and a musical
// song (a melody, a bass line and drums over repeating bars with small variations), for the SN76489
// or the AY-3-8910, as the chip preparation tools write them.
#pragma once

#include "common/chan/psg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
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

// A musical song of `bars` bars of four beats: a melody of notes of one to four beats with an
// attack and decay and a vibrato on long notes, a bass line over a two-bar loop, chords played as
// arpeggios, and drums (kick, snare, hats) with a fill every eighth bar. The melody follows an
// A A' B A plan of eight-bar phrases, varied a little each time it comes back.
inline std::vector<psg_row> psg_song_musical(std::mt19937 &rng, psg_chip chip, int bars)
{
    // A scale of periods a semitone apart, from a low note upward.
    std::vector<int32_t> scale;
    for (double p = chip == psg_chip::sn ? 1000 : 3000; p > 40; p /= 1.0595)
        scale.push_back(static_cast<int32_t>(p));
    const int beat = 6 + static_cast<int>(rng() % 3);
    const int bar_rows = 4 * beat;
    const bool sn = chip == psg_chip::sn;
    // Volumes as loudness 0-15; the SN file holds attenuations.
    auto level = [&](int loud) { return sn ? 15 - std::clamp(loud, 0, 15) : std::clamp(loud, 0, 15); };

    struct note {
        int pitch;  // scale step, -1 for a rest
        int beats;
    };
    auto phrase = [&](int bars_long) {
        std::vector<note> notes;
        for (int left = 4 * bars_long; left > 0;) {
            const int beats = std::min(left, 1 + static_cast<int>(rng() % 4));
            notes.push_back({rng() % 7 == 0 ? -1 : 24 + static_cast<int>(rng() % 15), beats});
            left -= beats;
        }
        return notes;
    };
    std::vector<note> a = phrase(8), b = phrase(8);
    std::vector<int> bass(8), chords(8);
    for (int &n : bass)
        n = 4 + static_cast<int>(rng() % 10);
    for (int &n : chords)
        n = 20 + static_cast<int>(rng() % 8);

    std::vector<psg_row> song;
    std::vector<note> melody;
    for (int start = 0; start < bars; start += 8) {
        const int part = (start / 8) % 4;
        std::vector<note> p = part == 2 ? b : a;
        if (part == 1 || start >= 32)
            p[rng() % p.size()].pitch = 24 + static_cast<int>(rng() % 15);
        melody.insert(melody.end(), p.begin(), p.end());
    }

    size_t n = 0;
    int note_row = 0;
    int32_t noise = 0;
    for (int r = 0; r < bars * bar_rows; ++r) {
        const int bar = r / bar_rows, in_bar = r % bar_rows, in_beat = r % beat;
        if (n < melody.size() && note_row == melody[n].beats * beat) {
            ++n;
            note_row = 0;
        }
        psg_row row;
        const note &m = n < melody.size() ? melody[n] : note{-1, 1};
        const int age = note_row++;
        if (m.pitch >= 0) {
            int32_t period = scale[static_cast<size_t>(m.pitch)];
            if (m.beats > 1 && age >= beat)
                period += (age / 2) % 2 == 0 ? 1 : -1;
            row.tone[0] = period;
            row.volume[0] = level(age < 2 ? 13 + age : 14 - age / 3);
        } else {
            row.tone[0] = song.empty() ? scale[24] : song.back().tone[0];
            row.volume[0] = level(0);
        }
        const int root = bass[static_cast<size_t>((bar % 2) * 4 + in_bar / beat)];
        row.tone[1] = scale[static_cast<size_t>(root)];
        row.volume[1] = level(in_beat < beat - 1 ? 12 - in_beat : 0);
        const int chord = chords[static_cast<size_t>(bar % 8)];
        static const int arp[3] = {0, 4, 7};
        row.tone[2] = scale[static_cast<size_t>(chord + arp[r % 3])];
        row.volume[2] = level(8 - (in_bar % (2 * beat)) / 3);

        // Kick on beats 1 and 3, snare on 2 and 4, hats between; a roll of snares in a fill bar.
        const bool fill = bar % 8 == 7 && in_bar >= 2 * beat;
        const bool hit = in_beat == 0 || (fill && in_beat == beat / 2) || in_beat == beat / 2;
        const int beat_no = in_bar / beat;
        const int drum = in_beat == 0 ? (beat_no % 2 == 0 ? 0 : 1) : fill ? 1 : 2;
        if (sn) {
            static const int32_t control[3] = {6, 5, 4};  // periodic low, white mid, white high
            if (hit)
                noise = control[drum] | NOISE_TRIGGER;
            else
                noise &= ~NOISE_TRIGGER;
            row.noise = noise;
        } else {
            static const int32_t period[3] = {24, 12, 2};
            if (hit)
                noise = period[drum];
            row.noise = noise;
        }
        const int since = in_beat < beat / 2 ? in_beat : in_beat - beat / 2;
        const int drum_loud = std::max(0, (drum == 2 ? 9 : 14) - 3 * since);
        if (sn)
            row.noise_volume = level(drum_loud);
        else
            row.noise_volume = drum_loud > 0 ? (drum == 0 ? PSG_MIXER_NO_NOISE1 | PSG_MIXER_NO_NOISE3 : 6) : 14;
        song.push_back(row);
    }
    return song;
}

// A musical song of `bars` bars whose melody and bass bend on single rows, as a vibrato or a slide does, by
// a period or more up or down, each bend onto a period the song does not use yet, until its tone
// columns use `periods` distinct periods (when the bends can reach that many).
inline std::vector<psg_row> psg_song_many_periods(std::mt19937 &rng, psg_chip chip, int bars, int periods)
{
    std::vector<psg_row> song = psg_song_musical(rng, chip, bars);
    std::map<int32_t, int> uses;
    for (const psg_row &row : song)
        for (int32_t t : row.tone)
            ++uses[t & TONE_PERIOD_MASK];
    const auto count = [&] { return static_cast<int>(uses.size()); };
    for (int32_t bend = 1; count() < periods && bend < 64; ++bend) {
        for (size_t r = rng() % 8; r < song.size() && count() < periods; r += 1 + rng() % 8) {
            int32_t &tone = song[r].tone[r % 2];
            const int32_t from = tone & TONE_PERIOD_MASK, to = from + (rng() % 2 ? bend : -bend);
            if (to < 1 || to > psg_tone_max(chip) || uses.count(to) || uses[from] == 1)
                continue;
            --uses[from];
            ++uses[to];
            tone = (tone & ~TONE_PERIOD_MASK) | to;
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
