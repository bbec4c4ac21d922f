#include "tool_progress.h"

#include <cstdarg>

void tool_progress_vprint(tool_progress &p, std::FILE *out, const char *format, va_list args)
{
    static const char spinner_chars[] = "|/-\\";
    if (p.quiet) {
        std::fprintf(out, "\r%c", spinner_chars[p.spinner]);
        p.spinner = (p.spinner + 1) % 4;
        return;
    }
    std::vfprintf(out, format, args);
}

void tool_progress_print(tool_progress &p, std::FILE *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    tool_progress_vprint(p, out, format, args);
    va_end(args);
}
