// Shows how the SN mapping pass fits each row to the chip: volumes to the nearest attenuation,
// periods clipped with their flags kept, silent rows holding their note, and every way a noise
// gets its rate (fixed rates, tone 3 freed or matched, the nearest fixed rate, a silent noise
// keeping the last rate), including the sound list writer's form and absent slots.
#include "common/sn/sn_map.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using rows_text = std::vector<std::pair<int32_t, int32_t>>;  // (tone word, volume) per row

channel_rows make_rows(const rows_text &text)
{
    channel_rows r;
    for (auto [t, v] : text)
        r.push(t, v);
    return r;
}

rows_text rows_of(const channel_rows &r)
{
    rows_text out;
    for (int i = 0; i < r.count(); ++i)
        out.emplace_back(r.tone[static_cast<size_t>(i)], r.volume[static_cast<size_t>(i)]);
    return out;
}

// custom noises, tones moved, mutes mapped, tones clipped, noises mapped
using counts_text = std::array<int, 5>;

counts_text counts_of(const sn_map_counts &c)
{
    return {c.custom_noises, c.tones_moved, c.mutes_mapped, c.tones_clipped, c.noises_mapped};
}

struct pass_case {
    std::string name;
    std::array<std::optional<rows_text>, 4> in;  // T1, T2, T3, N; nullopt is an absent slot
    // A slot with no expectation, nullopt or left out of the braces, is not compared, whether or
    // not it was passed in.
    std::array<std::optional<rows_text>, 4> out;
    counts_text counts;
    sn_map_mode mode = sn_map_mode::prep;
};

constexpr int32_t LOUD = 254;  // attenuation 0
// An unused tone: it is silent from row 0 on, so it counts as free to take over what tone 3 was
// playing.
const rows_text blank = {{1, 0}};
const rows_text silent_out = {{1, 15}};

// Runs the pass on the present slots and compares the slots themselves afterwards, since it
// rewrites them in place. The row count comes from the last present slot, so the present slots of
// a case must be equally long. Absent ones are passed as null pointers.
void run_cases(const std::vector<pass_case> &cases)
{
    for (const pass_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<channel_rows, 4> slots;
        std::array<channel_rows *, 4> ptrs{};
        int rows = 0;
        for (size_t s = 0; s < 4; ++s) {
            if (c.in[s]) {
                slots[s] = make_rows(*c.in[s]);
                ptrs[s] = &slots[s];
                rows = slots[s].count();
            }
        }
        counts_text got = counts_of(sn_map_pass(ptrs, rows, c.mode));
        EXPECT_EQ(got, c.counts);
        for (size_t s = 0; s < 4; ++s) {
            if (c.out[s]) {
                EXPECT_EQ(rows_of(slots[s]), *c.out[s]) << "slot " << s;
            }
        }
    }
}

}  // namespace

// Attenuations 0, 1 and 2 stand for volumes 254, 202 and 160. 228 lies halfway between the first
// two and 181 halfway between the next two, and both go to the louder. A volume as low as 4 still
// gets 14, because 15 is kept for volume 0.
TEST(SnMapPass, VolumesPeriodsAndMuteHold)
{
    // The noise 0x20500 is clipped to period 0x3FF, which tone 3 already plays, so it follows tone
    // 3 and counts as a custom noise; the three clips are tones 1 and 2 and the noise. In the
    // silent-row case the fourth row already holds 0x100, so two of the three silent rows change.
    run_cases({
        {"volumes to the nearest attenuation, midpoints to the louder, only 0 silent",
         {rows_text{{0x100, 255}, {0x100, 228}, {0x100, 181}, {0x100, 11}, {0x100, 5}, {0x100, 4}, {0x100, 0}},
          std::nullopt, std::nullopt, std::nullopt},
         {rows_text{{0x100, 0}, {0x100, 0}, {0x100, 1}, {0x100, 13}, {0x100, 14}, {0x100, 14}, {0x100, 15}}},
         {0, 0, 0, 0, 0}},
        {"periods above 1023 clipped with flags kept, the noise slot too",
         {rows_text{{0x5DC, LOUD}}, rows_text{{0x305DC, LOUD}}, rows_text{{0x3FF, LOUD}}, rows_text{{0x20500, LOUD}}},
         {rows_text{{0x3FF, 0}}, rows_text{{0x303FF, 0}}, rows_text{{0x3FF, 0}}, rows_text{{3, 0}}},
         {1, 0, 0, 3, 0}},
        {"silent rows hold the note before the silence, one count per changed row",
         {rows_text{{0x100, LOUD}, {0x200, 0}, {0x300, 0}, {0x100, 0}, {0x340, LOUD}}, std::nullopt, std::nullopt, std::nullopt},
         {rows_text{{0x100, 0}, {0x100, 15}, {0x100, 15}, {0x100, 15}, {0x340, 0}}},
         {0, 0, 2, 0, 0}},
        {"mute hold copies the whole word, flags included",
         {rows_text{{0x10100, LOUD}, {0x200, 0}}, std::nullopt, std::nullopt, std::nullopt},
         {rows_text{{0x10100, 0}, {0x10100, 15}}},
         {0, 0, 1, 0, 0}},
    });
}

