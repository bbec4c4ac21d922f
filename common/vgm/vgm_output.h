// Console output of the VGM readers: plain messages, and progress messages that quiet mode turns
// into a spinner.
#pragma once

#include "tool_progress.h"

#include <cstdio>

// quiet (set by -q) turns progress messages into spinner steps.
struct vgm_output : tool_progress {
    FILE *file = stdout;  // where every message goes

    explicit vgm_output(FILE *to = stdout, bool quiet_mode = false, int spinner_at = 0) : file(to)
    {
        quiet = quiet_mode;
        spinner = spinner_at;
    }
};

// Prints a message as it is, in every mode.
void vgm_plain(vgm_output &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints a progress message, or in quiet mode "\r" and the next spinner character in its place.
void vgm_progress(vgm_output &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
