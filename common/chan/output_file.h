// The one way a run writes an output file. The new file is created exclusively under a fresh name
// beside its target (a file or link planted under that name is never written through), written,
// flushed and checked, then renamed into place; what the target held (a file, or a symbolic link,
// which is replaced, never followed) is moved aside for that moment and removed once the new file
// stands, or put back when the rename fails. A device or a pipe named as the output is written
// straight. An output never names one of the files the run reads.
//
// The fresh file is noted with file_undo, so a failed run removes it with the run's other outputs.
#pragma once

#include <cstdio>
#include <string>

// Notes a file the run reads, so that no output of the run may be that file.
void output_file_note_input(const std::string &name);

// The noted input that `target` names (the same file under any name, a hard or symbolic link
// included); empty when it names none.
std::string output_file_input_named(const std::string &target);

// Opens the output for binary writing. For a device or pipe that is the target itself; otherwise a
// fresh file beside it, made under the first free name "<target>.tmp<n>". nullptr with errno set
// when it cannot be made. The caller checks output_file_input_named first.
std::FILE *output_file_open(const std::string &target);

// Puts the file that output_file_open gave for `target`, now closed without error, into place.
// Returns 0, or the system error number of the rename that failed; the new file then stays under
// its fresh name for the undo to remove, and the target as it was.
int output_file_commit(const std::string &target);

// The fresh name the file for `target` is written under until output_file_commit; the target itself
// for a device or pipe, and empty for a target output_file_open has not opened.
std::string output_file_fresh_name(const std::string &target);

// Asks that the file for `target`, once complete, stay under its fresh name when output_file_commit
// cannot rename it into place, instead of going with the run's other outputs when the run fails.
void output_file_keep_unplaced(const std::string &target);

// The fresh name under which a complete file for `target` stays because output_file_commit could
// not put it in place (see output_file_keep_unplaced); empty when there is none.
std::string output_file_kept(const std::string &target);
