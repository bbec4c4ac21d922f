// Show that each tone range, noise and merge tool stops reading at its own row cap:
// 432000 rows for the tools that work row by row alone, 431996 for the others.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tamblo_test::cli_case;
using tamblo_test::run_cli_case;

TEST(channel_tool_caps, each_tool_reads_up_to_its_cap)
{
    std::string full;
    // Each row is 16 bytes. The count equals the larger cap, and the truncation message is due
    // once the cap is reached, so the tools that take 432000 rows print it too although nothing is
    // left unread; the others leave four rows.
    for (int i = 0; i < 432000; ++i)
        full += "0x00000020,0x00\n";
    const std::string truncated = "Maximum song length reached, truncating.\n";
    const struct {
        const char *tool;
        std::vector<std::string> args;
        int rows;
    } tools[] = {
        {"pitchclamp", {"-SN", "s_noi00.60hz"}, 432000},
        {"pitchgate", {"-SN", "s_noi00.60hz"}, 432000},
        {"pitchmul", {"1", "s_noi00.60hz"}, 431996},
        {"hissmode", {"-white", "s_noi00.60hz"}, 432000},
        {"hisssnap", {"s_noi00.60hz"}, 432000},
        {"hissfollow", {"s_noi00.60hz", "s_ton00.60hz"}, 431996},
        {"interleave2", {"s_noi00.60hz", "s_ton00.60hz"}, 431996},
        {"interleave3", {"s_noi00.60hz", "s_ton00.60hz", "s_ton01.60hz"}, 431996},
        {"backfill", {"s_noi00.60hz", "s_ton00.60hz"}, 431996},
        {"twincull", {"s_noi00.60hz", "s_ton00.60hz"}, 431996},
        {"hissblend", {"s_noi00.60hz", "s_ton00.60hz"}, 431996},
    };
    for (const auto &t : tools) {
        // All three files are supplied in each case, even for tools that are given just one. The
        // imported count is what tells the two caps apart, since the truncation message is the
        // same for both.
        run_cli_case(t.tool, {.name = "a file of 432000 rows",
                              .args = t.args,
                              .files = {{"s_noi00.60hz", full}, {"s_ton00.60hz", full}, {"s_ton01.60hz", full}},
                              .out_has = {truncated, "Imported " + std::to_string(t.rows) + " rows"}});
    }
}