// A mapped noise word has the rate in its low two bits, 3 meaning tone 3's period, and 4 for
// white; the trigger flag stays and the periodic flag goes. So 0x30020, periodic with period 32,
// becomes 0x10001. In the last case row 2 holds the word 0x20040 from row 1, so it stays periodic
// and the trigger of 0x10100 is gone.
TEST(SnMapPass, NoiseRates)
{
    // Three playing tones with different periods, none equal to the noise's 100, so the output
    // shows which tone ended up in which slot.
    const rows_text t1 = {{0x200, LOUD}}, t2 = {{0x201, LOUD}}, t3 = {{0x202, LOUD}};
    // A period other than 16, 32 or 64 needs tone 3. A silent tone 3 takes it at attenuation 15; a
    // playing one moves to a free tone or changes places with a tone that has the period, which
    // stays audible: volume 80 becomes attenuation 5 in slot 3. Failing that, the nearest fixed
    // rate is used: 24 is 8 away from both 16 and 32 and takes 16, while 49 is nearer to 64.
    run_cases({
        {"blank noise: silent, rate 1, white", {blank, blank, blank, blank}, {silent_out, silent_out, silent_out,
                                                                              rows_text{{5, 15}}},
         {0, 0, 0, 0, 0}},
        {"fixed rates keep periodic and trigger",
         {std::nullopt, std::nullopt, std::nullopt, rows_text{{16, LOUD}, {0x30020, LOUD}, {0x10040, LOUD}}},
         {std::nullopt, std::nullopt, std::nullopt, rows_text{{4, 0}, {0x10001, 0}, {0x10006, 0}}},
         {0, 0, 0, 0, 0}},
        {"tone 3 silent carries the noise's period",
         {t1, t2, rows_text{{0x202, 0}}, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, rows_text{{0x201, 0}}, rows_text{{0x64, 15}}, rows_text{{7, 0}}},
         {1, 0, 0, 0, 0}},
        {"tone 3 with a tone word of 7 or less is free", {t1, t2, rows_text{{7, LOUD}}, rows_text{{0x20064, LOUD}}},
         {std::nullopt, std::nullopt, rows_text{{0x64, 15}}, rows_text{{3, 0}}},
         {1, 0, 0, 0, 0}},
        {"tone 3 moves to a free tone 2", {t1, blank, t3, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, rows_text{{0x202, 0}}, rows_text{{0x64, 15}}, rows_text{{7, 0}}},
         {0, 1, 0, 0, 0}},
        {"tone 3 moves to a free tone 1", {blank, t2, t3, rows_text{{100, LOUD}}},
         {rows_text{{0x202, 0}}, rows_text{{0x201, 0}}, rows_text{{0x64, 15}}, rows_text{{7, 0}}},
         {0, 1, 0, 0, 0}},
        {"tone 3 already plays the period", {t1, t2, rows_text{{100, LOUD}}, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, rows_text{{0x201, 0}}, rows_text{{100, 0}}, rows_text{{7, 0}}},
         {1, 0, 0, 0, 0}},
        {"tone 2 plays the period: exchanged with tone 3", {t1, rows_text{{100, 80}}, t3, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, rows_text{{0x202, 0}}, rows_text{{100, 5}}, rows_text{{7, 0}}},
         {0, 1, 0, 0, 0}},
        {"tone 1 plays the period: exchanged with tone 3", {rows_text{{100, 80}}, t2, t3, rows_text{{100, LOUD}}},
         {rows_text{{0x202, 0}}, rows_text{{0x201, 0}}, rows_text{{100, 5}}, rows_text{{7, 0}}},
         {0, 1, 0, 0, 0}},
        {"matching uses the whole word: a flagged tone 3 does not match",
         {t1, t2, rows_text{{0x10064, LOUD}}, rows_text{{100, LOUD}}},
         {std::nullopt, std::nullopt, rows_text{{0x10064, 0}}, rows_text{{6, 0}}},
         {0, 0, 0, 0, 1}},
        {"all tones busy: nearest fixed rate, ties to the shorter",
         {rows_text{{0x200, LOUD}, {0x200, LOUD}, {0x200, LOUD}, {0x200, LOUD}, {0x200, LOUD}},
          rows_text{{0x201, LOUD}, {0x201, LOUD}, {0x201, LOUD}, {0x201, LOUD}, {0x201, LOUD}},
          rows_text{{0x202, LOUD}, {0x202, LOUD}, {0x202, LOUD}, {0x202, LOUD}, {0x202, LOUD}},
          rows_text{{24, LOUD}, {25, LOUD}, {40, LOUD}, {48, LOUD}, {0x20031, LOUD}}},
         {std::nullopt, std::nullopt, rows_text{{0x202, 0}, {0x202, 0}, {0x202, 0}, {0x202, 0}, {0x202, 0}},
          rows_text{{4, 0}, {5, 0}, {5, 0}, {5, 0}, {2, 0}}},
         {0, 0, 0, 0, 5}},
        {"a silent noise keeps the last rate (and the held word's flags); silent in row 0 is rate 1",
         {rows_text{{0x200, LOUD}, {0x200, LOUD}, {0x200, LOUD}}, rows_text{{0x201, LOUD}, {0x201, LOUD}, {0x201, LOUD}},
          rows_text{{0x202, LOUD}, {0x202, LOUD}, {0x202, LOUD}},
          rows_text{{0x20050, 0}, {0x20040, LOUD}, {0x10100, 0}}},
         {std::nullopt, std::nullopt, std::nullopt, rows_text{{1, 15}, {2, 0}, {2, 15}}},
         {0, 0, 1, 0, 0}},
    });
}

