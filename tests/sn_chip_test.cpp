// Show that the SN emulation is silent after the start-up writes, plays each period at the rate
// its whole clock steps give (with period 0 as 1024 and tones above half the sample rate
// silenced), moves its noise register at the rates of the noise control and restarts it on
// every noise write, and mixes four full channels to 30720.
#include "sn_chip.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

std::vector<int16_t> render(sn_chip &chip, int n)
{
    std::vector<int16_t> out(static_cast<size_t>(n));
    sn_chip_render(chip, out.data(), n);
    return out;
}

void send(sn_chip &chip, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        sn_chip_write(chip, static_cast<uint8_t>(b));
}

int sign_changes(const std::vector<int16_t> &s)
{
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        n += (s[i] > 0) != (s[i - 1] > 0);
    return n;
}

bool silent(const std::vector<int16_t> &s)
{
    for (int16_t v : s)
        if (v != 0)
            return false;
    return true;
}

TEST(sn_chip, start_up_writes_silence_every_channel)
{
    sn_chip chip;
    send(chip, {0x9F, 0xBF, 0xDF, 0xFF});
    EXPECT_TRUE(silent(render(chip, 4000)));
}

TEST(sn_chip, periods_play_at_their_whole_step_rate)
{
    struct row {
        int period;
        int flips;  // polarity flips in one second at 10 clock steps per sample; -1: silent
    } rows[] = {
        {0, 215},      // counts as 1024: a flip every 102.4 samples
        {1023, 216},
        {254, 868},    // every 25.4 samples
        {11, 20045},   // every 1.1 samples: still audible
        {5, -1},       // above half the sample rate
        {1, -1},
    };
    for (const row &r : rows) {
        sn_chip chip;
        send(chip, {0x90, 0xBF, 0xDF, 0xFF, 0x80 | (r.period & 0x0F), (r.period >> 4) & 0x3F});
        auto s = render(chip, 22050);
        if (r.flips < 0)
            EXPECT_TRUE(silent(s)) << r.period;
        else
            EXPECT_NEAR(sign_changes(s), r.flips, 3) << r.period;
    }

    // A channel that was never written plays as period 1024 too.
    sn_chip chip;
    send(chip, {0x90, 0xBF, 0xDF, 0xFF});
    EXPECT_NEAR(sign_changes(render(chip, 22050)), 215, 3);
}

TEST(sn_chip, tone_and_volume_data_bytes_follow_the_latch)
{
    sn_chip chip;
    send(chip, {0x8E, 0x0F});  // channel 1 tone: low nibble, then the high six bits
    EXPECT_EQ(chip.period[0], 0xFE);
    send(chip, {0xB3, 0x07});  // channel 2 volume latch, then a data byte for it
    EXPECT_EQ(chip.attenuation[1], 7);
    send(chip, {0xE5, 0x02});  // a data byte after the noise latch changes nothing
    EXPECT_EQ(chip.noise_control, 5);
    EXPECT_EQ(chip.period[0], 0xFE);
}

// The noise register after `shifts` moves of white noise from 0x4000.
uint16_t white_after(int shifts)
{
    uint16_t r = 0x4000;
    for (int i = 0; i < shifts; ++i)
        r = static_cast<uint16_t>((r >> 1) | (((r ^ (r >> 1)) & 1) << 14));
    return r;
}

TEST(sn_chip, white_noise_moves_every_second_expiry)
{
    // Rate 16: an expiry every 16 clock steps, a shift every 32; 32 samples are 320 steps.
    for (int rate : {0, 1, 2}) {
        sn_chip chip;
        send(chip, {0xE4 | rate});
        render(chip, 32);
        EXPECT_EQ(chip.shift, white_after(320 / (32 << rate))) << rate;
    }

    // A new noise write restarts the register and the counter and keeps the level.
    sn_chip chip;
    send(chip, {0xE4});
    render(chip, 45);
    double level = chip.noise_level;
    send(chip, {0xE4});
    EXPECT_EQ(chip.shift, 0x4000);
    EXPECT_EQ(chip.noise_counter, 16);
    EXPECT_EQ(chip.noise_level, level);
}

TEST(sn_chip, periodic_noise_follows_the_third_tone)
{
    // Only the noise is heard; tone 3 at period 20 shifts the register every 40 steps (4 samples).
    sn_chip chip;
    send(chip, {0x9F, 0xBF, 0xDF, 0xF0, 0xC4, 0x01, 0xE3});
    auto count_high = [&](int n) {
        int high = 0;
        for (int16_t v : render(chip, n))
            high += v > 0;
        return high;
    };

    // One shift in fifteen brings a 1 out: 150 shifts give ten highs.
    EXPECT_NEAR(count_high(600), 10 * 4, 4);

    // Period 40 halves the shift rate without a new noise write.
    send(chip, {0xC8, 0x02});
    EXPECT_NEAR(count_high(1200), 10 * 8, 8);
}

TEST(sn_chip, full_volume_mix)
{
    EXPECT_NEAR(sn_chip_volume[0], 0.937557, 1e-6);
    EXPECT_EQ(sn_chip_volume[15], 0.0);

    // Every output flips to +1 within the first sample, so every gate is back at 1.0.
    sn_chip chip;
    send(chip, {0x90, 0xB0, 0xD0, 0xF0, 0xE4});
    for (int c = 0; c < 3; ++c)
        chip.polarity[c] = -1.0, chip.tone_counter[c] = 1;
    chip.shift = 1;
    chip.noise_level = -1.0;
    chip.noise_phase = -1;
    chip.noise_counter = 1;
    EXPECT_EQ(render(chip, 1)[0], 30720);
}

}  // namespace
