#include "vgm_out.h"

#include "psg_file.h"

namespace {

// Header fields (offsets into the 256-byte header; multi-byte fields are little-endian).
constexpr size_t VGM_HEADER_SIZE = 0x100;
constexpr size_t AT_EOF_OFFSET = 0x04;
constexpr size_t AT_VERSION = 0x08;
constexpr size_t AT_SN_CLOCK = 0x0C;
constexpr size_t AT_TOTAL_SAMPLES = 0x18;
constexpr size_t AT_LOOP_OFFSET = 0x1C;   // relative to itself
constexpr size_t AT_LOOP_SAMPLES = 0x20;
constexpr size_t AT_RATE = 0x24;
constexpr size_t AT_SN_FEEDBACK = 0x28;
constexpr size_t AT_SN_SHIFT_WIDTH = 0x2A;
constexpr size_t AT_DATA_OFFSET = 0x34;
constexpr size_t AT_AY_CLOCK = 0x74;

constexpr uint32_t VGM_VERSION = 0x170;
constexpr uint32_t SN_CLOCK = 3579540;
constexpr uint32_t AY_CLOCK = 1789772;
constexpr uint32_t SAMPLES_PER_ROW = 735;  // 44100 / 60
constexpr uint32_t ROWS_PER_SECOND = 60;
// The TI's SN76489: a 15-bit noise shift register whose white noise feeds back bits 0 and 1.
// A feedback of 0 would leave players to use another chip's taps.
constexpr uint16_t SN_FEEDBACK = 0x0003;
constexpr uint8_t SN_SHIFT_WIDTH = 15;

// Commands.
constexpr uint8_t SN_WRITE = 0x50;
constexpr uint8_t AY_WRITE = 0xA0;
constexpr uint8_t WAIT_ROW = 0x62;
constexpr uint8_t END_OF_DATA = 0x66;

// AY registers beyond the tone pairs: noise period, mixer, channel volumes.
constexpr uint8_t AY_NOISE_PERIOD = 6;
constexpr uint8_t AY_MIXER = 7;
constexpr uint8_t AY_VOLUME = 8;

// Mixer bits are "off" switches: tone of channel j at bit j, noise of channel j at bit 3 + j.
constexpr uint8_t AY_MIXER_NO_NOISE = 0x38;

// The 4-bit level of a volume byte: the nearest SN attenuation, 15 (silent) only for volume 0.
// SN writes it as the attenuation, AY as the volume 15 - level.
int vgm_volume_level(int32_t volume)
{
    return psg_volume_level(sn_volume_table, volume);
}

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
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
        out.insert(out.end(), {AY_WRITE, static_cast<uint8_t>(2 * j), static_cast<uint8_t>(w & 0xFF),
                               AY_WRITE, static_cast<uint8_t>(2 * j + 1), static_cast<uint8_t>((w >> 8) & 0x0F),
                               AY_WRITE, static_cast<uint8_t>(AY_VOLUME + j), static_cast<uint8_t>(15 - a)});
    else
        out.insert(out.end(), {SN_WRITE, static_cast<uint8_t>(0x80 | (j << 5) | (w & 0x0F)),
                               SN_WRITE, static_cast<uint8_t>((w >> 4) & 0xFF),
                               SN_WRITE, static_cast<uint8_t>(0x90 | (j << 5) | a)});
}

// The SN noise: its control only on rows that trigger it, its level on every row.
void sn_noise_writes(const channel_rows *noise, int r, std::vector<uint8_t> &out)
{
    const int32_t w = tone_at(noise, r);
    if (w & NOISE_TRIGGER)
        out.insert(out.end(), {SN_WRITE, sn_noise_control(w)});
    out.insert(out.end(), {SN_WRITE, static_cast<uint8_t>(0xF0 | vgm_volume_level(volume_at(noise, r)))});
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
        out.insert(out.end(), {AY_WRITE, AY_NOISE_PERIOD, static_cast<uint8_t>(tone_at(noise, r) & 0x1F)});
    out.insert(out.end(), {AY_WRITE, AY_MIXER, ay_mixer(roles, r)});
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
    out.push_back(WAIT_ROW);
}

}  // namespace

std::vector<uint8_t> vgm_render(const vgm_roles &roles, int rows, bool ay, int loop_row)
{
    std::vector<uint8_t> out(VGM_HEADER_SIZE, 0);
    size_t loop_at = 0;
    for (int r = 0; r < rows; ++r) {
        if (r == loop_row)
            loop_at = out.size();
        row_writes(roles, r, ay, out);
    }
    out.push_back(END_OF_DATA);

    // Every row writes the whole state of the tones and volumes, so a player going back to the loop
    // row's writes plays on from there. Without a loop both fields stay 0 and players end with the song.
    if (loop_at) {
        put32(out, AT_LOOP_OFFSET, static_cast<uint32_t>(loop_at - AT_LOOP_OFFSET));
        put32(out, AT_LOOP_SAMPLES, static_cast<uint32_t>(rows - loop_row) * SAMPLES_PER_ROW);
    }
    out[0] = 'V';
    out[1] = 'g';
    out[2] = 'm';
    out[3] = ' ';
    put32(out, AT_EOF_OFFSET, static_cast<uint32_t>(out.size() - AT_EOF_OFFSET));
    put32(out, AT_VERSION, VGM_VERSION);
    put32(out, AT_SN_CLOCK, ay ? 0 : SN_CLOCK);
    put32(out, AT_TOTAL_SAMPLES, static_cast<uint32_t>(rows) * SAMPLES_PER_ROW);
    put32(out, AT_RATE, ROWS_PER_SECOND);
    if (!ay) {
        out[AT_SN_FEEDBACK] = static_cast<uint8_t>(SN_FEEDBACK & 0xFF);
        out[AT_SN_FEEDBACK + 1] = static_cast<uint8_t>(SN_FEEDBACK >> 8);
    }
    out[AT_SN_SHIFT_WIDTH] = SN_SHIFT_WIDTH;
    put32(out, AT_DATA_OFFSET, static_cast<uint32_t>(VGM_HEADER_SIZE - AT_DATA_OFFSET));
    put32(out, AT_AY_CLOCK, ay ? AY_CLOCK : 0);
    return out;
}
