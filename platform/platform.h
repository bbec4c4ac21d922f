// The few operating-system calls the toolkit needs, behind plain functions.
// posix/ implements them for Linux; another system gets a folder of its own beside it.
#pragma once

#include <cstdio>

// Renames `from` to `to` without ever replacing an existing `to`.
// Returns 0 on success, otherwise the system error number (EEXIST when `to` is taken).
int platform_rename_noreplace(const char *from, const char *to);

// True when the open file is a folder (some systems open folders for reading).
bool platform_file_is_folder(std::FILE *f);
