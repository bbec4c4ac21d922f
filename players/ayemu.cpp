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

// Runs the noise generator `steps` steps on, for noise no sample hears.
void noise_skip(ayemu_ay_t *ay, long long steps)
{
    if (steps < ay->noise_left) {
        ay->noise_left -= static_cast<int>(steps);
        return;
    }
    const int reload = 2 * ay->noise_period;
    long long after = steps - ay->noise_left;
    for (long long shifts = 1 + after / reload; shifts > 0; --shifts)
        ay->noise_reg = noise_next(ay->noise_reg);
    ay->noise_left = reload - static_cast<int>(after % reload);
}

// Runs the envelope `steps` steps on, for an envelope no sample hears. Once the shape has
// come to rest, the steps left change nothing but the counter.
void envelope_skip(ayemu_ay_t *ay, long long steps)
{
    if (steps < ay->env_left) {
        ay->env_left -= static_cast<int>(steps);
        return;
    }
    const int reload = 2 * ay->env_period;
    long long after = steps - ay->env_left;
    for (long long moves = 1 + after / reload; moves > 0 && !ay->env_holding; --moves)
        envelope_step(ay);
    ay->env_left = reload - static_cast<int>(after % reload);
}

// A channel that some sample can hear. The mixer and the volumes stay as they are for the
// whole of one call: frames arrive between calls.
struct voice {
    int c = 0;
    int amp = 0;         // its fixed level, when it does not follow the envelope
    bool env = false;    // its level follows the envelope
    bool noise = false;  // heard only while the noise output is high
    bool tone = false;   // heard only while its tone output is high
};

// What the samples of one call follow step by step; everything else is run on in one go at
// the end of the call.
struct mix_plan {
    voice voices[3];     // the channels whose level can change within the call
    int count = 0;
    int steady = 0;      // summed level of the channels heard at a fixed level all the time
    bool noise_heard = false;
    bool env_heard = false;
    bool tone_heard[3] = {};
};

mix_plan plan_mix(const ayemu_ay_t *ay)
{
    mix_plan m;
    for (int c = 0; c < 3; ++c) {
        voice v;
        v.c = c;
        v.env = ay->volume[c] & 0x10;
        v.amp = ay->level[ay->volume[c] & 0x0F];
        v.noise = !(ay->mixer >> (3 + c) & 1);
        v.tone = !(ay->mixer >> c & 1);
        if (!v.env && v.amp == 0)
            continue;
        if (!v.env && !v.noise && !v.tone) {
            m.steady += v.amp;
            continue;
        }
        m.voices[m.count++] = v;
        m.noise_heard |= v.noise;
        m.env_heard |= v.env;
        m.tone_heard[c] = v.tone;
    }
    return m;
}

// A step count no counter reaches within a call.
constexpr long long NEVER = std::numeric_limits<long long>::max();

// The heard generators of one call, each counter held as the step (counted from the start of
// the call) at which it next runs out.
struct mix_run {
    mix_plan plan;
    long long tone_due[3] = {NEVER, NEVER, NEVER};  // per voice
    long long noise_due = NEVER;
    long long env_due = NEVER;
    long long next = NEVER;  // the earliest of them
    int level = 0;           // the mixed level until then

    // The mixed level as the generators stand.
    int mix_level(const ayemu_ay_t *ay) const
    {
        const bool noise_high = ay->noise_reg & 1;
        const int env_amp = ay->level[ay->env_level];
        int sum = plan.steady;
        for (int k = 0; k < plan.count; ++k) {
            const voice &v = plan.voices[k];
            const bool on = (!v.tone || ay->tone_out[v.c]) && (!v.noise || noise_high);
            sum += on ? (v.env ? env_amp : v.amp) : 0;
        }
        return sum;
    }

    void settle(const ayemu_ay_t *ay)
    {
        level = mix_level(ay);
        next = std::min({tone_due[0], tone_due[1], tone_due[2], noise_due, env_due});
    }

    // Moves every generator whose counter runs out at step `now`.
    void move(ayemu_ay_t *ay, long long now)
    {
        for (int k = 0; k < plan.count; ++k) {
            if (tone_due[k] == now) {
                const int c = plan.voices[k].c;
                ay->tone_out[c] ^= 1;
                tone_due[k] += ay->tone_period[c];
            }
        }
        if (noise_due == now) {
            ay->noise_reg = noise_next(ay->noise_reg);
            noise_due += 2 * ay->noise_period;
        }
        if (env_due == now) {
            envelope_step(ay);
            env_due += 2 * ay->env_period;
        }
        settle(ay);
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
void *ayemu_gen_sound(ayemu_ay_t *chip, void *buf, size_t bytes)
{
    // The chip is worked on as a copy, which the samples written cannot alias.
    ayemu_ay_t copy = *chip;
    ayemu_ay_t *ay = &copy;
    auto *out = static_cast<uint8_t *>(buf);
    mix_run run;
    run.plan = plan_mix(ay);
    const mix_plan &m = run.plan;
    for (int k = 0; k < m.count; ++k)
        if (m.voices[k].tone)
            run.tone_due[k] = ay->tone_left[m.voices[k].c];
    if (m.noise_heard)
        run.noise_due = ay->noise_left;
    if (m.env_heard)
        run.env_due = ay->env_left;
    run.settle(ay);

    const long long per_sample = 8LL * ay->rate;
    const int whole = static_cast<int>(ay->clock / per_sample);
    const long long part = ay->clock % per_sample;
    const step_divider short_sample(whole), long_sample(whole + 1);
    long long now = 0;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        ay->step_frac += part;
        const bool longer = ay->step_frac >= per_sample;
        if (longer)
            ay->step_frac -= per_sample;
        const int steps = whole + longer;
        const long long end = now + steps;
        int s = run.level;
        if (steps == 0) {
            s = 0;
        } else if (end >= run.next) {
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
        out[i] = static_cast<uint8_t>(s & 0xFF);
        out[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }

    for (int k = 0; k < m.count; ++k)
        if (m.voices[k].tone)
            ay->tone_left[m.voices[k].c] = static_cast<int>(run.tone_due[k] - now);
    for (int c = 0; c < 3; ++c)
        if (!m.tone_heard[c])
            tone_skip(ay->tone_left[c], ay->tone_out[c], ay->tone_period[c], now);
    if (m.noise_heard)
        ay->noise_left = static_cast<int>(run.noise_due - now);
    else
        noise_skip(ay, now);
    if (m.env_heard)
        ay->env_left = static_cast<int>(run.env_due - now);
    else
        envelope_skip(ay, now);
    *chip = copy;
    if (bytes & 1)
        out[bytes - 1] = 0;
    return out + bytes;
}
