#include "vgm_out.h"

#include "psg_file.h"
#include "common/ay/ay_registers.h"
#include "common/vgm/vgm_commands.h"
#include "common/vgm/vgm_header.h"

namespace {

// The log's own header values; the layout is the VGM library's.
constexpr uint32_t VGM_VERSION = 0x170;
// 5 Hz below the usual VGM_SN_CLOCK: the clock the toolkit's logs have always declared.
constexpr uint32_t LOG_SN_CLOCK = 3579540;
constexpr uint32_t SAMPLES_PER_ROW = 735;  // 44100 / 60
constexpr uint32_t ROWS_PER_SECOND = 60;
// The TI's SN76489: a 15-bit noise shift register whose white noise feeds back bits 0 and 1.
// A feedback of 0 would leave players to use another chip's taps.
constexpr uint16_t SN_FEEDBACK = 0x0003;
constexpr uint8_t SN_SHIFT_WIDTH = 15;

// Every noise of the mixer switched off.
constexpr uint8_t AY_MIXER_NO_NOISE = 0x38;

// The 4-bit level of a volume byte: the nearest SN attenuation, 15 (silent) only for volume 0.
// SN writes it as the attenuation, AY as the volume 15 - level.
int vgm_volume_level(int32_t volume)
{
    return psg_volume_level(sn_volume_table, volume);
}

int32_t tone_at(const channel_rows *rows, int r)
{
    return r < rows->count() ? rows->tone[static_cast<size_t>(r)] : 0;
}

int32_t volume_at(const channel_rows *rows, int r)
{
    return r < rows->count() ? rows->volume[static_cast<size_t>(r)] : 0;
}

// SN noise control: the rate code of the period (3 follows tone channel 3), 4 for white noise.
uint8_t sn_noise_control(int32_t w)
{
    const int32_t period = w & TONE_PERIOD_MASK;
    const int code = period == 16 ? 0 : period == 32 ? 1 : period == 64 ? 2 : 3;
    return static_cast<uint8_t>(0xE0 | code | ((w & NOISE_PERIODIC) ? 0 : 4));
}

// One tone channel's writes: its period, then its level.
void tone_writes(int j, int32_t w, int a, bool ay, std::vector<uint8_t> &out)
{
    if (ay)
        out.insert(out.end(), {VGM_CMD_AY_WRITE, static_cast<uint8_t>(2 * j), static_cast<uint8_t>(w & 0xFF),
                               VGM_CMD_AY_WRITE, static_cast<uint8_t>(2 * j + 1), static_cast<uint8_t>((w >> 8) & 0x0F),
                               VGM_CMD_AY_WRITE, static_cast<uint8_t>(AY_VOLUME + j), static_cast<uint8_t>(15 - a)});
    else
        out.insert(out.end(), {VGM_CMD_SN_WRITE, static_cast<uint8_t>(0x80 | (j << 5) | (w & 0x0F)),
                               VGM_CMD_SN_WRITE, static_cast<uint8_t>((w >> 4) & 0xFF),
                               VGM_CMD_SN_WRITE, static_cast<uint8_t>(0x90 | (j << 5) | a)});
}

// The SN noise: its control only on rows that trigger it, its level on every row.
void sn_noise_writes(const channel_rows *noise, int r, std::vector<uint8_t> &out)
{
    const int32_t w = tone_at(noise, r);
    if (w & NOISE_TRIGGER)
        out.insert(out.end(), {VGM_CMD_SN_WRITE, sn_noise_control(w)});
    out.insert(out.end(), {VGM_CMD_SN_WRITE, static_cast<uint8_t>(0xF0 | vgm_volume_level(volume_at(noise, r)))});
}

// The AY has no noise volume: its noise sounds through a tone channel at that channel's
// volume. The readers give the noise the volume of the channel that carries it, so the noise
// goes to the first tone channel at the same level, and nowhere when it is silent or no
// channel matches. A carrier whose tone word marks it free plays the noise alone.
uint8_t ay_mixer(const vgm_roles &roles, int r)
{
    uint8_t mixer = AY_MIXER_NO_NOISE;
    const channel_rows *noise = roles[3];
    if (!noise)
        return mixer;
    const int level = 15 - vgm_volume_level(volume_at(noise, r));
    if (level == 0)
        return mixer;
    for (int j = 0; j < 3; ++j) {
        const channel_rows *rows = roles[static_cast<size_t>(j)];
        if (!rows || 15 - vgm_volume_level(volume_at(rows, r)) != level)
            continue;
        mixer = static_cast<uint8_t>(mixer & ~(8 << j));
        if (tone_at(rows, r) <= 7)
            mixer = static_cast<uint8_t>(mixer | (1 << j));
        break;
    }
    return mixer;
}

// The AY noise: its period, then the mixer, which is written on every row, with or without a
// noise channel, since the chip starts with every noise switched on.
void ay_noise_writes(const vgm_roles &roles, int r, std::vector<uint8_t> &out)
{
    if (const channel_rows *noise = roles[3])
        out.insert(out.end(), {VGM_CMD_AY_WRITE, static_cast<uint8_t>(AY_NOISE_PERIOD), static_cast<uint8_t>(tone_at(noise, r) & 0x1F)});
    out.insert(out.end(), {VGM_CMD_AY_WRITE, static_cast<uint8_t>(AY_MIXER), ay_mixer(roles, r)});
}

// Every row is written in full, changed or not; a role without a slot writes nothing.
void row_writes(const vgm_roles &roles, int r, bool ay, std::vector<uint8_t> &out)
{
    for (int j = 0; j < 3; ++j)
        if (const channel_rows *rows = roles[static_cast<size_t>(j)])
            tone_writes(j, tone_at(rows, r), vgm_volume_level(volume_at(rows, r)), ay, out);
    if (ay)
        ay_noise_writes(roles, r, out);
    else if (roles[3])
        sn_noise_writes(roles[3], r, out);
    out.push_back(VGM_CMD_WAIT_60TH);
}

}  // namespace

std::vector<uint8_t> vgm_render(const vgm_roles &roles, int rows, bool ay, int loop_row)
{
    std::vector<uint8_t> out = vgm_header_new(VGM_VERSION);
    size_t loop_at = 0;
    for (int r = 0; r < rows; ++r) {
        if (r == loop_row)
            loop_at = out.size();
        row_writes(roles, r, ay, out);
    }
    out.push_back(VGM_CMD_END);

    // Every row writes the whole state of the tones and volumes, so a player going back to the loop
    // row's writes plays on from there. Without a loop both fields stay 0 and players end with the song.
    if (loop_at) {
        vgm_put_u32(out, VGM_AT_LOOP, static_cast<uint32_t>(loop_at - VGM_AT_LOOP));
        vgm_put_u32(out, VGM_AT_LOOP_SAMPLES, static_cast<uint32_t>(rows - loop_row) * SAMPLES_PER_ROW);
    }
    vgm_put_end(out);
    vgm_put_u32(out, VGM_AT_SN_CLOCK, ay ? 0 : LOG_SN_CLOCK);
    vgm_put_u32(out, VGM_AT_TOTAL_SAMPLES, static_cast<uint32_t>(rows) * SAMPLES_PER_ROW);
    vgm_put_u32(out, VGM_AT_RATE, ROWS_PER_SECOND);
    vgm_put_u16(out, VGM_AT_SN_FEEDBACK, ay ? 0 : SN_FEEDBACK);
    out[VGM_AT_SN_WIDTH] = SN_SHIFT_WIDTH;
    vgm_put_u32(out, VGM_AT_AY_CLOCK, ay ? VGM_AY_CLOCK : 0);
    return out;
}