// In cue form a noise is not tied to a playing tone of the same period, be it tone 2 or tone 3:
// 100 goes to 64, the nearest fixed rate, written as 6 for white. Taking over a silent tone 3, or
// moving a playing one to a free tone, works as in the other form.
TEST(SnMapPass, SoundListFormAndAbsentSlots)
{
    const rows_text t1 = {{0x200, LOUD}}, t2 = {{0x201, LOUD}};
    // The last case depends on the order of steps: the silent row first takes the word 0x5DC from
    // the row before, then both rows are clipped to 0x3FF. That gives one mute and two clips;
    // clipping first would count one, since 0x300 is within range.
    run_cases({
        {"cue form: no exchange with a playing tone of the period",
         {t1, rows_text{{100, LOUD}}, rows_text{{0x202, LOUD}}, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, rows_text{{100, 0}}, rows_text{{0x202, 0}}, rows_text{{6, 0}}},
         {0, 0, 0, 0, 1},
         sn_map_mode::cue},
        {"cue form: tone 3 playing the period still goes to a fixed rate",
         {t1, t2, rows_text{{100, LOUD}}, rows_text{{100, LOUD}}},
         {std::nullopt, std::nullopt, rows_text{{100, 0}}, rows_text{{6, 0}}},
         {0, 0, 0, 0, 1},
         sn_map_mode::cue},
        {"cue form still frees a silent tone 3", {t1, t2, rows_text{{0x202, 0}}, rows_text{{100, LOUD}}},
         {std::nullopt, std::nullopt, rows_text{{100, 15}}, rows_text{{7, 0}}},
         {1, 0, 0, 0, 0},
         sn_map_mode::cue},
        {"absent tone 3: nothing can carry the period", {t1, blank, std::nullopt, rows_text{{100, LOUD}}},
         {rows_text{{0x200, 0}}, silent_out, std::nullopt, rows_text{{6, 0}}},
         {0, 0, 0, 0, 1},
         sn_map_mode::cue},
        {"absent tone 2 is passed over for a free tone 1",
         {blank, std::nullopt, rows_text{{0x202, LOUD}}, rows_text{{100, LOUD}}},
         {rows_text{{0x202, 0}}, std::nullopt, rows_text{{100, 15}}, rows_text{{7, 0}}},
         {0, 1, 0, 0, 0},
         sn_map_mode::cue},
        {"absent noise: tones still mapped, no noise mapping",
         {rows_text{{0x5DC, 228}, {0x300, 0}}, std::nullopt, std::nullopt, std::nullopt},
         {rows_text{{0x3FF, 0}, {0x3FF, 15}}},
         {0, 0, 1, 2, 0},
         sn_map_mode::cue},
    });
}
