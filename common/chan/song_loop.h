// The loop point of a song: the row where the part that repeats starts. It lives in a one-line
// text file beside the song, holding the row as a decimal number: "<prefix>loop.<rate>hz" beside
// the channel files of a song set ("tune_loop.60hz" beside "tune_ton00.60hz"), "<name>.loop"
// beside a PSG file. A song without one does not loop.
#pragma once

#include <cstdio>
#include <string>

// One song's loop point as a run holds it.
struct song_loop {
    std::string name;      // the loop file's name
    bool present = false;  // false: the song does not loop
    int row = 0;           // the loop row, 0 or more
};

// The loop file of a song set: prefix (up to and including its last underscore), "loop.", rate, "hz".
std::string song_loop_name(const std::string &prefix, int rate);
// The loop file beside a PSG file: its name + ".loop".
std::string song_loop_psg_name(const std::string &psg);
// The loop file of the song that a channel file belongs to; empty for a name that is no song set's.
std::string song_loop_name_of_channel(const std::string &channel);

// Reads the loop file `name`. Absent: not present. A file whose first line is not a decimal row
// number of 0 or more prints "Warning: loop file '%s' holds no row number - ignored\n" and is not
// present (it is then left alone). A present file is noted as an input of the run.
song_loop song_loop_read(const std::string &name);

// Moves the loop row by `offset` rows in a song now `rows` long. A row that falls before the first
// row prints "Loop row %d is trimmed away - the song no longer loops\n", one at or past the end
// "Loop row %d lies past the end (%d rows) - the song no longer loops\n"; the loop is then dropped.
void song_loop_move(song_loop &loop, int offset, int rows);

// Backs up a present loop file to its backup name, noted for the undo; false after
// "Error renaming '%s' to '%s', code %d\n".
bool song_loop_backup(const song_loop &loop, const char *backup_word);
// Backs up, like channel_tool_backup_existing, a file standing under `name` that a run is about to
// replace; nothing there is no error.
bool song_loop_backup_existing(const std::string &name, const char *backup_word);

// Writes the loop row as the file's one line and closes the file. Returns 0, or the system error
// number of a failed write or close.
int song_loop_file_write(FILE *f, int row);
// Writes a present loop under `name` through the output transaction, announced "Writing: %s\n";
// nothing for a loop that is not present. False after the message of a failure.
bool song_loop_write(const song_loop &loop, const std::string &name);
// The frame's step for a song tool that changed row positions: writes the loop back under its own
// name; gives TOOL_GO_ON, or 1 after a failure (the frame then puts the whole song back).
int song_loop_write_back(const song_loop &loop);
// The frame's step for a song tool about to move rows: reads the song's loop file into `loop` and
// backs it up with the channel files; gives TOOL_GO_ON, or 1 after a failed rename.
int song_loop_take(const std::string &prefix, int rate, const char *backup_word, song_loop &loop);
