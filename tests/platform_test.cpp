// Show that the no-replace rename moves a file, and refuses to replace an existing name.
#include "platform.h"
#include "support/cli.h"

#include <cerrno>
#include <gtest/gtest.h>

using tamblo_test::temp_dir;

TEST(platform_rename_noreplace, moves_and_never_replaces)
{
    temp_dir dir;
    auto a = (dir.path() / "a").string(), b = (dir.path() / "b").string(), c = (dir.path() / "c").string();
    dir.write("a", "first");
    dir.write("b", "second");
    EXPECT_EQ(platform_rename_noreplace(a.c_str(), b.c_str()), EEXIST);
    EXPECT_EQ(*dir.read("a"), "first");
    EXPECT_EQ(*dir.read("b"), "second");
    EXPECT_EQ(platform_rename_noreplace(a.c_str(), c.c_str()), 0);
    EXPECT_FALSE(dir.read("a"));
    EXPECT_EQ(*dir.read("c"), "first");
    EXPECT_EQ(platform_rename_noreplace(a.c_str(), c.c_str()), ENOENT);
}
