// The VGM import: the SN76489 and AY-3-8910 writes of a VGM file replayed into channel rows, one
// row per tick of the file's rate.
#pragma once

#include "common/chan/channel_file.h"
#include "common/vgm/vgm_buffer.h"
#include "common/vgm/vgm_output.h"

#include <cstdint>
#include <vector>

// One channel of an imported chip.
struct import_channel {
    bool noise = false;
    int chip_channel = 0;  // 1 to 3 for the tones of its chip, 4 for its noise
    bool ay = false;       // a channel of an AY, whose tone channels carry its noise
    channel_rows rows;
};

// What the import gives.
struct vgm_import {
    int rate = 60;                        // ticks per second: 60 or 50
    int rows = 0;                         // rows of every channel
    std::vector<import_channel> channels; // four per chip: the SN, its second, the AY, its second
    long long skipped = 0;                // commands not replayed: other chips, data, stereo
    int loop_row = -1;                    // the row where the loop offset's command falls; -1 for none
};

// A period in a chip's own units as a tone word period: rounded to the nearest step of the
// reference divider, at least 1 and at most 0xFFF. `scale` is reference units per chip unit.
int32_t vgm_import_period(int32_t period, double scale);

// Reads the header and replays the commands once through, printing what it finds (chips, clocks,
// rate, the loop point, other chips in a warning). The loop point is kept when it falls on a row of
// the song. Returns false after the message of a failure:
// no chip to import, no data, or a command byte the format does not have. Stops with a message,
// keeping the rows read, when the song reaches CHANNEL_MAX_ROWS rows. On an SN clocked more than a
// quarter-tone from the reference, its fixed noises then follow tone 3 where it is free
// (fixed_noise.h), and a warning counts the noise rows that keep a fixed rate.
bool vgm_import_run(const vgm_buffer &buf, vgm_output &out, vgm_import &result);
