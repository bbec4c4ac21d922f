// Console output of the VGM readers: plain messages, and progress messages that quiet mode turns
// into a spinner.
#pragma once

#include <cstdio>

struct vgm_output {
    FILE *file = stdout;  // where every message goes
    bool quiet = false;   // set by -q: progress messages become spinner steps
    int spinner = 0;      // index of the next spinner character, 0..3
};

// Prints a message as it is, in every mode.
void vgm_plain(vgm_output &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints a progress message, or in quiet mode "\r" and the next spinner character in its place.
void vgm_progress(vgm_output &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
