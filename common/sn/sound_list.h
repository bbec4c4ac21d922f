// TI sound lists: the byte form in which the TI-99/4A plays music. The file is a run of blocks and
// nothing else: a count byte n, n SN76489 command bytes sent in order, and a duration byte d; d
// sixtieths of a second pass before the next block, and d = 0 marks the last block. A count of 0 is
// a link: the next two bytes are the big-endian address of the block to go on with.
#pragma once

#include "common/chan/channel_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The longest a block can last; a longer stretch without change is written as several blocks.
constexpr int SOUND_LIST_MAX_DURATION = 255;

// Rows of tone channels 1 to 3 and of the noise channel after the SN mapping pass (attenuations,
// 10-bit periods, SN noise words); nullptr for a role without a slot, which writes no byte.
using sound_list_roles = std::array<const channel_rows *, 4>;

// Where a looping list goes on after its last row: the loop row, and the address the list is
// loaded at (even), which the link needs. A row of -1, or one not below the row count, ends the
// list with the end block.
struct sound_list_loop {
    int row = -1;
    long base = 0;
};

// The whole list of rows 0 to rows - 1: one block for every row where something audible changes,
// lasting until the next one, then the end block that silences all four channels. Silent rows
// before the first change keep their time in a block that changes nothing; a last row in which
// every role is silent is the end block's own tick, so the list lasts as many ticks as there are
// rows (one more when the last row sounds). A song that never changes is the end block alone.
// With `verbose` prints one line per row: each role's attenuation and tone word, then the bytes written.
//
// With a loop, the block of the loop row sets the whole chip state, starts at an even address, and
// the list ends with a link to it in place of the end block.
std::vector<uint8_t> sound_list_bytes(const sound_list_roles &roles, int rows, bool verbose,
                                      sound_list_loop loop = {});

// Writes `bytes` to an open file and flushes it (the file stays open). Returns 0, or the system
// error number of a failed write or flush.
int sound_list_write(std::FILE *f, const std::vector<uint8_t> &bytes);

// One block as found in a list.
struct sound_list_block {
    size_t offset = 0;              // of its count byte
    int count = 0;                  // the count byte; 0 for a link
    std::vector<uint8_t> bytes;     // count command bytes; those the data lacks read as 0
    int duration = 0;               // 0 when the data ends first
    bool cut = false;               // the data ends inside the block
    int link = 0;                   // a link's address; bytes the data lacks count as 0
    size_t next = 0;                // offset just past the block
};

// Reads the block whose count byte is at `offset` (below `size`); never reads past `size`.
sound_list_block sound_list_read_block(const uint8_t *data, size_t size, size_t offset);

// A load address as TI programmers write it, ">hhhh" or "0xhhhh" (one to four hex digits).
// False, leaving `address` alone, for anything else.
bool sound_list_parse_address(const char *text, long *address);
