/*
 * Answers questions about open files through fstat and about names through stat, keeping nothing
 * between calls. A failed call counts as a no, or as -1 for a size.
 */
#include "platform.h"

#include <sys/stat.h>

bool platform_file_is_folder(std::FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

long long platform_file_size(std::FILE *f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

bool platform_same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both fields must match.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool platform_path_is_folder(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_name_taken(const char *path)
{
    struct stat st;
    // stat would follow a dangling link, fail, and report its name as free.
    return lstat(path, &st) == 0;
}

bool platform_path_is_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_path_is_special(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}
