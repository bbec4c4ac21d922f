// The piano roll of a song: time across, notes up on a grid fitted to the song, each channel its
// own colour and volume as brightness, periodic noise that follows tone 3 at the pitch it sounds,
// other noise on lanes of its own below the notes, a ruler of ticks and seconds and a legend.
// Another song may be drawn faintly beneath, with the rows where the two differ marked above.
#pragma once

#include "canvas.h"
#include "channel_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One channel to draw; its rows must outlive the drawing.
struct roll_channel {
    std::string name;   // for the tool's count lines
    std::string label;  // for the legend
    bool noise = false;
    int number = 0;  // pairs it with the other song's channel of the same kind and number
    const channel_rows *rows = nullptr;
};

// A song to draw: its channels in their order, `rows` rows at `rate` ticks a second.
// Rows past a channel's end are silent.
struct roll_song {
    std::vector<roll_channel> channels;
    int rows = 0;
    int rate = 0;
    // Periodic noise that follows tone 3 sounds a pitch, as on the SN76489 (not on the AY-3-8910).
    bool noise_pitch = true;
};

struct roll_options {
    bool full_range = false;          // the whole grid of notes, not one fitted to the song
    const roll_song *other = nullptr;  // drawn faintly beneath, its differences marked
    std::string other_label = {};      // the other song in the legend
};

// Notes are MIDI numbers (60 is middle C); the full grid runs from A0 (period 4095) to G#9.
constexpr int ROLL_NOTE_LOWEST = 21;
constexpr int ROLL_NOTE_HIGHEST = 128;
// Semitones left free below the lowest and above the highest note of a fitted grid.
constexpr int ROLL_NOTE_MARGIN = 3;

// What the drawing shows, for the tool's count lines.
struct roll_counts {
    int notes = 0;           // audible tone rows drawn
    int below_sn = 0;        // of them, rows whose period the SN76489 cannot hold (above 1023)
    int noises = 0;          // audible noise rows drawn
    int pitched_noises = 0;  // of them, periodic noise following tone 3, drawn on the notes
    int ticks_per_column = 1;
    int note_low = 0;  // the grid drawn
    int note_high = 0;
    // With another song: the rows where a channel's note or level differs, and for each channel
    // (this song's in order, then those only the other song has) its name and rows that differ.
    int rows_differing = 0;
    std::vector<std::pair<std::string, int>> channels_differing = {};
};

// Colour of the n-th channel of a song (0xRRGGBB), the same in every picture.
uint32_t roll_colour(int n);

// The name of a note, such as "C4" or "F#1".
std::string roll_note_name(int note);

// Whether a noise row's tone word is periodic noise following tone 3: periodic, and marked as
// following tone 3 or at a period other than the three fixed rates (16, 32, 64), which the SN
// mapping pass puts into tone 3. Its period is then tone 3's, and it sounds 15 times lower.
bool roll_noise_follows_tone3(int32_t tone);

// Draws the song, fitted or full grid as the options say.
roll_image roll_draw(const roll_song &song, const roll_options &options, roll_counts &counts);
