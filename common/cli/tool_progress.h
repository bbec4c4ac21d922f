// Progress messages of tools with a quiet mode: printed as they are, or in quiet mode replaced by
// a carriage return and the next character of a spinner, so the user still sees the tool working.
#pragma once

#include <cstdarg>
#include <cstdio>

struct tool_progress {
    bool quiet = false;  // progress messages become spinner steps
    int spinner = 0;     // index of the next spinner character, 0..3
};

// Prints a progress message to `out`, or in quiet mode "\r" and the next character of "|/-\\".
void tool_progress_print(tool_progress &p, std::FILE *out, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with the arguments as a va_list.
void tool_progress_vprint(tool_progress &p, std::FILE *out, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));
