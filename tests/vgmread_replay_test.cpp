// Shows the AY envelope as vgmread hears it: the level of every shape along its ramps, and a
// channel in envelope mode taking the mean loudness of the envelope through each tick; how
// periods of another clock round onto tone words; and that any bytes at all end the import with
// a result, never a crash or a read outside the data.
#include "common/ay/ay_replay.h"
#include "fixed_noise.h"
#include "common/chan/psg_file.h"
#include "support/vgm_fixture.h"
#include "vgm_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

TEST(vgmread_replay, envelope_levels_of_every_shape)
{
    // Levels at steps 0, 15, 16, 31, 32 and 47: the first ramp, the second, the start of the third.
    struct shape_case {
        unsigned shape;
        std::vector<int> levels;
    };
    const std::vector<shape_case> cases = {
        {0x00, {15, 0, 0, 0, 0, 0}},   {0x03, {15, 0, 0, 0, 0, 0}},   {0x04, {0, 15, 0, 0, 0, 0}},
        {0x07, {0, 15, 0, 0, 0, 0}},   {0x08, {15, 0, 15, 0, 15, 0}}, {0x09, {15, 0, 0, 0, 0, 0}},
        {0x0A, {15, 0, 0, 15, 15, 0}}, {0x0B, {15, 0, 15, 15, 15, 15}}, {0x0C, {0, 15, 0, 15, 0, 15}},
        {0x0D, {0, 15, 15, 15, 15, 15}}, {0x0E, {0, 15, 15, 0, 0, 15}}, {0x0F, {0, 15, 0, 0, 0, 0}},
    };
    const std::uint64_t steps[] = {0, 15, 16, 31, 32, 47};
    for (const auto &c : cases)
        for (size_t i = 0; i < std::size(steps); ++i)
            EXPECT_EQ(ay_envelope_level(c.shape, steps[i]), c.levels[i]) << "shape " << c.shape << " step " << steps[i];
}

TEST(vgmread_replay, an_envelope_is_heard_at_its_mean_through_the_tick)
{
    // A clock of 16 * 44100 Hz makes one envelope step last `period` samples: 367, about half a tick.
    ay_replay chip;
    auto identity = [](int32_t p) { return p; };
    ay_replay_write(chip, 0, 0x40, 0);
    ay_replay_write(chip, 7, 0x3E, 0);
    ay_replay_write(chip, 8, 0x10, 0);
    ay_replay_write(chip, 11, 367 & 0xFF, 0);
    ay_replay_write(chip, 12, 367 >> 8, 0);
    ay_replay_write(chip, 13, 0x08, 0);

    // Sixteen points through each tick: seven at level 15, eight at 14, one at 13; then 13, 12, 11.
    const std::uint32_t clock = 16 * 44100;
    EXPECT_EQ(ay_replay_take_row(chip, {0, 735, clock}, identity).volume[0], (7 * 255 + 8 * 181 + 128 + 8) / 16);
    EXPECT_EQ(ay_replay_take_row(chip, {735, 735, clock}, identity).volume[0], (7 * 128 + 8 * 90 + 64 + 8) / 16);

    // Rewriting the shape restarts the envelope; points before the restart hear its first step.
    ay_replay_write(chip, 13, 0x08, 1800);
    EXPECT_EQ(ay_replay_take_row(chip, {1470, 735, clock}, identity).volume[0], (15 * 255 + 181 + 8) / 16);
}

TEST(vgmread_replay, periods_round_to_the_nearest_tone_word)
{
    struct period_case {
        int32_t period;
        double scale;
        int32_t word;
    };
    const std::vector<period_case> cases = {
        {256, 3579545.0 / 4000000, 229},         // 229.09
        {1023, 3579545.0 / 3579540, 1023},       // logrender's clock gives every period back
        {4095, 3579545.0 / (2 * 1789772.0), 4095},
        {512, 3579545.0 / (2 * 1773400.0), 517}, // 516.73
        {4095, 1.01, 0xFFF},                     // past the 12 bits of a tone word
        {0, 1.0, 1},                             // a period of 0 acts as 1
    };
    for (const auto &c : cases)
        EXPECT_EQ(vgm_import_period(c.period, c.scale), c.word) << c.period << " * " << c.scale;
}

TEST(vgmread_replay, fixed_noise_rates_move_when_the_clock_is_a_quarter_tone_away)
{
    // A quarter-tone is a ratio of 2^(1/24), 1.0293: 3477643 to 3684433 Hz keep the fixed rates.
    const std::vector<std::pair<double, bool>> clocks = {
        {3579545, false}, {3546893, false}, {3480000, false}, {3475000, true},
        {3680000, false}, {3690000, true},  {4000000, true},  {1789772, true},
    };
    for (const auto &[clock, moves] : clocks)
        EXPECT_EQ(fixed_noise_moves(3579545.0 / clock), moves) << clock;
}

TEST(vgmread_replay, any_bytes_end_the_import_with_a_result)
{
    // Valid files with many kinds of commands, both chips and their second chips, to mutate.
    std::string cmds = sn_tone(0, 0x123) + sn_volume(0, 2) + byte_string({0x50, 0xE3, 0x30, 0xE4, 0x61, 0x10, 0x05});
    cmds += ay_write(0, 0x40) + ay_write(8, 0x10) + ay_write(13, 0x0E) + ay_write(0x87, 0x30) + ay_write(6, 7);
    cmds += byte_string({0x62, 0x63, 0x70, 0x8F, 0x4F, 0xFF, 0x52, 0, 0, 0x67, 0x66, 0}) + le32(3) + "abc" +
            byte_string({0x61, 0xFF, 0xFF, 0x66});
    const std::vector<std::string> seeds = {
        vgm_fixture{.version = 0x110, .fields = {{0x0C, 3579545}, {0x1C, 0x30}}, .commands = cmds}.file(),
        vgm_fixture{.version = 0x171, .fields = {{0x0C, 0x40000000 | 4000000}, {0x24, 0}, {0x74, 0x40000000 | 1773400}},
                    .commands = cmds, .header_size = 0x100}
            .file(),
    };
    std::mt19937 gen(1986);
    for (int i = 0; i < 3000; i++) {
        const std::string input = mutate(seeds[static_cast<size_t>(i) % 2], gen);
        vgm_buffer buf;
        buf.bytes.assign(input.begin(), input.end());
        char *text = nullptr;
        std::size_t size = 0;
        vgm_output out;
        out.file = open_memstream(&text, &size);
        vgm_import song;
        const bool ok = vgm_import_run(buf, out, song);
        std::fclose(out.file);
        const std::string said(text, size);
        std::free(text);
        SCOPED_TRACE("input " + std::to_string(i) + ", output:\n" + said);
        if (!ok) {
            ASSERT_FALSE(said.empty());
            continue;
        }
        for (const import_channel &ch : song.channels) {
            ASSERT_EQ(ch.rows.count(), song.rows);
            for (int32_t w : ch.rows.tone)
                ASSERT_TRUE((w & TONE_PERIOD_MASK) >= 1) << w;
        }
    }
}
