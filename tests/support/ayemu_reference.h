// The AY emulation's first sample loop, kept as the plain reference that the library's loop
// must match sample for sample: every sample is cut into parts at each noise and envelope
// step, and every part runs all three tone counters. It renders from the same chip state as
// the library (set up and written through the library's own calls), so the two can be run
// side by side on copies of one chip.
#pragma once

#include "players/ayemu.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tamblo_ref {

// Moves the envelope one step along its shape.
inline void ayemu_ref_envelope_step(ayemu_ay_t *ay)
{
    ay->env_left = 2 * ay->env_period;
    if (ay->env_holding)
        return;
    int next = ay->env_level + ay->env_dir;
    if (next >= 0 && next <= 15) {
        ay->env_level = next;
        return;
    }
    bool cont = ay->env_shape & 8, alternate = ay->env_shape & 2, hold = ay->env_shape & 1;
    if (!cont) {
        ay->env_level = 0;
        ay->env_holding = true;
    } else if (hold) {
        bool rose = ay->env_dir > 0;
        ay->env_level = rose != alternate ? 15 : 0;
        ay->env_holding = true;
    } else if (alternate) {
        ay->env_dir = -ay->env_dir;
    } else {
        ay->env_level = ay->env_dir > 0 ? 0 : 15;
    }
}

// Runs one tone counter `steps` steps on; returns how many of them its output was high.
inline int ayemu_ref_tone_run(int &left, int &out, int period, int steps)
{
    int high = 0;
    while (steps >= left) {
        high += out * left;
        steps -= left;
        out ^= 1;
        left = period;
    }
    high += out * steps;
    left -= steps;
    return high;
}

// One output sample: the mean of the mixed channels over the clock steps it spans.
inline int ayemu_ref_sample(ayemu_ay_t *ay)
{
    const long long per_sample = 8LL * ay->rate;
    ay->step_frac += ay->clock;
    int steps = static_cast<int>(ay->step_frac / per_sample);
    ay->step_frac %= per_sample;
    if (steps == 0)
        return 0;

    long long sum = 0;
    for (int left = steps; left > 0;) {
        int seg = std::min({left, ay->noise_left, ay->env_left});
        for (int c = 0; c < 3; ++c) {
            int v = ay->volume[c];
            int amp = ay->level[v & 0x10 ? ay->env_level : v & 0x0F];
            bool noise_on = (ay->noise_reg & 1) || (ay->mixer >> (3 + c) & 1);
            int high = ayemu_ref_tone_run(ay->tone_left[c], ay->tone_out[c], ay->tone_period[c], seg);
            if (ay->mixer >> c & 1)
                high = seg;
            if (noise_on)
                sum += static_cast<long long>(amp) * high;
        }
        left -= seg;
        ay->noise_left -= seg;
        ay->env_left -= seg;
        if (ay->noise_left == 0) {
            uint32_t r = ay->noise_reg;
            uint32_t bit = (r ^ (r >> 3)) & 1;
            ay->noise_reg = (r >> 1) | (bit << 16);
            ay->noise_left = 2 * ay->noise_period;
        }
        if (ay->env_left == 0)
            ayemu_ref_envelope_step(ay);
    }
    return static_cast<int>(sum / steps);
}

// Fills `bytes` bytes of `buf` as ayemu_gen_sound does, with the reference loop.
inline void *ayemu_ref_gen_sound(ayemu_ay_t *ay, void *buf, size_t bytes)
{
    auto *out = static_cast<uint8_t *>(buf);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        int s = ayemu_ref_sample(ay);
        out[i] = static_cast<uint8_t>(s & 0xFF);
        out[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    if (bytes & 1)
        out[bytes - 1] = 0;
    return out + bytes;
}

}  // namespace tamblo_ref
