#include "roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int note_px = 4;
// The lowest note the SN76489 plays: period 1023, about 109.3 Hz (A2).
constexpr int note_sn_floor = 45;
constexpr int32_t sn_period_max = 1023;
// A grid fitted to the song spans at least an octave, so it holds a C and its label.
constexpr int fitted_span_min = 12;
// The grid of a song without notes: the octave above middle C and the margins.
constexpr int empty_low = 60;
constexpr int empty_high = 72;

// Frequency of period 1 at the SN76489's clock of 3579545 Hz (divided by 32).
constexpr double tone_clock = 111860.8;
// Periodic noise repeats every 15 shifts of its register, one shift a period of tone 3.
constexpr int32_t periodic_noise_steps = 15;

constexpr int margin = 4;
constexpr int keys_px = 28;   // octave labels, then the keyboard
constexpr int label_px = 14;  // where the keyboard starts
// Above the notes, a line for each channel marks the rows where it differs from the other song.
constexpr int marks_line = 4;
constexpr int marks_px = 3;
constexpr int marks_gap = 3;
constexpr int noise_gap = 6;  // between the notes and the first noise lane
constexpr int noise_lane_px = 10;
constexpr int noise_lane_step = 12;
constexpr int ruler_gap = 4;
constexpr int ruler_px = 21;
constexpr int legend_gap = 6;
constexpr int legend_line = 11;
constexpr int swatch_px = 7;
constexpr int legend_spacing = 12;  // between the entries of one legend line

// Past this many columns a column holds several ticks, so long songs stay a sensible width.
constexpr int max_columns = 2400;
// Labelled ruler marks stand at least this far apart.
constexpr int label_spacing_px = 56;

constexpr rgb background = {14, 14, 20};
constexpr rgb black_key_lane = {10, 10, 15};
constexpr rgb octave_line = {44, 44, 60};
constexpr rgb time_line = {30, 30, 42};
constexpr rgb floor_line = {110, 40, 40};
constexpr rgb noise_lane = {24, 24, 24};
constexpr rgb white_key = {200, 200, 200};
constexpr rgb black_key = {40, 40, 40};
constexpr rgb ink = {170, 170, 170};
constexpr rgb marks_ground = {30, 30, 30};
// The other song's channels without a partner in this one.
constexpr uint32_t unpaired_colour = 0xA0A0A0;

// Distinct hues, loud enough to read on the dark ground; channels past the end reuse them.
constexpr uint32_t palette[] = {0xFF5050, 0x50A0FF, 0x60E060, 0xFFC040, 0xD070FF,
                                0x40E0E0, 0xFF80C0, 0xC0C0C0, 0xA0FF40, 0xFF9060};
constexpr int palette_size = sizeof palette / sizeof palette[0];

bool black_key_note(int note)
{
    const int k = note % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// The nearest note of a period, held to the full grid.
int period_note(int32_t period)
{
    const double f = tone_clock / period;
    const int n = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(f / 440.0)));
    return std::clamp(n, ROLL_NOTE_LOWEST, ROLL_NOTE_HIGHEST);
}

// What one row of a channel sounds; rows past the channel's end, or of no channel, are silent.
struct row_sound {
    bool on = false;
    int32_t what = 0;    // tone: the period; noise: the period and the periodic flag
    int32_t volume = 0;
    int32_t pitch = 0;   // the period drawn on the notes, 0 for none
};

row_sound sound_at(const roll_channel *ch, int r, bool noise_pitch)
{
    row_sound s;
    if (!ch || r >= ch->rows->count())
        return s;
    const int32_t tone = ch->rows->tone[static_cast<size_t>(r)];
    s.volume = ch->rows->volume[static_cast<size_t>(r)];
    if (ch->noise) {
        s.on = s.volume > 0;
        s.what = tone & (TONE_PERIOD_MASK | NOISE_PERIODIC);
        if (s.on && noise_pitch && roll_noise_follows_tone3(tone))
            s.pitch = (tone & TONE_PERIOD_MASK) * periodic_noise_steps;
    } else {
        s.on = tone > 7 && s.volume != 0;
        s.what = tone & TONE_PERIOD_MASK;
        if (s.on)
            s.pitch = s.what;
    }
    return s;
}

bool sounds_differ(const row_sound &a, const row_sound &b)
{
    return a.on != b.on || (a.on && (a.what != b.what || a.volume != b.volume));
}

// The channel of `song` of the same kind and number, or nullptr.
const roll_channel *partner(const roll_song &song, const roll_channel &ch)
{
    for (const roll_channel &c : song.channels)
        if (c.noise == ch.noise && c.number == ch.number)
            return &c;
    return nullptr;
}

