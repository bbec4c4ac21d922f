// Writing an imported song as a song set of channel files.
#pragma once

#include "vgm_import.h"

#include <string>

// Writes every channel that sounds, and a silent tone 3 whose periods set the rate of a noise
// that follows it, as "<prefix>_tonNN.<rate>hz" or "<prefix>_noiNN.<rate>hz", numbered from 0 in
// chip order (tone and noise channels share the count). Each file is written under a temporary
// name first; only once all are written are the old channel files of the song at that rate
// (numbers 0 to 99 of both kinds) removed and the new ones renamed into place, so a failure
// leaves no half-written file and the old song as it was. Prints "Writing: %s\n" per file and the
// message of a failure. Returns the number of files written, or -1 on failure.
int song_out_write(const vgm_import &song, const std::string &prefix, vgm_output &out);
