#include "roll.h"

#include <algorithm>
#include <cmath>

namespace {

// Notes are MIDI numbers (60 is middle C). The lowest lane holds period 4095 (about 27.3 Hz,
// A0), the highest the shortest audible period 8; every period lands on its nearest note.
constexpr int note_low = 21;
constexpr int note_high = 128;
constexpr int note_px = 4;
// The lowest note the SN76489 plays: period 1023, about 109.3 Hz (A2).
constexpr int note_sn_floor = 45;
constexpr int32_t sn_period_max = 1023;

// Frequency of period 1 at the SN76489's clock of 3579545 Hz (divided by 32).
constexpr double tone_clock = 111860.8;

constexpr int margin = 4;
constexpr int keys_px = 28;    // octave labels, then the keyboard
constexpr int label_px = 14;   // where the keyboard starts
constexpr int noise_gap = 6;   // between the notes and the first noise lane
constexpr int noise_lane_px = 10;
constexpr int noise_lane_step = 12;
constexpr int ruler_gap = 4;
constexpr int ruler_px = 21;

// Past this many columns a column holds several ticks, so long songs stay a sensible width.
constexpr int max_columns = 2400;
// Labelled ruler marks stand at least this far apart.
constexpr int label_spacing_px = 56;

struct rgb {
    uint8_t r, g, b;
};

constexpr rgb background = {14, 14, 20};
constexpr rgb black_key_lane = {10, 10, 15};
constexpr rgb octave_line = {44, 44, 60};
constexpr rgb time_line = {30, 30, 42};
constexpr rgb floor_line = {110, 40, 40};
constexpr rgb noise_lane = {24, 24, 24};
constexpr rgb white_key = {200, 200, 200};
constexpr rgb black_key = {40, 40, 40};
constexpr rgb ink = {170, 170, 170};

// Distinct hues, loud enough to read on the dark ground; channels past the end reuse them.
constexpr uint32_t palette[] = {0xFF5050, 0x50A0FF, 0x60E060, 0xFFC040, 0xD070FF,
                                0x40E0E0, 0xFF80C0, 0xC0C0C0, 0xA0FF40, 0xFF9060};
constexpr int palette_size = sizeof palette / sizeof palette[0];

// 3x5 glyphs, one byte a row, bit 2 the left pixel.
struct glyph {
    char c;
    uint8_t rows[5];
};
constexpr glyph font[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'s', {0, 3, 2, 1, 6}}, {'C', {7, 4, 4, 4, 7}},
};

class canvas {
public:
    canvas(int w, int h) : img_{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 3)} {}

    void set(int x, int y, rgb c)
    {
        if (uint8_t *p = at(x, y)) {
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    // Keeps the brighter of what is there and `c`, per component, so overlapping channels mix.
    void lighten(int x, int y, rgb c)
    {
        if (uint8_t *p = at(x, y)) {
            p[0] = std::max(p[0], c.r);
            p[1] = std::max(p[1], c.g);
            p[2] = std::max(p[2], c.b);
        }
    }
    void fill(int x, int y, int w, int h, rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, c);
    }
    void text(int x, int y, const char *s, rgb c)
    {
        for (; *s; ++s, x += 4)
            for (const glyph &g : font)
                if (g.c == *s)
                    for (int j = 0; j < 5; ++j)
                        for (int i = 0; i < 3; ++i)
                            if (g.rows[j] & (4 >> i))
                                set(x + i, y + j, c);
    }
    roll_image take() { return std::move(img_); }

private:
    uint8_t *at(int x, int y)
    {
        if (x < 0 || y < 0 || x >= img_.width || y >= img_.height)
            return nullptr;
        return img_.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(img_.width) + static_cast<size_t>(x)) * 3;
    }
    roll_image img_;
};

bool black_key_note(int note)
{
    const int k = note % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

int note_top(int note)
{
    return margin + (note_high - note) * note_px;
}

// The nearest note of a period, held to the lanes drawn.
int period_note(int32_t period)
{
    const double f = tone_clock / period;
    const int n = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(f / 440.0)));
    return std::clamp(n, note_low, note_high);
}

// A channel colour at a volume: a quarter bright at the quietest, full at 255.
rgb shade(uint32_t colour, int32_t volume)
{
    const double k = 0.25 + 0.75 * std::clamp(volume, 0, VOLUME_MAX) / VOLUME_MAX;
    auto part = [k](uint32_t v) { return static_cast<uint8_t>(std::lround((v & 0xFF) * k)); };
    return {part(colour >> 16), part(colour >> 8), part(colour)};
}

// Seconds between labelled marks: the first of these that leaves room for the labels.
int label_seconds(double px_per_second)
{
    static const int steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
    for (int s : steps)
        if (s * px_per_second >= label_spacing_px)
            return s;
    return 7200;
}

