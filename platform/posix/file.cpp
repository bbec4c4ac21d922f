#include "platform.h"

#include <sys/stat.h>

bool platform_file_is_folder(std::FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}
