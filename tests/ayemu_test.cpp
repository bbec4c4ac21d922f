// Show that the AY emulation is silent in the players' start-up frame, plays a tone at
// clock / (16 x period), follows the mixer's tone and noise bits, steps its volumes by the
// logarithmic table, produces noise of about half density, and restarts its envelope only
// for a shape byte other than 0xFF.
#include "ayemu.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

struct chip {
    ayemu_ay_t ay;
    uint8_t regs[AYEMU_REGS];
    chip()
    {
        ayemu_init(&ay);
        EXPECT_TRUE(ayemu_set_chip_type(&ay, AYEMU_AY, nullptr));
        EXPECT_TRUE(ayemu_set_stereo(&ay, AYEMU_MONO, nullptr));
        EXPECT_TRUE(ayemu_set_sound_format(&ay, 22050, 1, 16));
        ayemu_reset(&ay);
        std::fill(std::begin(regs), std::end(regs), 0xFF);
        regs[7] = 0xF8, regs[8] = regs[9] = regs[10] = 0;
        ayemu_set_regs(&ay, regs);
    }
    void set(int reg, int value)
    {
        regs[reg] = static_cast<uint8_t>(value);
        ayemu_set_regs(&ay, regs);
    }
    std::vector<int> render(int n)
    {
        std::vector<uint8_t> bytes(2 * static_cast<size_t>(n));
        ayemu_gen_sound(&ay, bytes.data(), bytes.size());
        std::vector<int> s;
        for (size_t i = 0; i < bytes.size(); i += 2)
            s.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return s;
    }
};

// Upward crossings of half the highest sample.
int rises(const std::vector<int> &s)
{
    int top = *std::max_element(s.begin(), s.end()), n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        n += s[i - 1] < top / 2 && s[i] >= top / 2;
    return n;
}

TEST(ayemu, start_up_frame_is_silent)
{
    chip c;
    for (int v : c.render(5000))
        ASSERT_EQ(v, 0);
}

TEST(ayemu, tone_pitch_is_clock_over_16_periods)
{
    for (int period : {0x100, 0x0FE, 0x040, 0xFFF}) {
        chip c;
        c.set(1, period >> 8);
        c.set(0, period & 0xFF);
        c.set(7, 0x3E);
        c.set(8, 15);
        double hz = 1773400.0 / (16.0 * period);
        EXPECT_NEAR(rises(c.render(22050)), hz, 2) << period;
    }
}

TEST(ayemu, mixer_bits)
{
    struct row {
        int mixer;
        const char *heard;
    } rows[] = {
        {0x3E, "tone"},   // tone on, noise off
        {0x3F, "level"},  // both off: the output stays high
        {0x37, "noise"},  // noise alone
        {0x36, "both"},   // tone and noise together: high only where both are
        {0x39, "level"},  // channel 1 off, channels 2 and 3 on but at volume 0
    };
    for (const row &r : rows) {
        chip c;
        c.set(0, 100);
        c.set(1, 0);
        c.set(6, 31);
        c.set(7, r.mixer);
        c.set(8, 15);
        auto s = c.render(22050);
        long long sum = 0;
        for (int v : s)
            sum += v;
        double mean = static_cast<double>(sum) / s.size() / 10922.0;
        std::string heard = r.heard;
        if (heard == "level") {
            EXPECT_EQ(*std::min_element(s.begin(), s.end()), 10922) << r.mixer;
        } else if (heard == "tone") {
            EXPECT_NEAR(rises(s), 1773400.0 / 1600, 2) << r.mixer;
            EXPECT_NEAR(mean, 0.5, 0.02) << r.mixer;
        } else {
            EXPECT_NEAR(mean, heard == "noise" ? 0.5 : 0.25, 0.05) << r.mixer;
            EXPECT_GT(rises(s), 500) << r.mixer;
        }
    }
}

TEST(ayemu, volume_steps_are_3_db)
{
    std::vector<int> levels;
    for (int v = 0; v < 16; ++v) {
        chip c;
        c.set(7, 0x3F);
        c.set(8, v);
        levels.push_back(c.render(10)[9]);
    }
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[15], 10922);
    for (int v = 2; v < 16; ++v)
        EXPECT_NEAR(20 * std::log10(static_cast<double>(levels[v]) / levels[v - 1]), 3.01, 0.1) << v;

    // Three channels at full volume fit a 16-bit sample.
    chip c;
    c.set(7, 0x3F);
    c.set(8, 15), c.set(9, 15), c.set(10, 15);
    EXPECT_EQ(c.render(10)[9], 3 * 10922);
}

TEST(ayemu, noise_period_sets_its_rate)
{
    // The shift register moves at clock / (16 x period); its output changes at half of that.
    for (int period : {31, 8}) {
        chip c;
        c.set(6, period);
        c.set(7, 0x37);
        c.set(8, 15);
        double changes = 1773400.0 / (16.0 * period) / 4;  // rises: a quarter of the shifts
        EXPECT_NEAR(rises(c.render(22050)), changes, changes * 0.15) << period;
    }
}

TEST(ayemu, envelope_restarts_only_for_a_shape_other_than_ff)
{
    chip c;
    c.set(7, 0x3F);
    c.set(11, 1), c.set(12, 0);
    c.set(8, 0x10);
    c.set(13, 0x0D);  // rise, then hold at the top
    auto rise = c.render(200);
    EXPECT_LT(rise[0], 200);
    EXPECT_EQ(rise.back(), 10922);

    c.regs[13] = 0xFF;  // the frame goes on with the shape byte 0xFF
    c.set(6, 5);
    EXPECT_EQ(c.render(10)[0], 10922);
    c.set(13, 0x0D);
    EXPECT_LT(c.render(1)[0], 200);
}

TEST(ayemu, refuses_what_it_does_not_offer)
{
    ayemu_ay_t ay;
    ayemu_init(&ay);
    int table[16] = {};
    EXPECT_FALSE(ayemu_set_chip_type(&ay, AYEMU_AY, table));
    EXPECT_FALSE(ayemu_set_sound_format(&ay, 22050, 2, 16));
    EXPECT_FALSE(ayemu_set_sound_format(&ay, 22050, 1, 8));
    EXPECT_EQ(ay.rate, 22050);

    // An odd byte count leaves no half sample behind.
    uint8_t buf[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(ayemu_gen_sound(&ay, buf, 5), buf + 5);
    EXPECT_EQ(buf[4], 0);
}

}  // namespace
