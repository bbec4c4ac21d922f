// Show that a song's loop file is named from the song it belongs to, read only when it holds a row
// number, and that moving the row drops a loop that leaves the song, saying so.
#include "common/chan/song_loop.h"
#include "support/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using tamblo_test::temp_dir;

TEST(song_loop, names)
{
    EXPECT_EQ(song_loop_name("tune_", 60), "tune_loop.60hz");
    EXPECT_EQ(song_loop_psg_name("tune.psg"), "tune.psg.loop");
    // The directory and the rate suffix stay and only the channel part, noi03, gives way to loop;
    // a name without such a part, like t1 below, gives an empty name.
    EXPECT_EQ(song_loop_name_of_channel("dir/my_tune_noi03.50hz"), "dir/my_tune_loop.50hz");
    EXPECT_EQ(song_loop_name_of_channel("t1"), "");
}

TEST(song_loop, reads_a_row_number_and_nothing_else)
{
    struct read_case {
        const char *text;
        bool present;
        int row;
    };
    // Spaces and line ends around the number are accepted, but a sign or a trailing word refuses
    // the whole file. Nine digits are read and ten are not, and a refused file leaves row at 0.
    const read_case cases[] = {
        {"12\n", true, 12}, {"0", true, 0}, {" 7 \r\n", true, 7}, {"123456789\n", true, 123456789},
        {"", false, 0},     {"-3\n", false, 0}, {"1234567890\n", false, 0}, {"12 rows\n", false, 0},
        {"x\n", false, 0},
    };
    temp_dir dir;
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("s_loop.60hz", c.text);
        const song_loop loop = song_loop_read((dir.path() / "s_loop.60hz").string());
        EXPECT_EQ(loop.present, c.present);
        EXPECT_EQ(loop.row, c.row);
    }
    // A missing file reads as no loop, the same as a refused one.
    EXPECT_FALSE(song_loop_read((dir.path() / "none_loop.60hz").string()).present);
}

TEST(song_loop, a_move_keeps_the_row_inside_the_song)
{
    struct move_case {
        int row, offset, rows;
        bool present;
        // The row expected after the call; a dropped loop keeps its old row.
        int moved;
    };
    // The moved row must lie from 0 to rows - 1: 5 + 4 = 9 is the last of 10 rows, while 6 + 4 =
    // 10 and 1 - 2 = -1 drop the loop. A song without rows drops even an unmoved row 0.
    const move_case cases[] = {
        {5, -2, 10, true, 3}, {5, 4, 10, true, 9}, {2, -2, 10, true, 0},
        {1, -2, 10, false, 1}, {6, 4, 10, false, 6}, {0, 0, 0, false, 0},
    };
    for (const move_case &c : cases) {
        song_loop loop{.name = "s_loop.60hz", .present = true, .row = c.row};
        song_loop_move(loop, c.offset, c.rows);
        EXPECT_EQ(loop.present, c.present) << c.row << " " << c.offset;
        EXPECT_EQ(loop.row, c.moved) << c.row << " " << c.offset;
    }
}
