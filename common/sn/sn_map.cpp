#include "sn_map.h"

#include "common/chan/chip_prep.h"
#include "common/chan/noise_rate.h"
#include "common/chan/psg_file.h"

#include <cstdio>
#include <utility>

namespace {

constexpr int32_t SN_PERIOD_MAX = 0x3FF;

struct tone_slots {
    channel_rows *t1, *t2, *t3;
    size_t r;
};

// A slot is free when it is present and cannot be heard in this row: tone word 7 or less, or silent.
bool is_free(const channel_rows *s, size_t r)
{
    return s && (s->tone[r] <= 7 || s->volume[r] == SN_ATTENUATION_SILENT);
}

void take_note(channel_rows *to, const channel_rows *from, size_t r)
{
    to->tone[r] = from->tone[r];
    to->volume[r] = from->volume[r];
}

void exchange_notes(channel_rows *a, channel_rows *b, size_t r)
{
    std::swap(a->tone[r], b->tone[r]);
    std::swap(a->volume[r], b->volume[r]);
}

// The rate code of a fixed noise period: 16, 32 or 64 give 0, 1 or 2; -1 for any other period.
int32_t fixed_rate_code(int32_t period)
{
    return period == 16 ? 0 : period == 32 ? 1 : period == 64 ? 2 : -1;
}

// Tone 3 carries the noise's period silently.
void give_tone3(channel_rows *t3, size_t r, int32_t period)
{
    t3->tone[r] = period;
    t3->volume[r] = SN_ATTENUATION_SILENT;
}

// The rate code for a noise of period p that is none of the fixed rates. Tone 3 is made to carry
// p where that changes nothing heard: it is free, its note can move to a free slot, or a playing
// tone already has p (prep only). Otherwise the nearest fixed rate.
int32_t own_rate(const tone_slots &s, int32_t p, sn_map_mode mode, sn_map_counts &counts)
{
    const size_t r = s.r;
    if (is_free(s.t3, r)) {
        give_tone3(s.t3, r, p);
        ++counts.custom_noises;
        return PSG_SN_RATE_TONE3;
    }
    for (channel_rows *other : {s.t2, s.t1}) {
        if (s.t3 && is_free(other, r)) {
            take_note(other, s.t3, r);
            give_tone3(s.t3, r, p);
            ++counts.tones_moved;
            return PSG_SN_RATE_TONE3;
        }
    }
    if (mode == sn_map_mode::prep && s.t3) {
        if (s.t3->tone[r] == p) {
            ++counts.custom_noises;
            return PSG_SN_RATE_TONE3;
        }
        for (channel_rows *other : {s.t2, s.t1}) {
            if (other && other->tone[r] == p) {
                exchange_notes(other, s.t3, r);
                ++counts.tones_moved;
                return PSG_SN_RATE_TONE3;
            }
        }
    }
    ++counts.noises_mapped;
    return fixed_rate_code(noise_rate_snap(p));
}

// Turns N's tone word at row r into the noise control value.
void map_noise(const std::array<channel_rows *, 4> &slots, size_t r, sn_map_mode mode, sn_map_counts &counts)
{
    channel_rows *n = slots[3];
    const int32_t word = n->tone[r];
    const int32_t p = word & TONE_PERIOD_MASK;
    int32_t rate = fixed_rate_code(p);
    if (n->volume[r] == SN_ATTENUATION_SILENT)
        rate = r == 0 ? 1 : n->tone[r - 1] & PSG_SN_RATE_MASK;
    else if (rate < 0)
        rate = own_rate({slots[0], slots[1], slots[2], r}, p, mode, counts);
    n->tone[r] = rate | (word & NOISE_PERIODIC ? 0 : PSG_SN_WHITE) | (word & NOISE_TRIGGER);
}

}  // namespace

sn_map_counts sn_map_pass(const std::array<channel_rows *, 4> &slots, int rows, sn_map_mode mode)
{
    sn_map_counts counts;
    for (channel_rows *s : slots)
        if (s)
            counts.mutes_mapped += chip_prep_mute_hold(*s, rows);

    for (size_t r = 0; r < static_cast<size_t>(rows > 0 ? rows : 0); ++r) {
        for (channel_rows *s : slots)
            if (s)
                s->volume[r] = psg_volume_level(sn_volume_table, s->volume[r]);
        for (channel_rows *s : slots) {
            if (s && (s->tone[r] & TONE_PERIOD_MASK) > SN_PERIOD_MAX) {
                s->tone[r] = (s->tone[r] & ~(TONE_PERIOD_MASK & ~SN_PERIOD_MAX)) | SN_PERIOD_MAX;
                ++counts.tones_clipped;
            }
        }
        if (slots[3])
            map_noise(slots, r, mode, counts);
    }
    return counts;
}

void sn_map_print(const sn_map_counts &counts)
{
    std::printf("%d custom noises (non-lossy)\n", counts.custom_noises);
    std::printf("%d tones moved   (non-lossy)\n", counts.tones_moved);
    std::printf("%d mutes mapped  (non-lossy)\n", counts.mutes_mapped);
    std::printf("%d tones clipped (lossy)\n", counts.tones_clipped);
    std::printf("%d noises mapped (lossy)\n", counts.noises_mapped);
}
