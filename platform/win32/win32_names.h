// What the Windows calls of this folder share: file names as the system's wide strings, and the
// system's error numbers as the numbers the messages print on Linux.
#pragma once

#include <string>

#include <windows.h>

// A file name as given, in UTF-8 or (when it is not valid UTF-8) in the system code page.
std::wstring win32_wide_name(const char *name);

// The same text back in UTF-8, as the programs hold every name they print.
std::string win32_utf8(const wchar_t *text);

// The error number a Linux build prints for the same failure; an error without a counterpart
// keeps its Windows number.
int win32_errno(DWORD error);
