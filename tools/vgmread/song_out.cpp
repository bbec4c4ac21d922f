#include "song_out.h"

#include "common/chan/song_set.h"
#include "platform/platform.h"

#include <cstdio>
#include <vector>

namespace {

// Files are written under this name first.
std::string temporary_name(const std::string &name)
{
    return name + ".vgmread.tmp";
}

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
// tone 3 of an SN whose sounding noise follows it, since the readers take that noise's rate from
// the channel before it.
std::vector<bool> channels_to_write(const vgm_import &song)
{
    std::vector<bool> write(song.channels.size(), false);
    for (size_t c = 0; c < song.channels.size(); ++c)
        for (int r = 0; r < song.rows && !write[c]; ++r)
            write[c] = sounds(song.channels[c], r) || carries_noise(song, c, r);
    for (size_t c = 0; c < song.channels.size(); ++c) {
        const import_channel &noise = song.channels[c];
        if (!noise.noise || c < 1 || write[c - 1])
            continue;
        for (int r = 0; r < song.rows && !write[c - 1]; ++r)
            write[c - 1] = sounds(noise, r) && (noise.rows.tone[static_cast<size_t>(r)] & NOISE_TONE3_RATE);
    }
    return write;
}

void remove_files(const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        std::remove(name.c_str());
}

}  // namespace

int song_out_write(const vgm_import &song, const std::string &prefix, vgm_output &out)
{
    const std::vector<bool> write = channels_to_write(song);
    std::vector<std::string> names, temporaries;
    for (size_t c = 0; c < song.channels.size(); ++c) {
        if (!write[c]) {
            vgm_progress(out, "Skipping channel %d - no data\n", static_cast<int>(c) + 1);
            continue;
        }
        const import_channel &ch = song.channels[c];
        const std::string name = song_channel_name(prefix + "_", ch.noise, static_cast<int>(names.size()), song.rate);
        vgm_plain(out, "Writing: %s\n", name.c_str());
        temporaries.push_back(temporary_name(name));
        const channel_write_result r = channel_file_write(temporaries.back(), ch.rows);
        if (r.failed != channel_write_result::ok) {
            vgm_plain(out, r.failed == channel_write_result::open_failed ? "Failed to open output file '%s', err %d\n"
                                                                          : "Failed to write output file '%s', err %d\n",
                      name.c_str(), r.err);
            if (r.failed == channel_write_result::open_failed)
                temporaries.pop_back();
            remove_files(temporaries);
            return -1;
        }
        names.push_back(name);
    }

    // Only now that every new file is complete does the old song go.
    std::vector<std::string> old;
    for (bool noise : {true, false})
        for (int n = 0; n < SONG_CHANNEL_NUMBERS; ++n)
            old.push_back(song_channel_name(prefix + "_", noise, n, song.rate));
    remove_files(old);
    for (size_t i = 0; i < names.size(); ++i) {
        if (int err = platform_rename_noreplace(temporaries[i].c_str(), names[i].c_str())) {
            vgm_plain(out, "Error renaming '%s' to '%s', code %d\n", temporaries[i].c_str(), names[i].c_str(), err);
            remove_files({temporaries.begin() + static_cast<std::ptrdiff_t>(i), temporaries.end()});
            return -1;
        }
    }
    return static_cast<int>(names.size());
}
