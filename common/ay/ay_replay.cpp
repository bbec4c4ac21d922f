#include "ay_replay.h"

#include "ay_registers.h"
#include "common/chan/channel_file.h"
#include "common/chan/psg_file.h"
#include "common/vgm/vgm_header.h"

#include <algorithm>

namespace {

// Volume register bit 4: the level follows the envelope.
constexpr unsigned AY_VOLUME_ENVELOPE = 0x10;

// Envelope shape bits.
constexpr unsigned SHAPE_HOLD = 1, SHAPE_ALTERNATE = 2, SHAPE_ATTACK = 4, SHAPE_CONTINUE = 8;

// Points of the tick at which an envelope is heard.
constexpr int ENVELOPE_POINTS = 16;

// The noise period a register value gives: five bits, 0 acting as 1.
int32_t noise_period(unsigned value)
{
    return std::max(1u, value & 0x1F);
}

int32_t level_volume(int level)
{
    return ay_volume_table[15 - level];
}

// Mean volume byte of the envelope over the tick. One envelope step lasts 16 * period clock
// cycles (a period of 0 acts as 1); points before the shape was written take its first step.
int32_t envelope_volume(const ay_replay &chip, const ay_tick &tick)
{
    const unsigned period = std::max(1u, chip.reg[AY_ENVELOPE_FINE] | unsigned(chip.reg[AY_ENVELOPE_COARSE]) << 8);
    const std::uint64_t cycles_per_step = 16ull * period;
    int32_t sum = 0;
    for (int i = 1; i <= ENVELOPE_POINTS; ++i) {
        const std::uint64_t at = tick.start + tick.samples * static_cast<std::uint64_t>(i) / ENVELOPE_POINTS;
        const std::uint64_t since = at > chip.envelope_start ? at - chip.envelope_start : 0;
        const std::uint64_t step = since * tick.clock / VGM_SAMPLE_RATE / cycles_per_step;
        sum += level_volume(ay_envelope_level(chip.reg[AY_ENVELOPE_SHAPE], step));
    }
    return (sum + ENVELOPE_POINTS / 2) / ENVELOPE_POINTS;
}

}  // namespace

void ay_replay_write(ay_replay &chip, unsigned reg, unsigned value, std::uint64_t now)
{
    if (reg >= chip.reg.size())
        return;
    if (reg == AY_NOISE_PERIOD && (!chip.noise_set || noise_period(chip.reg[reg]) != noise_period(value))) {
        chip.noise_set = true;
        chip.noise_changed = true;
    }
    chip.reg[reg] = static_cast<uint8_t>(value);
    if (reg == AY_ENVELOPE_SHAPE)
        chip.envelope_start = now;
}

int ay_envelope_level(unsigned shape, std::uint64_t step)
{
    const std::uint64_t ramp = step / 16;
    const int pos = static_cast<int>(step % 16);
    bool up = shape & SHAPE_ATTACK;
    if (ramp == 0)
        return up ? pos : 15 - pos;

    // After the first ramp: silence without continue, the held end with hold (flipped by
    // alternate), otherwise the ramp again, turning round on every other ramp with alternate.
    if (!(shape & SHAPE_CONTINUE))
        return 0;
    if (shape & SHAPE_HOLD)
        return (up != bool(shape & SHAPE_ALTERNATE)) ? 15 : 0;
    if ((shape & SHAPE_ALTERNATE) && (ramp & 1))
        up = !up;
    return up ? pos : 15 - pos;
}

ay_replay_row ay_replay_take_row(ay_replay &chip, const ay_tick &tick, const ay_replay_period_map &map)
{
    ay_replay_row row{};
    const unsigned mixer = chip.reg[AY_MIXER];
    int32_t noise_volume = 0;
    for (size_t j = 0; j < 3; ++j) {
        const bool tone_on = !(mixer & (1u << j));
        const bool noise_on = !(mixer & (8u << j));
        const unsigned v = chip.reg[AY_VOLUME + j];
        const int32_t volume = (v & AY_VOLUME_ENVELOPE) ? envelope_volume(chip, tick) : level_volume(v & 0x0F);
        const int32_t period = std::max(1, chip.reg[2 * j] | (chip.reg[2 * j + 1] & 0x0F) << 8);
        row.tone[j] = tone_on ? map(period) : noise_on ? 1 : map(period);
        row.volume[j] = tone_on || noise_on ? volume : 0;
        if (noise_on)
            noise_volume = std::max(noise_volume, volume);
    }
    row.tone[3] = map(noise_period(chip.reg[AY_NOISE_PERIOD])) | (chip.noise_changed ? NOISE_TRIGGER : 0);
    row.volume[3] = noise_volume;
    chip.noise_changed = false;
    return row;
}
