// What a run has changed on disk, so that a failure can put the files back as they were before it:
// the inputs it renamed to their backup names and the outputs it created.
#pragma once

#include <cstdio>
#include <string>

// Notes that `name` now lives under `backup`, renamed by this run.
void file_undo_note_backup(const std::string &name, const std::string &backup);

// Notes an output that this run opened for writing. Only a regular file is noted: a device or a
// pipe named as the output is never removed.
void file_undo_note_output(const std::string &name, std::FILE *f);

// Notes a regular file that this run made under `name` without opening it there, such as a
// finished temporary file renamed into place.
void file_undo_note_made(const std::string &name);

// Forgets an output noted with file_undo_note_output or file_undo_note_made: a failed run leaves it.
void file_undo_keep_output(const std::string &name);

// Undoes the run: removes every noted output, then renames every backup back to its own name,
// newest first, never replacing a file. Prints "Failed to remove output file '%s', err %d\n" for an
// output that stays, and "Failed to restore '%s', err %d: its rows are kept in '%s'\n" for an input
// that stays under its backup name. Forgets what it undid. Returns true when everything was undone.
bool file_undo_restore();

// Forgets everything noted, after a run that succeeded.
void file_undo_forget();
