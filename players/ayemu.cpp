#include "ayemu.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// Runs one tone counter `steps` steps on in whole periods at once, for a channel no sample
// hears: the same counter and output as `steps` single steps.
void tone_skip(int &left, int &out, int period, long long steps)
{
    if (steps < left) {
        left -= static_cast<int>(steps);
        return;
    }
    long long after = steps - left;  // steps past the first flip
    out ^= static_cast<int>((1 + after / period) & 1);
    left = period - static_cast<int>(after % period);
}

// The 17-bit noise register after one shift.
uint32_t noise_next(uint32_t r)
{
    return (r >> 1) | (((r ^ (r >> 3)) & 1) << 16);
}

// The 17-bit noise register after k shifts (0 to 14) at once: the bits shifted in are bit i
// XOR bit i + 3 of the register as it was, as long as bit i + 3 is not itself one shifted in.
uint32_t noise_after(uint32_t r, int k)
{
    const uint32_t fed = (r ^ (r >> 3)) & ((uint32_t{1} << k) - 1);
    return (r >> k) | (fed << (17 - k));
}

// Runs the noise generator `steps` steps on, for noise no sample hears.
void noise_skip(ayemu_ay_t *ay, long long steps)
{
    if (steps < ay->noise_left) {
        ay->noise_left -= static_cast<int>(steps);
        return;
    }
    const int reload = 2 * ay->noise_period;
    long long after = steps - ay->noise_left;
    for (long long shifts = 1 + after / reload; shifts > 0; shifts -= 14)
        ay->noise_reg = noise_after(ay->noise_reg, static_cast<int>(std::min(shifts, 14LL)));
    ay->noise_left = reload - static_cast<int>(after % reload);
}

// Runs the envelope `steps` steps on, for an envelope no sample hears. Once the shape has
// come to rest, the steps left change nothing but the counter; a shape that repeats without
// holding comes back to where it was every 32 steps.
void envelope_skip(ayemu_ay_t *ay, long long steps)
{
    if (steps < ay->env_left) {
        ay->env_left -= static_cast<int>(steps);
        return;
    }
    const int reload = 2 * ay->env_period;
    long long after = steps - ay->env_left;
    long long moves = 1 + after / reload;
    if ((ay->env_shape & 8) && !(ay->env_shape & 1))
        moves %= 32;
    for (; moves > 0 && !ay->env_holding; --moves)
        envelope_step(ay);
    ay->env_left = reload - static_cast<int>(after % reload);
}

// A step count no counter reaches within a call.
constexpr long long NEVER = std::numeric_limits<long long>::max();

// What the samples of one call follow step by step; the rest is run on in one go at its end.
// The mixer and the volumes stay as they are for the whole call (frames arrive between calls),
// so the mixed level depends only on the tone outputs, the noise output and the envelope's
// level: it is looked up by the outputs as a fixed part and a count of channels at the
// envelope's level. Each heard counter is held as the step, counted from the start of the
// call, at which it next runs out.
struct mix_run {
    bool tone_heard[3] = {};
    bool noise_heard = false;
    bool env_heard = false;
    int fixed[16] = {};       // by outputs: tone outputs in bits 0-2, the noise output in bit 3
    int at_env[16] = {};
    unsigned outputs = 0;
    uint32_t noise_reg = 0;
    int env_amp = 0;
    int period[3] = {};
    int noise_reload = 0;
    int env_reload = 0;
    long long tone_due[3] = {NEVER, NEVER, NEVER};
    long long noise_due = NEVER;
    long long env_due = NEVER;
    long long next = NEVER;   // the earliest of the counters
    int level = 0;            // the mixed level until then

    explicit mix_run(const ayemu_ay_t *ay)
    {
        for (int c = 0; c < 3; ++c) {
            const bool env = ay->volume[c] & 0x10;
            const int amp = ay->level[ay->volume[c] & 0x0F];
            const bool tone = !(ay->mixer >> c & 1), noise = !(ay->mixer >> (3 + c) & 1);
            if (!env && amp == 0)
                continue;
            tone_heard[c] = tone;
            noise_heard |= noise;
            env_heard |= env;
            for (unsigned o = 0; o < 16; ++o) {
                if ((tone && !(o >> c & 1)) || (noise && !(o >> 3 & 1)))
                    continue;
                if (env)
                    at_env[o]++;
                else
                    fixed[o] += amp;
            }
            period[c] = ay->tone_period[c];
            if (tone)
                tone_due[c] = ay->tone_left[c];
        }
        for (int c = 0; c < 3; ++c)
            outputs |= static_cast<unsigned>(ay->tone_out[c] & 1) << c;
        noise_reg = ay->noise_reg;
        outputs |= (noise_reg & 1) << 3;
        noise_reload = 2 * ay->noise_period;
        env_reload = 2 * ay->env_period;
        if (noise_heard)
            noise_due = ay->noise_left;
        if (env_heard)
            env_due = ay->env_left;
        env_amp = ay->level[ay->env_level];
        settle();
    }

