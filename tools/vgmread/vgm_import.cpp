#include "vgm_import.h"

#include "fixed_noise.h"
#include "common/ay/ay_replay.h"
#include "common/sn/sn_replay.h"
#include "common/vgm/vgm_commands.h"
#include "common/vgm/vgm_header.h"

#include <cmath>
#include <map>

namespace {

// The chips imported and how their periods map onto tone words.
struct import_chips {
    int sn = 0, ay = 0;  // chips of each kind: 0, 1 or 2
    double sn_scale = 1.0, ay_scale = 1.0;
    std::uint32_t ay_clock = 0;
};

// Announces one chip kind from its clock field; returns the number of chips (0, 1 or 2).
int announce_chip(vgm_output &out, std::uint32_t field, const char *name, std::uint32_t reference)
{
    const std::uint32_t clock = field & VGM_CLOCK_MASK;
    if (clock == 0)
        return 0;
    vgm_progress(out, "* %s with clock of %dHz\n", name, static_cast<int>(clock));
    if (clock + 10 < reference || clock > reference + 10)
        vgm_progress(out, "  Tones rescaled by %f to keep their pitch\n", static_cast<double>(reference) / clock);
    if (field & VGM_CLOCK_DUAL) {
        vgm_progress(out, "  Second %s on the same clock\n", name);
        return 2;
    }
    return 1;
}

bool read_chips(const vgm_buffer &buf, const vgm_layout &layout, vgm_output &out, import_chips &chips)
{
    const std::uint32_t sn_field = vgm_header_u32(buf, layout, VGM_AT_SN_CLOCK);
    const std::uint32_t sn_clock = sn_field & VGM_CLOCK_MASK;
    if (sn_clock)
        chips.sn_scale = static_cast<double>(VGM_SN_CLOCK) / sn_clock;
    chips.sn = announce_chip(out, sn_field, vgm_chip_at(VGM_AT_SN_CLOCK).name, VGM_SN_CLOCK);
    if (chips.sn) {
        const unsigned width = layout.version >= 0x110 ? vgm_header_byte(buf, layout, VGM_AT_SN_WIDTH) : 0;
        const unsigned feedback = layout.version >= 0x110 ? vgm_header_u16(buf, layout, VGM_AT_SN_FEEDBACK) : 0;
        if (width)
            vgm_progress(out, "  Noise shift register of %d bits, feedback 0x%04X\n", static_cast<int>(width), feedback);
        else
            vgm_progress(out, "  Noise shift register width not given\n");
    }

    // The AY counts periods of 16 clock cycles, the SN of 32: a tone word is clock-scaled twice over.
    const std::uint32_t ay_field = layout.version >= 0x151 ? vgm_header_u32(buf, layout, VGM_AT_AY_CLOCK) : 0;
    chips.ay_clock = ay_field & VGM_CLOCK_MASK;
    if (chips.ay_clock)
        chips.ay_scale = static_cast<double>(VGM_SN_CLOCK) / (2.0 * chips.ay_clock);
    chips.ay = announce_chip(out, ay_field, vgm_chip_at(VGM_AT_AY_CLOCK).name, VGM_AY_CLOCK);

    for (int i = 0; i < vgm_chip_rows; ++i) {
        const vgm_chip &c = vgm_chips[i];
        if (c.field == VGM_AT_SN_CLOCK || c.field == VGM_AT_AY_CLOCK)
            continue;
        if (layout.version >= c.version && (vgm_header_u32(buf, layout, c.field) & VGM_CLOCK_MASK))
            vgm_plain(out, "Warning: %s in the header - not imported\n", c.name);
    }
    if (!chips.sn && !chips.ay) {
        vgm_plain(out, "No SN76489 or AY-3-8910 in the header - nothing to import.\n");
        return false;
    }
    return true;
}

// Walks the commands from the start of the data to its end or the end command, calling
// `visit(pos, command)` for each; stops early when it returns false. Returns the position of a
// command byte the table does not know, or 0 when there was none.
template <typename Visit>
std::uint64_t walk_commands(const vgm_buffer &buf, const vgm_layout &layout, Visit visit)
{
    for (std::uint64_t pos = layout.start; pos < layout.end;) {
        const int r = vgm_command_row(vgm_byte(buf, pos));
        if (r < 0) {
            // Commands of chips newer than the table (a second Game Gear's stereo, AY stereo
            // masks, and so on) are skipped by the length their range gives them.
            const unsigned skip = vgm_reserved_length(vgm_byte(buf, pos));
            if (!skip)
                return pos;
            pos += skip;
            continue;
        }
        const vgm_command &c = vgm_commands[r];
        if (c.kind == vgm_kind::end || !visit(pos, c))
            return 0;
        pos += vgm_command_length(buf, pos, c, VGM_BLOCK_SIZE_BITS);
    }
    return 0;
}

// The tick rate: the rate field when it is 50 or 60; otherwise 50 when the most common wait is a
// whole number of 50 Hz ticks and not of 60 Hz ticks, else 60.
int choose_rate(const vgm_buffer &buf, const vgm_layout &layout, vgm_output &out)
{
    const std::uint32_t field = layout.version >= 0x101 ? vgm_header_u32(buf, layout, VGM_AT_RATE) : 0;
    if (field == 50 || field == 60)
        return static_cast<int>(field);
    std::map<unsigned, long long> waits;
    walk_commands(buf, layout, [&](std::uint64_t pos, const vgm_command &c) {
        if (c.kind == vgm_kind::wait || c.kind == vgm_kind::wait_60th || c.kind == vgm_kind::wait_50th)
            if (const unsigned n = vgm_command_wait(buf, pos, c))
                waits[n]++;
        return true;
    });
    unsigned common = 0;
    long long most = 0;
    for (const auto &[n, count] : waits)
        if (count > most) {
            common = n;
            most = count;
        }
    const int rate = common && common % 882 == 0 && common % 735 != 0 ? 50 : 60;
    vgm_plain(out, "Rate field is %d - taking %d Hz from the most common wait (%d samples)\n", static_cast<int>(field),
              rate, static_cast<int>(common));
    return rate;
}

// The replay of every imported chip, and the rows it has given so far.
struct replay_state {
    const import_chips &chips;
    vgm_import &result;
    unsigned samples_per_tick;
    sn_replay sn[2];
    ay_replay ay[2];
    std::uint64_t now = 0;  // samples since the start
    bool capped = false;
};

void take_row(replay_state &s)
{
    const std::uint64_t start = static_cast<std::uint64_t>(s.result.rows) * s.samples_per_tick;
    size_t ch = 0;
    auto push = [&](const std::array<int32_t, 4> &tone, const std::array<int32_t, 4> &volume) {
        for (size_t j = 0; j < 4; ++j)
            s.result.channels[ch++].rows.push(tone[j], volume[j]);
    };
    const double sn_scale = s.chips.sn_scale, ay_scale = s.chips.ay_scale;
    for (int i = 0; i < s.chips.sn; ++i) {
        const sn_replay_row row = sn_replay_take_row(s.sn[i], [sn_scale](int32_t p) { return vgm_import_period(p, sn_scale); });
        push(row.tone, row.volume);
    }
    for (int i = 0; i < s.chips.ay; ++i) {
        const ay_tick tick{start, s.samples_per_tick, s.chips.ay_clock};
        const ay_replay_row row = ay_replay_take_row(s.ay[i], tick, [ay_scale](int32_t p) { return vgm_import_period(p, ay_scale); });
        push(row.tone, row.volume);
    }
    s.result.rows++;
}

// Takes a row unless the song holds the most rows a channel can; then says so and gives false.
bool take_capped_row(replay_state &s, vgm_output &out)
{
    if (s.result.rows == CHANNEL_MAX_ROWS) {
        vgm_plain(out, "Song reaches %d rows - stopping there, keeping what was read.\n", CHANNEL_MAX_ROWS);
        s.capped = true;
        return false;
    }
    take_row(s);
    return true;
}

// Lets `samples` pass, taking a row at the end of every tick completed. Returns false once the
// song holds the most rows a channel can.
bool advance(replay_state &s, vgm_output &out, unsigned samples)
{
    s.now += samples;
    while (s.now >= static_cast<std::uint64_t>(s.result.rows + 1) * s.samples_per_tick)
        if (!take_capped_row(s, out))
            return false;
    return true;
}

// Plays the fixed noises of each SN at the rate they have at the chip's clock, where tone 3 is free
// to carry it, when that rate is a quarter-tone or more away from the fixed rate at the reference
// clock; says how many noise rows could not follow and keep a fixed rate.
void map_fixed_noises(const import_chips &chips, vgm_import &result, vgm_output &out)
{
    if (!fixed_noise_moves(chips.sn_scale))
        return;
    fixed_noise_counts all;
    for (int i = 0; i < chips.sn; ++i) {
        const size_t t3 = 4 * static_cast<size_t>(i) + 2;
        const fixed_noise_counts c =
            fixed_noise_follow_tone3(result.channels[t3].rows, result.channels[t3 + 1].rows, result.rows, chips.sn_scale);
        all.followed += c.followed;
        all.kept += c.kept;
    }
    if (all.followed)
        vgm_progress(out, "%lld noise rows at a fixed rate follow tone 3 to keep their rate\n", all.followed);
    if (all.kept)
        vgm_plain(out, "Warning: %lld noise rows at a fixed rate sound %.1f%% %s than in the file - tone 3 plays with them\n",
                  all.kept, std::fabs(chips.sn_scale - 1.0) * 100.0, chips.sn_scale < 1.0 ? "lower" : "higher");
}

void add_channels(vgm_import &result, int chips, bool ay)
{
    for (int i = 0; i < chips; ++i)
        for (int k = 1; k <= 4; ++k)
            result.channels.push_back({.noise = k == 4, .chip_channel = k, .ay = ay, .rows = {}});
}

}  // namespace

