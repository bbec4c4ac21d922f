// Fixed noise rates of an SN76489 on another clock. The chip's three fixed rates are fractions of
// its clock, so unlike tones they cannot be rescaled in place; a noise at a fixed rate is played
// instead as a noise following tone 3, with tone 3 silently holding the rescaled period, wherever
// tone 3 is free for the whole of that noise.
#pragma once

#include "common/chan/channel_file.h"

// Noise rows of one SN after the mapping.
struct fixed_noise_counts {
    long long followed = 0;  // sounding rows of fixed noises now following tone 3
    long long kept = 0;      // sounding rows of fixed noises that keep their fixed rate
};

// True when fixed rates scaled by `scale` (reference clock / chip clock) move by more than a
// quarter-tone, so that the difference is heard.
bool fixed_noise_moves(double scale);

// Maps the fixed noises of one SN's tone 3 and noise channel, rows 0 to rows - 1. A noise runs from
// the row of a noise control write (NOISE_TRIGGER) to the row before the next one. A noise at a
// fixed rate (16, 32, 64) whose sounding rows all find tone 3 silent becomes a noise following
// tone 3 (NOISE_TONE3_RATE) at the fixed period times `scale`, rounded; tone 3 takes that period at
// volume 0 in the rows where it is silent, and in the others the noise word takes tone 3's period,
// as the replay writes every noise that follows tone 3. Other noises are left as they are.
fixed_noise_counts fixed_noise_follow_tone3(channel_rows &tone3, channel_rows &noise, int rows, double scale);
