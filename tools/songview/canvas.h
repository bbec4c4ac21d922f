// A picture being drawn: an RGB canvas with rectangles, blending and two small bitmap fonts.
#pragma once

#include <cstdint>
#include <vector>

// An 8-bit RGB picture, rows top to bottom, three bytes a pixel.
struct roll_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct rgb {
    uint8_t r, g, b;
};

// A colour given as 0xRRGGBB.
constexpr rgb rgb_of(uint32_t c)
{
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// The fonts: 3x5 digits for the keyboard and the ruler, 5x8 letters, digits and signs for the legend.
enum class font_size { small, large };

// Pixels a character takes across, its gap included.
int font_advance(font_size size);

class canvas {
public:
    canvas(int width, int height);

    // Pixels outside the picture are left alone.
    void set(int x, int y, rgb c);
    // Keeps the brighter of what is there and `c`, per component, so overlapping channels mix.
    void lighten(int x, int y, rgb c);
    void fill(int x, int y, int w, int h, rgb c);
    // Writes `s` from its top left corner; characters without a glyph are drawn as a question mark
    // (the small font has digits, "C", "s" and the space only).
    void text(int x, int y, const char *s, rgb c, font_size size);
    roll_image take();

private:
    uint8_t *at(int x, int y);
    roll_image img_;
};
