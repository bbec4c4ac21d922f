/*
 * Converts names between byte strings and the system's wide strings, and system error codes into
 * errno numbers. A failed conversion gives an empty string.
 */
#include "win32_names.h"

#include <cerrno>

std::wstring win32_wide_name(const char *name)
{
    const int len = static_cast<int>(std::char_traits<char>::length(name));
    if (len == 0)
        return {};
    for (UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        // Without this flag, bad UTF-8 would turn into replacement characters and the ANSI code
        // page would never get its turn. A name ending in the lone byte 0xE9 fails here and goes
        // to the second pass.
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(page, flags, name, len, nullptr, 0);
        if (n <= 0)
            continue;
        // The explicit length leaves the terminating zero out of n, so nothing is trimmed
        // afterwards.
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(page, flags, name, len, wide.data(), n);
        return wide;
    }
    return {};
}

std::string win32_utf8(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes n count the terminating zero: "ab" gives 3, an empty text 1, a failure
    // 0.
    if (n <= 1)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.pop_back();
    return s;
}

int win32_errno(DWORD error)
{
    // Linux's numbers, written out: the runtime's own errno.h differs for some of them.
    struct pair {
        DWORD error;
        int number;
    };
    static const pair table[] = {
        {ERROR_FILE_NOT_FOUND, 2},      {ERROR_PATH_NOT_FOUND, 2},      {ERROR_INVALID_DRIVE, 2},
        {ERROR_BAD_NETPATH, 2},         {ERROR_BAD_EXE_FORMAT, 8},      {ERROR_NOT_ENOUGH_MEMORY, 12},
        {ERROR_OUTOFMEMORY, 12},        {ERROR_ACCESS_DENIED, 13},      {ERROR_SHARING_VIOLATION, 13},
        {ERROR_LOCK_VIOLATION, 13},     {ERROR_CURRENT_DIRECTORY, 13},  {ERROR_FILE_EXISTS, 17},
        {ERROR_ALREADY_EXISTS, 17},     {ERROR_NOT_SAME_DEVICE, 18},    {ERROR_DIRECTORY, 20},
        {ERROR_INVALID_NAME, 22},       {ERROR_BAD_PATHNAME, 22},       {ERROR_INVALID_PARAMETER, 22},
        {ERROR_TOO_MANY_OPEN_FILES, 24}, {ERROR_DISK_FULL, 28},         {ERROR_HANDLE_DISK_FULL, 28},
        {ERROR_WRITE_PROTECT, 30},      {ERROR_BROKEN_PIPE, 32},        {ERROR_NO_DATA, 32},
        {ERROR_FILENAME_EXCED_RANGE, 36}, {ERROR_DIR_NOT_EMPTY, 39},
    };
    for (const pair &p : table)
        if (p.error == error)
            return p.number;
    // A code without a row passes through as its Windows number.
    return static_cast<int>(error);
}
