// VGM logs of a loaded song: a 256-byte header, then for every row the register writes of each
// role and a wait of one sixtieth of a second, for the SN76489 or the AY-3-8910.
#pragma once

#include "channel_file.h"

#include <array>
#include <cstdint>
#include <vector>

// Rows of tone channels 1 to 3 and of the noise channel; nullptr for a role without a slot,
// which writes nothing. Rows a channel lacks read as tone word 0 and volume 0.
using vgm_roles = std::array<const channel_rows *, 4>;

// The whole file of a song of `rows` rows: SN76489 writes, or AY-3-8910 writes with `ay`. With a
// `loop_row` of 0 to rows - 1 the header's loop offset points at that row's writes and its loop
// length counts the samples from there to the end; -1 writes no loop.
std::vector<uint8_t> vgm_render(const vgm_roles &roles, int rows, bool ay, int loop_row = -1);
