// The piano roll of a song: time across, notes up, each channel its own colour and volume as
// brightness, the noise channels on lanes of their own below the notes, a ruler of ticks and seconds.
#pragma once

#include "channel_file.h"

#include <cstdint>
#include <string>
#include <vector>

// One channel to draw; its rows must outlive the drawing.
struct roll_channel {
    std::string name;
    bool noise = false;
    const channel_rows *rows = nullptr;
};

// An 8-bit RGB picture, rows top to bottom, three bytes a pixel.
struct roll_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// What the drawing shows, for the tool's count lines.
struct roll_counts {
    int notes = 0;        // audible tone rows drawn
    int below_sn = 0;     // of them, rows whose period the SN76489 cannot hold (above 1023)
    int noises = 0;       // audible noise rows drawn
    int ticks_per_column = 1;
};

// Colour of the n-th channel of a song (0xRRGGBB), the same in every picture.
uint32_t roll_colour(int n);

// Draws `rows` rows of every channel at `rate` ticks a second. Rows past a channel's end are silent.
roll_image roll_draw(const std::vector<roll_channel> &channels, int rows, int rate, roll_counts &counts);