void draw_grid(canvas &c, int columns, int seconds_step, int rate, int tpc)
{
    const int notes_h = (note_high - note_low + 1) * note_px;
    c.fill(keys_px, margin, columns, notes_h, background);
    for (int n = note_low; n <= note_high; ++n) {
        const int y = note_top(n);
        if (black_key_note(n))
            c.fill(keys_px, y, columns, note_px, black_key_lane);
        c.fill(label_px, y, keys_px - label_px - 1, note_px - 1, black_key_note(n) ? black_key : white_key);
        if (n % 12 == 0) {
            c.fill(keys_px, y + note_px - 1, columns, 1, octave_line);
            char label[8];
            std::snprintf(label, sizeof label, "C%d", n / 12 - 1);
            c.text(2, y - 1, label, ink);
        }
    }
    const long long major_ticks = static_cast<long long>(seconds_step) * rate;
    for (long long t = major_ticks; t / tpc < columns; t += major_ticks)
        c.fill(keys_px + static_cast<int>(t / tpc), margin, 1, notes_h, time_line);
    // Below this line lie the bass notes that the SN76489's tone channels cannot play.
    const int floor_y = note_top(note_sn_floor) + note_px - 1;
    for (int x = 0; x < columns; x += 4)
        c.fill(keys_px + x, floor_y, 2, 1, floor_line);
}

void draw_ruler(canvas &c, int y0, int columns, int rows, int rate, int tpc, int seconds_step)
{
    c.fill(keys_px, y0, columns, 1, ink);
    const double px_per_second = static_cast<double>(rate) / tpc;
    if (px_per_second >= 4)
        for (long long t = 0; t / tpc < columns; t += rate)
            c.fill(keys_px + static_cast<int>(t / tpc), y0, 1, 3, ink);
    const long long major_ticks = static_cast<long long>(seconds_step) * rate;
    for (long long t = 0; t <= rows && t / tpc < columns; t += major_ticks) {
        const int x = keys_px + static_cast<int>(t / tpc);
        c.fill(x, y0, 1, 6, ink);
        char label[24];
        std::snprintf(label, sizeof label, "%llds", t / rate);
        c.text(x + 2, y0 + 8, label, ink);
        std::snprintf(label, sizeof label, "%lld", t);
        c.text(x + 2, y0 + 15, label, ink);
    }
}

}  // namespace

uint32_t roll_colour(int n)
{
    return palette[n % palette_size];
}

roll_image roll_draw(const std::vector<roll_channel> &channels, int rows, int rate, roll_counts &counts)
{
    rate = std::max(rate, 1);
    rows = std::max(rows, 0);
    const int tpc = std::max(1, (rows + max_columns - 1) / max_columns);
    const int columns = std::max(1, (rows + tpc - 1) / tpc);
    int noise_lanes = 0;
    for (const roll_channel &ch : channels)
        noise_lanes += ch.noise;

    const int notes_h = (note_high - note_low + 1) * note_px;
    const int noise_y = margin + notes_h + noise_gap;
    const int ruler_y = noise_y + noise_lanes * noise_lane_step + ruler_gap;
    canvas c(keys_px + columns + margin, ruler_y + ruler_px + margin);
    const int seconds_step = label_seconds(static_cast<double>(rate) / tpc);
    draw_grid(c, columns, seconds_step, rate, tpc);
    for (int k = 0; k < noise_lanes; ++k)
        c.fill(keys_px, noise_y + k * noise_lane_step, columns, noise_lane_px, noise_lane);
    draw_ruler(c, ruler_y, columns, rows, rate, tpc, seconds_step);

    counts = {};
    counts.ticks_per_column = tpc;
    int lane = 0;
    for (size_t ci = 0; ci < channels.size(); ++ci) {
        const roll_channel &ch = channels[ci];
        const uint32_t colour = roll_colour(static_cast<int>(ci));
        const int n = std::min(rows, ch.rows->count());
        for (int r = 0; r < n; ++r) {
            const int32_t tone = ch.rows->tone[static_cast<size_t>(r)];
            const int32_t volume = ch.rows->volume[static_cast<size_t>(r)];
            const int x = keys_px + r / tpc;
            if (ch.noise) {
                if (volume <= 0)
                    continue;
                ++counts.noises;
                // Periodic noise is striped, white noise solid.
                const int step = (tone & NOISE_PERIODIC) ? 2 : 1;
                for (int j = 0; j < noise_lane_px; j += step)
                    c.lighten(x, noise_y + lane * noise_lane_step + j, shade(colour, volume));
                continue;
            }
            const int32_t period = tone & TONE_PERIOD_MASK;
            if (tone <= 7 || volume == 0 || period == 0)
                continue;
            ++counts.notes;
            counts.below_sn += period > sn_period_max;
            const int y = note_top(period_note(period));
            for (int j = 0; j < note_px - 1; ++j)
                c.lighten(x, y + j, shade(colour, volume));
        }
        lane += ch.noise;
    }
    return c.take();
}
