// Show that the main job takes the example song down the whole road in a fresh folder: every step
// exits 0, the pictures are valid PNG files of the size their step states, and the VGM files last
// as long as the song (the SN one plays in an outside VGM player for that long, not silent).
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
                             "$ chipsniff frere.ay.vgm", "$ songview"})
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
    EXPECT_EQ(pictures, 3);
    for (const char *name : {"song-before.png", "song-after.png", "frere.sn.png"})
        EXPECT_TRUE(dir.read(name)) << name;

    // The song's length is the row count of the PSG files, the same for both chips.
    const auto sn_psg = dir.read("frere.sn.psg");
    const auto ay_psg = dir.read("frere.ay.psg");
    ASSERT_TRUE(sn_psg && ay_psg);
    const int rows = line_count(*sn_psg);
    EXPECT_GT(rows, 30 * 60);
    EXPECT_LT(rows, 60 * 60);
    EXPECT_EQ(line_count(*ay_psg), rows);
    for (const char *name : {"frere.sn.vgm", "frere.ay.vgm"}) {
        const auto vgm = dir.read(name);
        ASSERT_TRUE(vgm && vgm->size() > 0x40) << name;
        EXPECT_EQ(vgm->substr(0, 4), "Vgm ") << name;
        EXPECT_EQ(le32_at(*vgm, 0x18), static_cast<uint32_t>(rows * samples_per_row)) << name;
    }

#ifdef TAMBLO_HAVE_GME
    Music_Emu *emu = nullptr;
    ASSERT_EQ(gme_open_file((dir.path() / "frere.sn.vgm").c_str(), &emu, 44100), nullptr);
    gme_info_t *info = nullptr;
    ASSERT_EQ(gme_track_info(emu, &info, 0), nullptr);
    EXPECT_EQ(info->length, rows * 1000 / 60);
    gme_free_info(info);
    ASSERT_EQ(gme_start_track(emu, 0), nullptr);
    // Every second of the song, past the half second of lead-in silence, holds sound.
    std::vector<short> second(44100 * 2);
    int silent_seconds = 0;
    const int seconds = rows / 60;
    for (int s = 0; s < seconds; ++s) {
        ASSERT_EQ(gme_play(emu, static_cast<int>(second.size()), second.data()), nullptr);
        double energy = 0;
        for (short v : second)
            energy += static_cast<double>(v) * v;
        if (s > 0 && std::sqrt(energy / static_cast<double>(second.size())) < 100)
            ++silent_seconds;
    }
    EXPECT_EQ(silent_seconds, 0);
    gme_delete(emu);
#endif
}
