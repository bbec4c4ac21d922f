/*
 * Packs printf-style arguments into a va_list; plain messages go straight to out.file, progress
 * messages through tool_progress_vprint.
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
    va_list args;
    va_start(args, format);
    tool_progress_vprint(out, out.file, format, args);
    va_end(args);
}
