// The few operating-system calls the toolkit needs, behind plain functions.
// posix/ implements them for Linux; another system gets a folder of its own beside it.
#pragma once

// Renames `from` to `to` without ever replacing an existing `to`.
// Returns 0 on success, otherwise the system error number (EEXIST when `to` is taken).
int platform_rename_noreplace(const char *from, const char *to);