int32_t vgm_import_period(int32_t period, double scale)
{
    const long long p = std::llround(period * scale);
    return static_cast<int32_t>(p < 1 ? 1 : p > TONE_PERIOD_MASK ? TONE_PERIOD_MASK : p);
}

bool vgm_import_run(const vgm_buffer &buf, vgm_output &out, vgm_import &result)
{
    vgm_layout layout = vgm_layout_read(buf);
    if (layout.end_cut)
        vgm_plain(out, "Warning: EOF in header past end of file! Truncating.\n");
    // Some writers leave the end-of-file offset 0: the commands then run to the end command, the
    // tag or the end of the data, rather than the song being refused as empty.
    if (vgm_u32(buf, VGM_AT_EOF) == 0 && buf.bytes.size() >= 8) {
        const std::uint64_t gd3 = vgm_u32(buf, VGM_AT_GD3);
        layout.end = gd3 && gd3 + VGM_AT_GD3 > layout.start && gd3 + VGM_AT_GD3 < buf.bytes.size()
                         ? gd3 + VGM_AT_GD3
                         : buf.bytes.size();
        vgm_plain(out, "Warning: EOF offset in header is 0 - reading to the end of the data.\n");
    }
    vgm_progress(out, "\nReading version 0x%X\n", layout.version);
    if (layout.start >= layout.end) {
        vgm_plain(out, "Data offset 0x%llX lies at or past the end of the data (0x%llX) - nothing to import.\n",
                  static_cast<unsigned long long>(layout.start), static_cast<unsigned long long>(layout.end));
        return false;
    }
    import_chips chips;
    if (!read_chips(buf, layout, out, chips))
        return false;
    result.rate = choose_rate(buf, layout, out);
    replay_state s{.chips = chips, .result = result, .samples_per_tick = VGM_SAMPLE_RATE / static_cast<unsigned>(result.rate)};
    vgm_progress(out, "Rows at %d Hz (%d samples per tick)\n", result.rate, static_cast<int>(s.samples_per_tick));
    add_channels(result, chips.sn, false);
    add_channels(result, chips.ay, true);

    const std::uint32_t loop_field = vgm_header_u32(buf, layout, VGM_AT_LOOP);
    const std::uint64_t loop_at = loop_field ? static_cast<std::uint64_t>(loop_field) + VGM_AT_LOOP : 0;
    int loop_row = -1;
    const std::uint64_t unknown = walk_commands(buf, layout, [&](std::uint64_t pos, const vgm_command &c) {
        if (pos + vgm_command_length(buf, pos, c, VGM_BLOCK_SIZE_BITS) > layout.end) {
            vgm_plain(out, "Warning: command 0x%02X at offset 0x%04X runs past the end of the data - stopping there.\n",
                      vgm_byte(buf, pos), static_cast<unsigned>(pos));
            return false;
        }
        if (pos == loop_at)
            loop_row = result.rows;
        const unsigned b1 = vgm_byte(buf, pos + 1);
        switch (c.kind) {
        case vgm_kind::sn:
        case vgm_kind::sn2: {
            const int chip = c.kind == vgm_kind::sn ? 0 : 1;
            if (chip < chips.sn)
                sn_replay_write(s.sn[chip], static_cast<uint8_t>(b1));
            else
                result.skipped++;
            break;
        }
        case vgm_kind::ay: {
            const int chip = b1 >> 7;
            if (chip < chips.ay)
                ay_replay_write(s.ay[chip], b1 & 0x7F, vgm_byte(buf, pos + 2), s.now);
            else
                result.skipped++;
            break;
        }
        case vgm_kind::wait:
        case vgm_kind::wait_60th:
        case vgm_kind::wait_50th:
        case vgm_kind::wait_short:
            break;
        default:
            result.skipped++;
            break;
        }
        return advance(s, out, vgm_command_wait(buf, pos, c));
    });
    if (unknown) {
        vgm_plain(out, "\rUnsupported command byte 0x%02X at offset 0x%04X\n", vgm_byte(buf, unknown),
                  static_cast<unsigned>(unknown));
        vgm_plain(out, "Will not be able to process file.\n");
        return false;
    }

    // A last tick cut short by the end of the data still sounds.
    if (!s.capped && s.now > static_cast<std::uint64_t>(result.rows) * s.samples_per_tick)
        take_capped_row(s, out);
    map_fixed_noises(chips, result, out);
    if (loop_row >= 0)
        vgm_plain(out, "Loop point at row %d - the song is imported once through\n", loop_row);
    // A loop that starts with the end of the data has no row to go back to.
    if (loop_row >= 0 && loop_row < result.rows)
        result.loop_row = loop_row;
    else if (loop_field)
        vgm_plain(out, "Warning: loop offset 0x%X does not start a command - no loop point\n",
                  static_cast<unsigned>(loop_at));
    return true;
}
