// Show that an SN log written by logrender plays in an outside VGM player for as long as the
// song, at the pitch of its note, and falls silent where the song ends.
#include "support/cli.h"

#include <gtest/gtest.h>

#ifdef TAMBLO_HAVE_GME
#include <gme/gme.h>
#endif

#include <cstdlib>
#include <vector>

using tamblo_test::channel_text;
using tamblo_test::run_tool;
using tamblo_test::temp_dir;

namespace {

constexpr int SAMPLE_RATE = 44100;

// Sign changes of the left channel from one negative-to-positive step to the next.
int rising_crossings(const std::vector<short> &stereo)
{
    int count = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        count += stereo[i - 2] < 0 && stereo[i] >= 0;
    return count;
}

}  // namespace

TEST(logrender_play, sn_log_plays_for_its_length_at_its_pitch)
{
#ifndef TAMBLO_HAVE_GME
    GTEST_SKIP() << "no VGM player library to play the log";
#else
    // Two seconds of period 254 (440.4 Hz at the log's clock of 3579540 Hz), loud, then a silent row.
    std::vector<std::pair<int, int>> rows(120, {254, 254});
    rows.emplace_back(254, 0);
    temp_dir dir;
    dir.write("a", channel_text(rows));
    const auto r = run_tool("logrender", {"a", "out.vgm"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;

    Music_Emu *emu = nullptr;
    ASSERT_EQ(gme_open_file((dir.path() / "out.vgm").c_str(), &emu, SAMPLE_RATE), nullptr);
    gme_info_t *info = nullptr;
    ASSERT_EQ(gme_track_info(emu, &info, 0), nullptr);
    EXPECT_EQ(info->length, 121 * 1000 / 60);
    gme_free_info(info);
    ASSERT_EQ(gme_start_track(emu, 0), nullptr);

    // One second from the middle of the note.
    std::vector<short> lead(SAMPLE_RATE / 2 * 2), note(SAMPLE_RATE * 2);
    ASSERT_EQ(gme_play(emu, static_cast<int>(lead.size()), lead.data()), nullptr);
    ASSERT_EQ(gme_play(emu, static_cast<int>(note.size()), note.data()), nullptr);
    const double hz = rising_crossings(note);
    EXPECT_NEAR(hz, 3579540.0 / 32 / 254, 3.0);

    // From 2.1 seconds on the log has ended: no note, no loop back into it, only the output
    // filter settling towards 0.
    std::vector<short> skip(SAMPLE_RATE * 6 / 10 * 2), after(SAMPLE_RATE * 3 * 2);
    ASSERT_EQ(gme_play(emu, static_cast<int>(skip.size()), skip.data()), nullptr);
    ASSERT_EQ(gme_play(emu, static_cast<int>(after.size()), after.data()), nullptr);
    EXPECT_EQ(rising_crossings(after), 0);
    EXPECT_LT(std::abs(after[after.size() - 2]), 50);
    EXPECT_TRUE(gme_track_ended(emu));
    gme_delete(emu);
#endif
}
