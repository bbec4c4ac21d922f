// The SN mapping pass: fits three tone channels and a noise channel to what the SN76489 can play,
// in place. Volumes become attenuations (0 loudest, 15 silent), periods are cut to 10 bits, and the
// noise word becomes the chip's noise control value: rate code in bits 0-1 (0-2 fixed rates, 3
// following tone 3), bit 2 for white noise, NOISE_TRIGGER kept. A noise that needs a rate of its own
// takes over tone 3 where a tone slot is free, or falls back to the nearest fixed rate.
#pragma once

#include "common/chan/channel_file.h"

#include <array>

// SN attenuation of a silent channel.
constexpr int32_t SN_ATTENUATION_SILENT = 15;

// What the pass changed: the first three without audible loss, the last two with it.
struct sn_map_counts {
    int custom_noises = 0;  // noises given tone 3's period without moving a note
    int tones_moved = 0;    // notes moved or exchanged to let tone 3 carry the noise's period
    int mutes_mapped = 0;   // silent rows that took the tone word of the row before
    int tones_clipped = 0;  // periods above 1023 cut to 1023
    int noises_mapped = 0;  // noises moved to the nearest fixed rate
};

// prep: every way of freeing tone 3 is tried, including exchanging notes with a playing tone of the
// noise's period. cue: a noise whose rate needs tone 3 while all three tones sound goes straight
// to the nearest fixed rate.
enum class sn_map_mode { prep, cue };

// Runs the pass on rows 0 to rows - 1 of the slots T1, T2, T3, N. A null slot is absent: it is left
// out of every step, a move that would use it is not tried, and without N the noise mapping is
// skipped. Every present slot holds at least `rows` rows (for the exporters' channel table,
// channel_table_fit_rows sees to that).
sn_map_counts sn_map_pass(const std::array<channel_rows *, 4> &slots, int rows, sn_map_mode mode);

// Prints the five counts, one line each, in the order of sn_map_counts.
void sn_map_print(const sn_map_counts &counts);
