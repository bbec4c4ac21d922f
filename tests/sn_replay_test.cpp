// Shows how SN76489 command bytes replay into channel rows: latch and data bytes building tone
// periods, the latched register kept across rows, attenuations to volume bytes, the noise controls
// with the trigger on the first row only, a noise following tone 3, unwritten registers, and the
// period map a caller uses for another clock.
#include "common/sn/sn_replay.h"

#include "common/chan/channel_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct replay_case {
    std::string name;
    std::vector<std::vector<uint8_t>> ticks;  // bytes sent before each row is taken
    std::vector<sn_replay_row> rows;
};

constexpr int32_t T = NOISE_TRIGGER;
constexpr int32_t P = NOISE_PERIODIC;
constexpr int32_t R3 = NOISE_TONE3_RATE;

TEST(SnReplay, BytesGiveRows)
{
    const std::vector<replay_case> cases = {
        {"nothing written", {{}}, {{{1, 1, 1, 16}, {0, 0, 0, 0}}}},
        {"latch and data give a period, attenuation a volume",
         {{0x8E, 0x0F, 0x90}},
         {{{0x0FE, 1, 1, 16}, {254, 0, 0, 0}}}},
        {"latch keeps the high bits, data keeps the low bits; data uses all seven bits",
         {{0xA5, 0x12}, {0xA7}, {0x7F}},
         {{{1, 0x125, 1, 16}, {0, 0, 0, 0}},
          {{1, 0x127, 1, 16}, {0, 0, 0, 0}},
          {{1, 0x7F7, 1, 16}, {0, 0, 0, 0}}}},
        {"the latched register stays between rows; a data byte to a volume uses its low bits",
         {{0xD3}, {0x25}},
         {{{1, 1, 1, 16}, {0, 0, 128, 0}}, {{1, 1, 1, 16}, {0, 0, 80, 0}}}},
        {"white noise at rate 0: trigger on the first row only",
         {{0xE4, 0xF0}, {}},
         {{{1, 1, 1, T | 16}, {0, 0, 0, 254}}, {{1, 1, 1, 16}, {0, 0, 0, 254}}}},
        {"periodic noise rates 1 and 2",
         {{0xE1, 0xF2}, {0xE2}},
         {{{1, 1, 1, T | P | 32}, {0, 0, 0, 160}}, {{1, 1, 1, T | P | 64}, {0, 0, 0, 160}}}},
        {"noise following tone 3 takes its period, and follows it as it changes",
         {{0xCB, 0x1A, 0xE3, 0xF0}, {0xC0}},
         {{{1, 1, 0x1AB, T | P | R3 | 0x1AB}, {0, 0, 0, 254}},
          {{1, 1, 0x1A0, P | R3 | 0x1A0}, {0, 0, 0, 254}}}},
        {"noise following an unwritten tone 3", {{0xE7}}, {{{1, 1, 1, T | R3 | 0xFFF}, {0, 0, 0, 0}}}},
        {"noise attenuation alone: noise word unset, so silent", {{0xF0}}, {{{1, 1, 1, 16}, {0, 0, 0, 0}}}},
        {"a period of 0 reads as 1", {{0x80, 0x00}}, {{{1, 1, 1, 16}, {0, 0, 0, 0}}}},
        {"attenuation 15 is silence", {{0xBF}}, {{{1, 1, 1, 16}, {0, 0, 0, 0}}}},
    };
    for (const replay_case &c : cases) {
        SCOPED_TRACE(c.name);
        sn_replay chip;
        ASSERT_EQ(c.ticks.size(), c.rows.size());
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            for (uint8_t b : c.ticks[i])
                sn_replay_write(chip, b);
            const sn_replay_row row = sn_replay_take_row(chip);
            EXPECT_EQ(row.tone, c.rows[i].tone) << "row " << i;
            EXPECT_EQ(row.volume, c.rows[i].volume) << "row " << i;
        }
    }
}

TEST(SnReplay, PeriodMapAppliesToWrittenTonesBeforeTheNoiseFollowsTone3)
{
    sn_replay chip;
    for (uint8_t b : {0x80, 0x10, 0xC4, 0x08, 0xE3})
        sn_replay_write(chip, b);
    const sn_replay_row row = sn_replay_take_row(chip, [](int32_t p) { return p * 2; });
    EXPECT_EQ(row.tone[0], 0x200);
    EXPECT_EQ(row.tone[1], 1);  // unwritten: not mapped
    EXPECT_EQ(row.tone[2], 0x108);
    EXPECT_EQ(row.tone[3], T | P | R3 | 0x108);
}

}  // namespace
