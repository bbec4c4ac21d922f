// Identification of VGM data: the header report and the single pass over the commands.
#pragma once

#include "vgm_buffer.h"
#include "vgm_output.h"

#include <cstddef>
#include <cstdint>

// The most bytes chipsniff holds; longer files and longer unwrapped data are cut here.
constexpr std::size_t SNIFF_BUFFER_SIZE = 1048576;

// What the header fixes for the command scan.
struct sniff_layout {
    std::uint64_t start = 0x40;       // offset of the first command
    std::uint64_t end = 0;            // the scan stops before this offset
    unsigned samples_per_tick = 735;  // 0 when the rate is above 44100 Hz
};

// Reports the version, rate and chips the header of `buf` declares and fills `layout`.
// Returns 0, or -1 after its message when the SN shift register width cannot be handled.
int sniff_header_report(const vgm_buffer &buf, vgm_output &out, sniff_layout &layout);

// Walks the commands from layout.start to layout.end (or the end command) once, printing warnings
// about what cannot be replayed faithfully. Returns 0, or -1 after its message at an unknown command.
int sniff_command_scan(const vgm_buffer &buf, vgm_output &out, const sniff_layout &layout);

// Unwraps gzip when the tag is missing, then reports the header and scans the commands.
// Returns the exit code: 0 after "** DONE **", -1 after the message of the failure.
int sniff_identify(vgm_buffer &buf, vgm_output &out);
