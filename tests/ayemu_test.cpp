// Show that the AY emulation is silent in the players' start-up frame, plays a tone at
// clock / (16 x period), follows the mixer's tone and noise bits, steps its volumes by the
// logarithmic table, produces noise of about half density, and restarts its envelope only
// for a shape byte other than 0xFF; and that its sample loop gives the samples of the plain
// reference loop, within one step, over songs of every kind of register change.
#include "ayemu.h"
#include "support/ayemu_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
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

// Samples of `bytes` bytes rendered by `gen` (the library's call or the reference's).
std::vector<int> rendered(void *(*gen)(ayemu_ay_t *, void *, size_t), ayemu_ay_t &ay, size_t bytes)
{
    std::vector<uint8_t> b(bytes, 0xAA);
    EXPECT_EQ(gen(&ay, b.data(), bytes), b.data() + bytes);
    std::vector<int> s;
    for (size_t i = 0; i + 1 < bytes; i += 2)
        s.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    if (bytes & 1)
        s.push_back(b[bytes - 1]);
    return s;
}

TEST(ayemu, samples_match_the_reference_loop)
{
    // Each song changes its registers frame by frame; a frame plays for a chunk of 1 to 2000
    // samples, some of an odd number of bytes, so that what runs on between calls is checked too.
    using change = std::function<void(std::mt19937 &, uint8_t *regs, int frame)>;
    auto any = [](std::mt19937 &rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto set_tone = [](uint8_t *regs, int c, int period) {
        regs[2 * c] = static_cast<uint8_t>(period & 0xFF);
        regs[2 * c + 1] = static_cast<uint8_t>(period >> 8);
    };
    const int tone_periods[] = {0, 1, 2, 3, 5, 11, 64, 0x0FE, 0x3A7, 0xFFF};
    const int env_periods[] = {0, 1, 2, 3, 7, 0x40, 0x300, 0x1234};
    struct song {
        const char *name;
        change frame;
    } songs[] = {
        {"tones, periods 0 and 1 among them",
         [&](std::mt19937 &rng, uint8_t *regs, int) {
             for (int c = 0; c < 3; ++c) {
                 set_tone(regs, c, rng() % 2 ? tone_periods[any(rng, 10)] : any(rng, 0x1000));
                 regs[8 + c] = static_cast<uint8_t>(any(rng, 16));
             }
             regs[7] = static_cast<uint8_t>(0x38 | any(rng, 8));
         }},
        {"noise at every period",
         [&](std::mt19937 &rng, uint8_t *regs, int frame) {
             regs[6] = static_cast<uint8_t>(frame % 32 | any(rng, 8) << 5);
             regs[7] = static_cast<uint8_t>(any(rng, 64));
             for (int c = 0; c < 3; ++c)
                 regs[8 + c] = static_cast<uint8_t>(12 + any(rng, 4));
         }},
        {"the 16 envelope shapes, fast and slow",
         [&](std::mt19937 &rng, uint8_t *regs, int frame) {
             int period = env_periods[frame / 16 % 8];
             regs[11] = static_cast<uint8_t>(period & 0xFF);
             regs[12] = static_cast<uint8_t>(period >> 8);
             regs[13] = static_cast<uint8_t>(frame % 3 == 0 ? frame / 3 % 16 : 0xFF);
             for (int c = 0; c < 3; ++c)
                 regs[8 + c] = static_cast<uint8_t>(rng() % 3 ? 0x10 : any(rng, 32));
             regs[7] = static_cast<uint8_t>(any(rng, 64));
             regs[6] = static_cast<uint8_t>(any(rng, 32));
         }},
        {"mixer changes mid-song",
         [&](std::mt19937 &rng, uint8_t *regs, int frame) {
             if (frame == 0) {
                 set_tone(regs, 0, 0x0FE), set_tone(regs, 1, 3), set_tone(regs, 2, 0x153);
                 regs[6] = 1, regs[8] = 15, regs[9] = 9, regs[10] = 0x10, regs[11] = 5, regs[13] = 0x0A;
             } else {
                 regs[13] = 0xFF;
             }
             regs[7] = static_cast<uint8_t>(any(rng, 256));
         }},
        {"generators heard in one frame and not the next",
         [&](std::mt19937 &rng, uint8_t *regs, int frame) {
             const bool heard = frame % 2;
             for (int c = 0; c < 3; ++c) {
                 set_tone(regs, c, tone_periods[any(rng, 10)]);
                 regs[8 + c] = static_cast<uint8_t>(heard ? 0x10 : any(rng, 2) * 15);
             }
             regs[6] = static_cast<uint8_t>(any(rng, 4));
             regs[7] = static_cast<uint8_t>(heard ? 0 : 0x38 | any(rng, 8));
             regs[11] = static_cast<uint8_t>(any(rng, 4));
             regs[12] = 0;
             regs[13] = static_cast<uint8_t>(frame % 10 == 0 ? 0x0A + any(rng, 6) : 0xFF);
         }},
        {"every register at random",
         [&](std::mt19937 &rng, uint8_t *regs, int) {
             for (int r = 0; r < AYEMU_REGS; ++r)
                 regs[r] = static_cast<uint8_t>(rng());
             if (rng() % 4)
                 regs[13] = 0xFF;
         }},
    };
    const size_t chunk_bytes[] = {2, 3, 4, 14, 15, 736, 737, 4000};
    for (const song &sg : songs) {
        for (int rate : {8000, 22050, 44100, 192000}) {
            SCOPED_TRACE(std::string(sg.name) + " at " + std::to_string(rate));
            chip c;
            ASSERT_TRUE(ayemu_set_sound_format(&c.ay, rate, 1, 16));
            ayemu_ay_t ref = c.ay;
            std::mt19937 rng(static_cast<unsigned>(rate));
            int worst = 0, frame = 0;
            for (; frame < 160 && worst <= 1; ++frame) {
                sg.frame(rng, c.regs, frame);
                ayemu_set_regs(&c.ay, c.regs);
                ayemu_set_regs(&ref, c.regs);
                size_t bytes = chunk_bytes[any(rng, 8)];
                auto lib = rendered(ayemu_gen_sound, c.ay, bytes);
                auto want = rendered(tamblo_ref::ayemu_ref_gen_sound, ref, bytes);
                for (size_t i = 0; i < lib.size(); ++i)
                    worst = std::max(worst, std::abs(lib[i] - want[i]));
            }
            EXPECT_LE(worst, 1) << "up to frame " << frame;
        }
    }
}

}  // namespace
