#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int platform_rename_noreplace(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;

    // The file system refuses the flag: a hard link fails on an existing name just the same.
    if (link(from, to) != 0)
        return errno;
    if (unlink(from) != 0) {
        err = errno;
        unlink(to);
        return err;
    }
    return 0;
}
