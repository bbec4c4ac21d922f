// Show that the main job takes the example song down the whole road in a fresh folder: every step
// exits 0, the pictures are valid PNG files of the size their step states, the VGM files (from the
// PSG files and from the SN bank) play in an outside VGM player for as long as the song, the TI sound
// list and the SN VGM file read back with the song's audible rows, and the WAV files the preview
// players render from the banks hold the song's length of sound.
#include "support/cli.h"
#include "support/png_check.h"

#include <gtest/gtest.h>

#ifdef TAMBLO_HAVE_GME
#include <gme/gme.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>

using namespace tamblo_test;

namespace {

// VGM files tick at 60 Hz on a 44100 Hz sample clock.
constexpr int samples_per_row = 735;

uint32_t le32_at(const std::string &s, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                                 static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint8_t>(s[at + 3]) << 24);
}

int line_count(const std::string &s)
{
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Rows of a channel file that sound: tone word above 7 and volume not 0.
int audible_rows(const std::string &channel)
{
    int n = 0;
    unsigned tone = 0, volume = 0;
    std::istringstream in(channel);
    for (std::string line; std::getline(in, line);)
        if (std::sscanf(line.c_str(), "0x%X,0x%X", &tone, &volume) == 2 && tone > 7 && volume != 0)
            ++n;
    return n;
}

// The 16-bit PCM samples of a WAV file, mixed to mono, and its sample rate; empty when it is none.
std::vector<int> wav_samples(const std::string &wav, int &rate)
{
    std::vector<int> out;
    int channels = 0, bits = 0;
    for (size_t at = 12; wav.size() >= 12 && wav.compare(0, 4, "RIFF") == 0 && at + 8 <= wav.size();) {
        const std::string id = wav.substr(at, 4);
        const size_t len = le32_at(wav, at + 4);
        if (id == "fmt " && at + 24 <= wav.size()) {
            channels = static_cast<uint8_t>(wav[at + 10]);
            rate = static_cast<int>(le32_at(wav, at + 12));
            bits = static_cast<uint8_t>(wav[at + 22]);
        } else if (id == "data" && channels > 0 && bits == 16) {
            const size_t end = std::min(wav.size(), at + 8 + len);
            for (size_t i = at + 8; i + 2 * static_cast<size_t>(channels) <= end; i += 2 * static_cast<size_t>(channels)) {
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += static_cast<int16_t>(static_cast<uint8_t>(wav[i + 2 * static_cast<size_t>(c)]) |
                                                static_cast<uint8_t>(wav[i + 2 * static_cast<size_t>(c) + 1]) << 8);
                out.push_back(sum / channels);
            }
            return out;
        }
        at += 8 + len + (len & 1);
    }
    return out;
}

// Seconds of the samples, from the second one to the song's last whole second, that are silent.
int silent_seconds(const std::vector<int> &samples, int rate, int seconds)
{
    int silent = 0;
    for (int s = 1; s < seconds; ++s) {
        double energy = 0;
        for (int i = s * rate; i < (s + 1) * rate; ++i)
            energy += static_cast<double>(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
        silent += std::sqrt(energy / rate) < 100;
    }
    return silent;
}

}  // namespace

TEST(example, the_main_job_runs_the_whole_road)
{
    temp_dir dir;
    const run_result r =
        run_tool("/bin/bash", {std::string(TAMBLO_SOURCE_DIR) + "/scripts/road.sh", TAMBLO_BIN_DIR, "."}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("!! "), std::string::npos) << r.out;
    for (const char *step : {"$ deadscan", "$ cropquiet", "$ addquiet", "$ loudnorm", "$ hisssnap", "$ notebudget",
                             "$ rumbler", "$ hissblend", "$ target76489", "$ target8910", "$ target6581",
                             "$ logrender frere.sn", "$ logrender -ay", "$ chipsniff frere.sn.vgm",
                             "$ chipsniff frere.ay.vgm", "$ songview", "$ vgmread", "$ cuebuild", "$ cueread",
                             "$ bankpack -sn", "$ bankpack -ay", "$ bankinspect", "$ logrender -sn -relative",
                             "$ previewti -wav", "$ previewgi -wav", "$ bankfit -packer bankpack"})
        EXPECT_NE(r.out.find(step), std::string::npos) << step;

    // Each picture is the size its step printed just before writing it.
    const std::regex picture(R"(Picture of (\d+) x (\d+) pixels[^\n]*\nWriting: (\S+)\n)");
    int pictures = 0;
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), picture), end; m != end; ++m, ++pictures) {
        const std::string name = (*m)[3];
        SCOPED_TRACE(name);
        const png_picture p = png_read((dir.path() / name).string());
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.width, std::stoi((*m)[1]));
        EXPECT_EQ(p.height, std::stoi((*m)[2]));
    }
    EXPECT_EQ(pictures, 4);
    for (const char *name : {"song-before.png", "song-after.png", "song-changes.png", "frere.sn.png"})
        EXPECT_TRUE(dir.read(name)) << name;

    // The song's length is the row count of the PSG files, the same for both chips.
    const auto sn_psg = dir.read("frere.sn.psg");
    const auto ay_psg = dir.read("frere.ay.psg");
    ASSERT_TRUE(sn_psg && ay_psg);
    const int rows = line_count(*sn_psg);
    EXPECT_GT(rows, 30 * 60);
    EXPECT_LT(rows, 60 * 60);
    EXPECT_EQ(line_count(*ay_psg), rows);
    // The VGM file made from the bank has one row more: the silent row on which its streams end.
    const std::pair<const char *, int> vgm_files[] = {
        {"frere.sn.vgm", rows}, {"frere.ay.vgm", rows}, {"frere.sn-bank.vgm", rows + 1}};
    for (const auto &[name, length] : vgm_files) {
        SCOPED_TRACE(name);
        const auto vgm = dir.read(name);
        ASSERT_TRUE(vgm && vgm->size() > 0x40);
        EXPECT_EQ(vgm->substr(0, 4), "Vgm ");
        EXPECT_EQ(le32_at(*vgm, 0x18), static_cast<uint32_t>(length * samples_per_row));
#ifdef TAMBLO_HAVE_GME
        Music_Emu *emu = nullptr;
        ASSERT_EQ(gme_open_file((dir.path() / name).c_str(), &emu, 44100), nullptr);
        gme_info_t *info = nullptr;
        ASSERT_EQ(gme_track_info(emu, &info, 0), nullptr);
        EXPECT_EQ(info->length, length * 1000 / 60);
        gme_free_info(info);
        // The outside player sounds only the SN76489; every second of the song, past the half
        // second of lead-in silence, holds sound.
        if (std::string(name) != "frere.ay.vgm") {
            ASSERT_EQ(gme_start_track(emu, 0), nullptr);
            std::vector<short> stereo(static_cast<size_t>(length) * samples_per_row * 2);
            ASSERT_EQ(gme_play(emu, static_cast<int>(stereo.size()), stereo.data()), nullptr);
            std::vector<int> left;
            for (size_t i = 0; i < stereo.size(); i += 2)
                left.push_back(stereo[i]);
            EXPECT_EQ(silent_seconds(left, 44100, rows / 60), 0);
        }
        gme_delete(emu);
#endif
    }

    // The TI sound list and the SN VGM file read back sound in the same rows as the song: the two
    // voices, and the noise (numbered after the silent third tone channel, which both imports keep,
    // as the noise takes its rate from it).
    const std::pair<const char *, const char *> read_back[] = {
        {"frere_ton00.60hz", "frere.bin_ton00.60hz"},
        {"frere_ton01.60hz", "frere.bin_ton01.60hz"},
        {"frere_noi00.60hz", "frere.bin_noi03.60hz"},
        {"frere_ton00.60hz", "readback/frere_ton00.60hz"},
        {"frere_ton01.60hz", "readback/frere_ton01.60hz"},
        {"frere_noi00.60hz", "readback/frere_noi03.60hz"},
    };
    for (const auto &[song_name, back_name] : read_back) {
        const auto song = dir.read(song_name);
        const auto back = dir.read(back_name);
        ASSERT_TRUE(song && back) << back_name;
        EXPECT_EQ(audible_rows(*back), audible_rows(*song)) << back_name;
    }
    // The WAV files the preview players render from the banks each hold the song's length of sound.
    for (const char *name : {"frere.sn.wav", "frere.ay.wav"}) {
        SCOPED_TRACE(name);
        const auto wav = dir.read(name);
        ASSERT_TRUE(wav);
        int rate = 0;
        const std::vector<int> samples = wav_samples(*wav, rate);
        ASSERT_GT(rate, 0) << "no 16-bit PCM data";
        ASSERT_GE(samples.size(), static_cast<size_t>(rows) * static_cast<size_t>(rate) / 60);
        EXPECT_EQ(silent_seconds(samples, rate, rows / 60), 0);
    }
}
