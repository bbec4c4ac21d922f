#include "platform.h"
#include "win32_names.h"

int platform_rename_noreplace(const char *from, const char *to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target; without
    // MOVEFILE_COPY_ALLOWED it stays one rename, as on Linux, never a copy across volumes.
    if (MoveFileExW(win32_wide_name(from).c_str(), win32_wide_name(to).c_str(), 0))
        return 0;
    return win32_errno(GetLastError());
}
