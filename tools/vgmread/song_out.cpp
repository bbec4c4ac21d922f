#include "song_out.h"

#include "common/chan/channel_tool.h"
#include "common/chan/file_undo.h"
#include "common/chan/output_file.h"
#include "common/chan/song_loop.h"
#include "common/chan/song_set.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

bool sounds(const import_channel &ch, int row)
{
    const size_t r = static_cast<size_t>(row);
    return ch.noise ? ch.rows.volume[r] > 0 : ch.rows.tone[r] > 7 && ch.rows.volume[r] != 0;
}

// An AY tone channel that plays only the noise: silent by its tone word, heard through the noise.
bool carries_noise(const vgm_import &song, size_t c, int row)
{
    const import_channel &ch = song.channels[c];
    const import_channel &noise = song.channels[c + static_cast<size_t>(4 - ch.chip_channel)];
    return ch.ay && !ch.noise && ch.rows.volume[static_cast<size_t>(row)] != 0 && sounds(noise, row);
}

// Which channels are written: those that sound, the AY channels that carry its noise alone, and
// all three tones of an SN whose sounding noise follows its tone 3: the readers take that noise's
// rate from the third tone channel of the song.
std::vector<bool> channels_to_write(const vgm_import &song)
{
    std::vector<bool> write(song.channels.size(), false);
    for (size_t c = 0; c < song.channels.size(); ++c)
        for (int r = 0; r < song.rows && !write[c]; ++r)
            write[c] = sounds(song.channels[c], r) || carries_noise(song, c, r);
    for (size_t c = 3; c < song.channels.size(); ++c) {
        const import_channel &noise = song.channels[c];
        if (!noise.noise || noise.ay)
            continue;
        bool follows = false;
        for (int r = 0; r < song.rows && !follows; ++r)
            follows = sounds(noise, r) && (noise.rows.tone[static_cast<size_t>(r)] & NOISE_TONE3_RATE);
        if (follows)
            write[c - 1] = write[c - 2] = write[c - 3] = true;
    }
    return write;
}

// The channel files of an earlier import of the song at this rate: noise channels, then tones, then
// its loop file.
std::vector<std::string> old_channel_files(const std::string &prefix, int rate)
{
    std::vector<std::string> old;
    for (bool noise : {true, false}) {
        for (int n = 0; n < SONG_CHANNEL_NUMBERS; ++n) {
            const std::string name = song_channel_name(prefix + "_", noise, n, rate);
            // Looked at, not opened: an earlier import is no input of this run.
            if (platform_path_is_file(name.c_str()))
                old.push_back(name);
        }
    }
    if (platform_path_is_file(song_loop_name(prefix + "_", rate).c_str()))
        old.push_back(song_loop_name(prefix + "_", rate));
    return old;
}

// Writes each channel under its temporary name; gives the final names, or false after the message.
bool write_temporaries(const vgm_import &song, const std::vector<bool> &write, const std::string &prefix,
                       vgm_output &out, std::vector<std::string> &names)
{
    for (size_t c = 0; c < song.channels.size(); ++c) {
        if (!write[c]) {
            vgm_progress(out, "Skipping channel %d - no data\n", static_cast<int>(c) + 1);
            continue;
        }
        const std::string name = song_channel_name(prefix + "_", song.channels[c].noise, static_cast<int>(names.size()), song.rate);
        vgm_plain(out, "Writing: %s\n", name.c_str());
        // A fresh file beside the channel's name, made exclusively: nothing planted there is written.
        std::FILE *f = channel_tool_open_output(name);
        if (!f)
            return false;
        if (int err = channel_rows_write(f, song.channels[c].rows)) {
            vgm_plain(out, "Failed to write output file '%s', err %d\n", name.c_str(), err);
            return false;
        }
        names.push_back(name);
    }
    if (song.loop_row < 0)
        return true;
    const std::string name = song_loop_name(prefix + "_", song.rate);
    vgm_plain(out, "Writing: %s\n", name.c_str());
    std::FILE *f = channel_tool_open_output(name);
    if (!f)
        return false;
    if (int err = song_loop_file_write(f, song.loop_row)) {
        vgm_plain(out, "Failed to write output file '%s', err %d\n", name.c_str(), err);
        return false;
    }
    names.push_back(name);
    return true;
}

// Renames the old files to their backup names and the new ones into place; false after the message.
bool replace_old_files(const std::vector<std::string> &old, const std::vector<std::string> &names, vgm_output &out)
{
    for (const std::string &name : old) {
        const std::string backup = channel_backup_name(name, VGMREAD_BACKUP_WORD);
        if (int err = channel_file_backup(name, VGMREAD_BACKUP_WORD)) {
            vgm_plain(out, "Error renaming '%s' to '%s', code %d\n", name.c_str(), backup.c_str(), err);
            return false;
        }
        file_undo_note_backup(name, backup);
    }
    for (const std::string &name : names) {
        const std::string fresh = output_file_fresh_name(name);
        if (int err = output_file_commit(name)) {
            vgm_plain(out, "Error renaming '%s' to '%s', code %d\n", fresh.c_str(), name.c_str(), err);
            return false;
        }
    }
    return true;
}

}  // namespace

song_out_result song_out_write(const vgm_import &song, const std::string &prefix, vgm_output &out)
{
    std::vector<std::string> names;
    const std::vector<std::string> old = old_channel_files(prefix, song.rate);
    // The old song is touched only once every new file is complete; any failure puts it back.
    if (!write_temporaries(song, channels_to_write(song), prefix, out, names) || !replace_old_files(old, names, out)) {
        std::fflush(out.file);
        file_undo_restore();
        return {};
    }
    file_undo_forget();
    // The loop file is no channel file.
    const int loop_files = song.loop_row >= 0 ? 1 : 0;
    const int old_loop_files = !old.empty() && old.back() == song_loop_name(prefix + "_", song.rate) ? 1 : 0;
    return {.written = static_cast<int>(names.size()) - loop_files,
            .backups = static_cast<int>(old.size()) - old_loop_files};
}