// The lowest and highest note of the song's drawn notes; false when it has none.
bool note_span(const roll_song &song, int &low, int &high)
{
    bool any = false;
    for (const roll_channel &ch : song.channels)
        for (int r = 0; r < std::min(song.rows, ch.rows->count()); ++r)
            if (const row_sound s = sound_at(&ch, r, song.noise_pitch); s.pitch > 0) {
                const int n = period_note(s.pitch);
                low = any ? std::min(low, n) : n;
                high = any ? std::max(high, n) : n;
                any = true;
            }
    return any;
}

// The grid: the notes of both songs with a margin, at least an octave, within the full grid.
void fit_grid(const roll_song &song, const roll_options &options, int &low, int &high)
{
    low = ROLL_NOTE_LOWEST;
    high = ROLL_NOTE_HIGHEST;
    if (options.full_range)
        return;
    int lo = 0, hi = 0, other_lo = 0, other_hi = 0;
    bool any = note_span(song, lo, hi);
    if (options.other && note_span(*options.other, other_lo, other_hi)) {
        lo = any ? std::min(lo, other_lo) : other_lo;
        hi = any ? std::max(hi, other_hi) : other_hi;
        any = true;
    }
    if (!any) {
        lo = empty_low;
        hi = empty_high;
    }
    lo -= ROLL_NOTE_MARGIN;
    hi += ROLL_NOTE_MARGIN;
    if (const int short_by = fitted_span_min - (hi - lo); short_by > 0) {
        lo -= short_by / 2;
        hi += short_by - short_by / 2;
    }
    low = std::max(lo, ROLL_NOTE_LOWEST);
    high = std::min(hi, ROLL_NOTE_HIGHEST);
}

