/*
 * Runs a tool that reads several channel files together, changes their rows in memory and writes
 * some of them back. The steps go from options to opening, the extra argument, reading, backups,
 * processing and writing, and the first failure ends the run with a nonzero code. That result
 * passes through channel_tool_finish.
 */
#include "channel_merge.h"
#include "tool_main.h"

#include "channel_tool.h"

#include <cstdio>
#include <string>

static int channel_merge_steps(const channel_merge_tool &tool, int argc, char **argv)
{
    const tool_scan_rules rules = {.min_arguments = tool.channels, .scans_options = false};
    if (const tool_scan scan = tool_scan_options(tool.table, rules, argc, argv); scan.code != TOOL_GO_ON)
        return scan.code;

    std::vector<std::string> names;
    std::vector<FILE *> files;
    for (int ch = 0; ch < tool.channels; ++ch) {
        names.emplace_back(argv[1 + ch]);
        FILE *f = channel_tool_open_input(names.back(), ch);
        if (!f) {
            channel_tool_close_inputs(files);
            return 1;
        }
        files.push_back(f);
        std::printf("Opened channel %d: %s\n", ch, names.back().c_str());
    }
    if (tool.take_argument) {
        // Index of the argument after the file names: 4 with three channels. The tool gets a null
        // pointer when it is absent.
        const int extra = 1 + tool.channels;
        if (!tool.take_argument(extra < argc ? argv[extra] : nullptr)) {
            channel_tool_close_inputs(files);
            return 1;
        }
    }

    std::vector<channel_rows> rows = channel_files_read_lockstep(files, tool.table.row_cap);
    channel_tool_close_inputs(files);
    // Renaming waits until the inputs are read and closed, and comes before the writes, which use
    // the original names.
    for (int ch : tool.renamed)
        if (!channel_tool_backup(names[static_cast<size_t>(ch)], tool.table.backup_word))
            return 1;
    std::printf("Imported %d rows\n", rows.empty() ? 0 : rows[0].count());

    tool.process(rows);

    for (int ch : tool.written)
        if (!channel_tool_write(names[static_cast<size_t>(ch)], rows[static_cast<size_t>(ch)]))
            return 1;
    std::printf("** DONE **\n");
    return 0;
}

int channel_merge_run(const channel_merge_tool &tool, int argc, char **argv)
{
    // Whatever escapes the steps ends the run like any failure, with the undo.
    return channel_tool_finish(
        tool_main(argc, argv, 1, [&tool](int c, char **v) { return channel_merge_steps(tool, c, v); }));
}
