/*
 * Prints formatted messages to the chosen stream, replacing progress messages with a spinner in
 * quiet mode.
 */
#include "vgm_output.h"

#include <cstdarg>

void vgm_plain(vgm_output &out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(out.file, format, args);
    va_end(args);
}

void vgm_progress(vgm_output &out, const char *format, ...)
{
    static const char spinner_chars[] = "|/-\\";
    if (out.quiet) {
        // The carriage return makes each character overwrite the last; format and arguments go
        // unused.
        std::fprintf(out.file, "\r%c", spinner_chars[out.spinner]);
        out.spinner = (out.spinner + 1) % 4;
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(out.file, format, args);
    va_end(args);
}
