// Writing an imported song as a song set of channel files.
#pragma once

#include "vgm_import.h"

#include <string>

// Backup word of the old channel files an import replaces.
constexpr const char *VGMREAD_BACKUP_WORD = "vgmread";

// What song_out_write did: files written (-1 after a failure) and old files kept as backups.
struct song_out_result {
    int written = -1;
    int backups = 0;
};

// Writes every channel that sounds, as "<prefix>_tonNN.<rate>hz" or "<prefix>_noiNN.<rate>hz",
// numbered from 0 in chip order (tone and noise channels share the count); an SN whose sounding
// noise follows its tone 3 has all three tones written, the silent ones too, so that the readers
// find that tone third. Each file is written under a temporary name first; only once all are
// written are the old channel files of the song at that rate (numbers 0 to 99 of both kinds)
// renamed to their backup names ("<name>.vgmread.old", never replacing a file) and the new ones
// renamed into place. A failure at any step removes what the run made and puts the old files
// back. A song with a loop point also gets its loop file "<prefix>_loop.<rate>hz", and an old one
// is kept like the channel files. Prints "Writing: %s\n" per file and the message of a failure.
song_out_result song_out_write(const vgm_import &song, const std::string &prefix, vgm_output &out);
