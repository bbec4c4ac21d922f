/*
 * Prints a tool's progress text, or in quiet mode steps a four-character spinner whose position is
 * kept in the caller's struct.
 */
#include "tool_progress.h"

#include <cstdarg>

void tool_progress_print(tool_progress &p, std::FILE *out, const char *format, ...)
{
    static const char spinner_chars[] = "|/-\\";
    if (p.quiet) {
        std::fprintf(out, "\r%c", spinner_chars[p.spinner]);
        p.spinner = (p.spinner + 1) % 4;
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}