    void settle()
    {
        level = fixed[outputs] + env_amp * at_env[outputs];
        next = std::min(std::min(std::min(tone_due[0], tone_due[1]), std::min(tone_due[2], noise_due)), env_due);
    }

    // Flips tone c if its counter runs out at step `now`.
    void flip(int c, long long now)
    {
        const bool flips = tone_due[c] == now;
        outputs ^= static_cast<unsigned>(flips) << c;
        tone_due[c] += flips ? period[c] : 0;
    }

    // Moves every generator whose counter runs out at step `now`.
    void move(ayemu_ay_t *ay, long long now)
    {
        flip(0, now);
        flip(1, now);
        flip(2, now);
        const bool shifts = noise_due == now;
        noise_reg = shifts ? noise_next(noise_reg) : noise_reg;
        noise_due += shifts ? noise_reload : 0;
        outputs = (outputs & 7) | (noise_reg & 1) << 3;
        if (env_due == now) {
            envelope_step(ay);
            env_due += env_reload;
            env_amp = ay->level[ay->env_level];
        }
        settle();
    }

    // Leaves the followed counters in the chip as single steps would, `now` steps on.
    void finish(ayemu_ay_t *ay, long long now) const
    {
        for (int c = 0; c < 3; ++c) {
            if (tone_heard[c]) {
                ay->tone_left[c] = static_cast<int>(tone_due[c] - now);
                ay->tone_out[c] = static_cast<int>(outputs >> c & 1);
            } else {
                tone_skip(ay->tone_left[c], ay->tone_out[c], ay->tone_period[c], now);
            }
        }
        if (noise_heard) {
            ay->noise_left = static_cast<int>(noise_due - now);
            ay->noise_reg = noise_reg;
        } else {
            noise_skip(ay, now);
        }
        if (env_heard)
            ay->env_left = static_cast<int>(env_due - now);
        else
            envelope_skip(ay, now);
    }
};

// Division of a sample's sum by its count of steps d, as a multiplication: exact for every sum
// three channels can make (at most 3 x 10,922 x d) while d stays below 92,681.
struct step_divider {
    uint64_t factor = 0;
    int d = 1;
    explicit step_divider(int steps) : d(steps)
    {
        if (d > 0)
            factor = (uint64_t{1} << 48) / static_cast<unsigned>(d) + 1;
    }
    int divide(uint64_t sum) const
    {
        if (d == 1)
            return static_cast<int>(sum);
        if (d >= 92681)
            return static_cast<int>(sum / static_cast<unsigned>(d));
        return static_cast<int>((sum * factor) >> 48);
    }
};

}  // namespace

// Each sample is the mean of the mixed channels over the clock steps it spans. The mixed level
// changes only where a heard counter runs out, so a sample that no such step falls into is the
// level itself, and one that steps fall into is summed part by part between them. What no
// channel hears (a silent channel, a tone switched off, noise or an envelope no channel takes)
// is run on by the call's whole count of steps at its end, which leaves it exactly where
// single steps would.
void *ayemu_gen_sound(ayemu_ay_t *ay, void *buf, size_t bytes)
{
    auto *out = static_cast<uint8_t *>(buf);
    mix_run run(ay);

    const long long per_sample = 8LL * ay->rate;
    const int whole = static_cast<int>(ay->clock / per_sample);
    const long long part = ay->clock % per_sample;
    const step_divider short_sample(whole), long_sample(whole + 1);
    long long now = 0, frac = ay->step_frac;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        frac += part;
        const bool longer = frac >= per_sample;
        if (longer)
            frac -= per_sample;
        const int steps = whole + longer;
        int s = 0;
        if (steps > 0) {
            const long long end = now + steps;
            s = run.level;
            if (end >= run.next) {
                uint64_t sum = 0;
                while (run.next <= end) {
                    sum += static_cast<uint64_t>(run.level) * static_cast<uint64_t>(run.next - now);
                    now = run.next;
                    run.move(ay, now);
                }
                sum += static_cast<uint64_t>(run.level) * static_cast<uint64_t>(end - now);
                s = (longer ? long_sample : short_sample).divide(sum);
            }
            now = end;
        }
        out[i] = static_cast<uint8_t>(s & 0xFF);
        out[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }

    ay->step_frac = frac;
    run.finish(ay, now);
    if (bytes & 1)
        out[bytes - 1] = 0;
    return out + bytes;
}
