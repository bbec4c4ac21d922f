// Writes the seed banks of the SBF fuzz targets into a folder: small banks made by the bank
// builder, in both chip forms and both back-reference forms, with streams that repeat so that
// every kind of command appears. For the unpacking target each bank is written again behind
// the byte that picks the song, the chip and the back-reference form.
//   sbf_seeds <sbf corpus folder> <unpack corpus folder>
#include "sbf_build.h"

#include <cstdio>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

static sbf_song_streams song_of(int ticks, int shift)
{
    sbf_song_streams s;
    for (int k = 0; k < SBF_STREAMS_PER_SONG; ++k) {
        bytes data;
        for (int t = 0; t < ticks; ++t) {
            if (k == SBF_TIME)
                data.push_back(static_cast<uint8_t>(1 + (t + shift) % 3));
            else if (k < SBF_VOLUME1)
                data.push_back(static_cast<uint8_t>(((t / 4 + k + shift) % 3)));
            else
                data.push_back(static_cast<uint8_t>((t / 2 + k) % 16));
        }
        s[static_cast<size_t>(k)] = data;
    }
    return s;
}

static void write(const std::string &path, const bytes &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
        std::perror(path.c_str());
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::printf("sbf_seeds <sbf corpus folder> <unpack corpus folder>\n");
        return 1;
    }
    const std::vector<sbf_tone_entry> sn = {sbf_tone_entry_sn(0x1FE), sbf_tone_entry_sn(0x123), sbf_tone_entry_sn(0x3AB)};
    const std::vector<sbf_tone_entry> ay = {sbf_tone_entry_ay(0xABC), sbf_tone_entry_ay(0x123), sbf_tone_entry_ay(0x040)};
    struct seed {
        const char *name;
        std::vector<sbf_song_streams> songs;
        const std::vector<sbf_tone_entry> &tones;
        sbf_ref_form form;
        uint8_t pick;  // song number in bits 0-1, AY in bit 2, relative back-references in bit 3
    };
    const std::vector<seed> seeds = {
        {"sn_one_song", {song_of(40, 0)}, sn, SBF_REF_ABSOLUTE, 0},
        {"sn_two_songs_relative", {song_of(30, 0), song_of(50, 1)}, sn, SBF_REF_RELATIVE, 9},
        {"ay_one_song", {song_of(60, 2)}, ay, SBF_REF_ABSOLUTE, 4},
        {"sn_silent_song", {sbf_song_streams{}}, sn, SBF_REF_ABSOLUTE, 0},
    };
    for (const seed &s : seeds) {
        auto bank = sbf_build_bank(s.songs, s.tones, {.form = s.form});
        if (!bank)
            continue;
        write(std::string(argv[1]) + "/" + s.name + ".sbf", *bank);
        bytes picked{s.pick};
        picked.insert(picked.end(), bank->begin(), bank->end());
        write(std::string(argv[2]) + "/" + s.name + ".bin", picked);
    }
    return 0;
}
