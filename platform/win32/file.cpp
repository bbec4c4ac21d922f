#include "platform.h"
#include "win32_names.h"

#include <io.h>

namespace {

HANDLE handle_of(std::FILE *f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// Opens a name only to look at it: no access asked, every sharing allowed, folders included. The
// console (CON) opens only for reading or writing: it is asked for writing, which changes nothing.
HANDLE open_to_look(const char *path)
{
    const std::wstring name = win32_wide_name(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(name.c_str(), 0, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
        h = CreateFileW(name.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    return h;
}

enum class kind { none, file, folder, special };

kind kind_of(const char *path)
{
    HANDLE h = open_to_look(path);
    if (h == INVALID_HANDLE_VALUE)
        return kind::none;
    kind k = kind::special;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
        k = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? kind::folder : kind::file;
    CloseHandle(h);
    return k;
}

}  // namespace

bool platform_file_is_folder(std::FILE *f)
{
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE h = handle_of(f);
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long platform_file_size(std::FILE *f)
{
    HANDLE h = handle_of(f);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || platform_file_is_folder(f))
        return -1;
    LARGE_INTEGER size;
    return GetFileSizeEx(h, &size) ? static_cast<long long>(size.QuadPart) : -1;
}

bool platform_same_file(const char *a, const char *b)
{
    // The volume and the file index name one file, whichever of its names opened it.
    BY_HANDLE_FILE_INFORMATION ia, ib;
    HANDLE ha = open_to_look(a);
    if (ha == INVALID_HANDLE_VALUE)
        return false;
    HANDLE hb = open_to_look(b);
    bool same = hb != INVALID_HANDLE_VALUE && GetFileInformationByHandle(ha, &ia) &&
                GetFileInformationByHandle(hb, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    if (hb != INVALID_HANDLE_VALUE)
        CloseHandle(hb);
    CloseHandle(ha);
    return same;
}

bool platform_path_is_folder(const char *path)
{
    return kind_of(path) == kind::folder;
}

bool platform_name_taken(const char *path)
{
    // The attributes of a link are its own: a link whose target is gone still takes its name.
    return GetFileAttributesW(win32_wide_name(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool platform_path_is_file(const char *path)
{
    return kind_of(path) == kind::file;
}

bool platform_path_is_special(const char *path)
{
    // NUL, CON and the like, and named pipes: whatever opens as other than a file on a disk.
    return kind_of(path) == kind::special;
}