// A channel colour at a volume: `low` bright at the quietest, full at 255.
rgb shade(uint32_t colour, int32_t volume, double low = 0.25)
{
    const double k = low + (1 - low) * std::clamp(volume, 0, VOLUME_MAX) / VOLUME_MAX;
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

struct legend_entry {
    std::string label;
    uint32_t colour;
    bool faint;  // drawn as the other song's notes are
};

int legend_entry_px(const legend_entry &e)
{
    return swatch_px + font_advance(font_size::large) * (1 + static_cast<int>(e.label.size()));
}

// A channel of this song and its partner in the other; either may be missing.
struct channel_pair {
    const roll_channel *mine;
    const roll_channel *other;
    uint32_t colour;
};

std::vector<channel_pair> channel_pairs(const roll_song &song, const roll_song &other)
{
    std::vector<channel_pair> pairs;
    for (size_t i = 0; i < song.channels.size(); ++i)
        pairs.push_back({&song.channels[i], partner(other, song.channels[i]), roll_colour(static_cast<int>(i))});
    for (const roll_channel &ch : other.channels)
        if (!partner(song, ch))
            pairs.push_back({nullptr, &ch, unpaired_colour});
    return pairs;
}

// Where everything lies in the picture.
struct layout {
    int low, high;  // the grid of notes
    int rows, tpc, columns;
    int noise_lanes;  // one for each noise channel of the song
    int marks_y;  // -1 without another song
    int notes_y, noise_y, ruler_y, legend_y;
    std::vector<std::pair<int, int>> legend_at;  // where each legend entry starts
    int width, height;

    int note_top(int note) const { return notes_y + (high - note) * note_px; }
    int notes_h() const { return (high - low + 1) * note_px; }
};

layout lay_out(const roll_song &song, const roll_options &options, int marks_lines,
               const std::vector<legend_entry> &legend)
{
    layout l{};
    fit_grid(song, options, l.low, l.high);
    l.rows = std::max({song.rows, options.other ? options.other->rows : 0, 0});
    l.tpc = std::max(1, (l.rows + max_columns - 1) / max_columns);
    l.columns = std::max(1, (l.rows + l.tpc - 1) / l.tpc);
    l.noise_lanes = 0;
    for (const roll_channel &ch : song.channels)
        l.noise_lanes += ch.noise;

    int y = margin;
    l.marks_y = -1;
    if (options.other) {
        l.marks_y = y;
        y += marks_lines * marks_line + marks_gap;
    }
    l.notes_y = y;
    l.noise_y = l.notes_y + l.notes_h() + noise_gap;
    l.ruler_y = l.noise_y + l.noise_lanes * noise_lane_step + ruler_gap;
    l.legend_y = l.ruler_y + ruler_px + legend_gap;

    // The legend runs along its lines as text does, an entry that does not fit starting the next.
    int widest = 0;
    for (const legend_entry &e : legend)
        widest = std::max(widest, legend_entry_px(e));
    l.width = std::max(keys_px + l.columns, keys_px + widest) + margin;
    int x = keys_px, line = 0;
    for (const legend_entry &e : legend) {
        if (x > keys_px && x + legend_entry_px(e) > l.width - margin) {
            x = keys_px;
            ++line;
        }
        l.legend_at.emplace_back(x, l.legend_y + line * legend_line);
        x += legend_entry_px(e) + legend_spacing;
    }
    l.height = l.legend_y + (legend.empty() ? 0 : line + 1) * legend_line + margin;
    return l;
}

void draw_grid(canvas &c, const layout &l, int seconds_step, int rate)
{
    c.fill(keys_px, l.notes_y, l.columns, l.notes_h(), background);
    for (int n = l.low; n <= l.high; ++n) {
        const int y = l.note_top(n);
        if (black_key_note(n))
            c.fill(keys_px, y, l.columns, note_px, black_key_lane);
        c.fill(label_px, y, keys_px - label_px - 1, note_px - 1, black_key_note(n) ? black_key : white_key);
        if (n % 12 == 0) {
            c.fill(keys_px, y + note_px - 1, l.columns, 1, octave_line);
            c.text(2, y - 1, roll_note_name(n).c_str(), ink, font_size::small);
        }
    }
    const long long major_ticks = static_cast<long long>(seconds_step) * rate;
    for (long long t = major_ticks; t / l.tpc < l.columns; t += major_ticks)
        c.fill(keys_px + static_cast<int>(t / l.tpc), l.notes_y, 1, l.notes_h(), time_line);
    // Below this line lie the bass notes that the SN76489's tone channels cannot play.
    if (note_sn_floor >= l.low && note_sn_floor <= l.high) {
        const int floor_y = l.note_top(note_sn_floor) + note_px - 1;
        for (int x = 0; x < l.columns; x += 4)
            c.fill(keys_px + x, floor_y, 2, 1, floor_line);
    }
}

void draw_ruler(canvas &c, const layout &l, int rate, int seconds_step)
{
    const int y0 = l.ruler_y;
    c.fill(keys_px, y0, l.columns, 1, ink);
    const double px_per_second = static_cast<double>(rate) / l.tpc;
    if (px_per_second >= 4)
        for (long long t = 0; t / l.tpc < l.columns; t += rate)
            c.fill(keys_px + static_cast<int>(t / l.tpc), y0, 1, 3, ink);
    const long long major_ticks = static_cast<long long>(seconds_step) * rate;
    for (long long t = 0; t <= l.rows && t / l.tpc < l.columns; t += major_ticks) {
        const int x = keys_px + static_cast<int>(t / l.tpc);
        c.fill(x, y0, 1, 6, ink);
        char label[24];
        std::snprintf(label, sizeof label, "%llds", t / rate);
        c.text(x + 2, y0 + 8, label, ink, font_size::small);
        std::snprintf(label, sizeof label, "%lld", t);
        c.text(x + 2, y0 + 15, label, ink, font_size::small);
    }
}

// The other song's notes are drawn on every other pixel, dimmer, so the song drawn over them stands out.
void plot(canvas &c, int x, int y, rgb colour, bool faint)
{
    if (!faint || (x + y) % 2 == 0)
        c.lighten(x, y, colour);
}

// Draws the rows of one channel: notes on the grid, other noise on its lane (-1: none).
void draw_channel(canvas &c, const layout &l, const roll_song &song, const roll_channel &ch, uint32_t colour,
                  int lane, bool faint, roll_counts *counts)
{
    const int n = std::min(song.rows, ch.rows->count());
    for (int r = 0; r < n; ++r) {
        const row_sound s = sound_at(&ch, r, song.noise_pitch);
        if (!s.on)
            continue;
        const int x = keys_px + r / l.tpc;
        const rgb shaded = faint ? shade(colour, s.volume, 0.15) : shade(colour, s.volume);
        if (ch.noise) {
            if (counts) {
                ++counts->noises;
                counts->pitched_noises += s.pitch > 0;
            }
        } else if (counts && s.pitch > 0) {
            ++counts->notes;
            counts->below_sn += s.pitch > sn_period_max;
        }
        if (s.pitch > 0) {
            const int note = period_note(s.pitch);
            if (note < l.low || note > l.high)
                continue;
            const int y = l.note_top(note);
            for (int j = 0; j < note_px - 1; ++j)
                plot(c, x, y + j, shaded, faint);
        } else if (ch.noise && lane >= 0) {
            // Periodic noise is striped, white noise solid.
            const int step = (s.what & NOISE_PERIODIC) ? 2 : 1;
            const int y = l.noise_y + lane * noise_lane_step;
            for (int j = 0; j < noise_lane_px; j += step)
                plot(c, x, y + j, shaded, faint);
        }
    }
}

// Marks, on each pair's line in its colour, the columns holding a row where the channel's note or
// level differs between the songs, and counts those rows.
void draw_differences(canvas &c, const layout &l, const roll_song &song, const roll_song &other,
                      const std::vector<channel_pair> &pairs, roll_counts &counts)
{
    counts.rows_differing = 0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const channel_pair &p = pairs[k];
        const int y = l.marks_y + static_cast<int>(k) * marks_line;
        c.fill(keys_px, y, l.columns, marks_px, marks_ground);
        counts.channels_differing.push_back({p.mine ? p.mine->name : p.other->name, 0});
    }
    for (int r = 0; r < l.rows; ++r) {
        bool differs = false;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const channel_pair &p = pairs[k];
            if (sounds_differ(sound_at(p.mine, r, song.noise_pitch), sound_at(p.other, r, other.noise_pitch))) {
                differs = true;
                ++counts.channels_differing[k].second;
                c.fill(keys_px + r / l.tpc, l.marks_y + static_cast<int>(k) * marks_line, 1, marks_px,
                       rgb_of(p.colour));
            }
        }
        counts.rows_differing += differs;
    }
}

