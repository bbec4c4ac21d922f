#include "ayemu.h"

#include <algorithm>
#include <cmath>

// Volume table of the AY: level[v] = 2^((v - 15) / 2) for v = 1..15, level[0] = 0.
// The chip's output halves in amplitude every two volume steps (about 3 dB a step); each
// level is scaled so that three channels at full volume just fit a signed 16-bit sample.
static void build_levels(ayemu_ay_t *ay)
{
    ay->level[0] = 0;
    for (int v = 1; v < 16; ++v)
        ay->level[v] = static_cast<int>(std::lround(32767.0 / 3.0 * std::pow(2.0, (v - 15) / 2.0)));
}

void ayemu_init(ayemu_ay_t *ay)
{
    *ay = ayemu_ay_t{};
    build_levels(ay);
    ayemu_reset(ay);
}

bool ayemu_set_chip_type(ayemu_ay_t *ay, ayemu_chip_t type, const int *custom_table)
{
    if (type != AYEMU_AY || custom_table)
        return false;
    build_levels(ay);
    return true;
}

bool ayemu_set_stereo(ayemu_ay_t *, ayemu_stereo_t stereo, const int *custom_eq)
{
    return stereo == AYEMU_MONO && !custom_eq;
}

bool ayemu_set_sound_format(ayemu_ay_t *ay, int rate, int channels, int bits)
{
    if (rate < 8000 || rate > 192000 || channels != 1 || bits != 16)
        return false;
    ay->rate = rate;
    ay->step_frac = 0;
    return true;
}

// Starts the envelope of the current shape from its first step.
static void envelope_restart(ayemu_ay_t *ay)
{
    bool attack = ay->env_shape & 4;
    ay->env_level = attack ? 0 : 15;
    ay->env_dir = attack ? 1 : -1;
    ay->env_holding = false;
    ay->env_left = 2 * ay->env_period;
}

// Moves the envelope one step along its shape.
static void envelope_step(ayemu_ay_t *ay)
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

void ayemu_reset(ayemu_ay_t *ay)
{
    for (int c = 0; c < 3; ++c) {
        ay->tone_period[c] = 1;
        ay->volume[c] = 0;
        ay->tone_left[c] = 1;
        ay->tone_out[c] = 0;
    }
    ay->noise_period = 1;
    ay->mixer = 0;
    ay->env_period = 1;
    ay->env_shape = 0;
    ay->noise_reg = 1;
    ay->noise_left = 2;
    ay->step_frac = 0;
    envelope_restart(ay);
}

void ayemu_set_regs(ayemu_ay_t *ay, const ayemu_ay_reg_frame_t regs)
{
    for (int c = 0; c < 3; ++c) {
        int period = ((regs[2 * c + 1] & 0x0F) << 8) | regs[2 * c];
        ay->tone_period[c] = period ? period : 1;

        // A shorter period takes effect at once, as the chip's counter meets it sooner.
        ay->tone_left[c] = std::min(ay->tone_left[c], ay->tone_period[c]);
        ay->volume[c] = regs[8 + c] & 0x1F;
    }
    int noise = regs[6] & 0x1F;
    ay->noise_period = noise ? noise : 1;
    ay->noise_left = std::min(ay->noise_left, 2 * ay->noise_period);
    ay->mixer = regs[7];
    int env = regs[11] | (regs[12] << 8);
    ay->env_period = env ? env : 1;
    ay->env_left = std::min(ay->env_left, 2 * ay->env_period);
    if (regs[13] != 0xFF) {
        ay->env_shape = regs[13] & 0x0F;
        envelope_restart(ay);
    }
}

// Runs one tone counter `steps` steps on; returns how many of them its output was high.
static int tone_run(int &left, int &out, int period, int steps)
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
static int sample(ayemu_ay_t *ay)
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
            int high = tone_run(ay->tone_left[c], ay->tone_out[c], ay->tone_period[c], seg);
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
            envelope_step(ay);
    }
    return static_cast<int>(sum / steps);
}

void *ayemu_gen_sound(ayemu_ay_t *ay, void *buf, size_t bytes)
{
    auto *out = static_cast<uint8_t *>(buf);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        int s = sample(ay);
        out[i] = static_cast<uint8_t>(s & 0xFF);
        out[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    if (bytes & 1)
        out[bytes - 1] = 0;
    return out + bytes;
}