void draw_legend(canvas &c, const layout &l, const std::vector<legend_entry> &legend)
{
    for (size_t i = 0; i < legend.size(); ++i) {
        const legend_entry &e = legend[i];
        const auto [x, y] = l.legend_at[i];
        for (int j = 0; j < swatch_px; ++j)
            for (int k = 0; k < swatch_px; ++k)
                plot(c, x + k, y + j, e.faint ? shade(e.colour, VOLUME_MAX) : rgb_of(e.colour), e.faint);
        c.text(x + swatch_px + font_advance(font_size::large), y, e.label.c_str(), ink, font_size::large);
    }
}

}  // namespace

uint32_t roll_colour(int n)
{
    return palette[n % palette_size];
}

std::string roll_note_name(int note)
{
    static const char *const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[note % 12] + std::to_string(note / 12 - 1);
}

bool roll_noise_follows_tone3(int32_t tone)
{
    if (!(tone & NOISE_PERIODIC) || (tone & TONE_PERIOD_MASK) == 0)
        return false;
    const int32_t period = tone & TONE_PERIOD_MASK;
    return (tone & NOISE_TONE3_RATE) || (period != 16 && period != 32 && period != 64);
}

roll_image roll_draw(const roll_song &song, const roll_options &options, roll_counts &counts)
{
    const int rate = std::max(song.rate, 1);
    std::vector<legend_entry> legend;
    for (size_t i = 0; i < song.channels.size(); ++i)
        legend.push_back({song.channels[i].label, roll_colour(static_cast<int>(i)), false});
    std::vector<channel_pair> pairs;
    if (options.other) {
        pairs = channel_pairs(song, *options.other);
        for (const channel_pair &p : pairs)
            if (!p.mine)
                legend.push_back({p.other->label + " (beneath only)", p.colour, false});
        legend.push_back({"beneath: " + options.other_label, unpaired_colour, true});
    }
    const layout l = lay_out(song, options, static_cast<int>(pairs.size()), legend);

    canvas c(l.width, l.height);
    const int seconds_step = label_seconds(static_cast<double>(rate) / l.tpc);
    draw_grid(c, l, seconds_step, rate);
    for (int k = 0; k < l.noise_lanes; ++k)
        c.fill(keys_px, l.noise_y + k * noise_lane_step, l.columns, noise_lane_px, noise_lane);
    draw_ruler(c, l, rate, seconds_step);
    draw_legend(c, l, legend);

    counts = {};
    counts.ticks_per_column = l.tpc;
    counts.note_low = l.low;
    counts.note_high = l.high;
    if (options.other) {
        const roll_song &other = *options.other;
        draw_differences(c, l, song, other, pairs, counts);
        int lane = 0;
        for (const channel_pair &p : pairs) {
            if (p.other)
                draw_channel(c, l, other, *p.other, p.colour, p.mine && p.mine->noise ? lane : -1, true, nullptr);
            lane += p.mine && p.mine->noise;
        }
    }
    int lane = 0;
    for (size_t i = 0; i < song.channels.size(); ++i) {
        const roll_channel &ch = song.channels[i];
        draw_channel(c, l, song, ch, roll_colour(static_cast<int>(i)), ch.noise ? lane : -1, false, &counts);
        lane += ch.noise;
    }
    return c.take();
}
