/*
 * Runs a tool that rewrites one channel file, and supplies the open, backup, write and commit
 * steps for tools that handle several files. The rows pass through memory: the input is read and
 * closed, renamed to its backup name, processed, then written to a fresh file that is committed
 * under the original name. Renames and outputs are noted in a process-wide undo record as they
 * happen. A frame must therefore end in channel_tool_finish, which undoes or forgets them
 * depending on the exit code.
 */
#include "channel_tool.h"
#include "tool_main.h"

#include "file_undo.h"
#include "output_file.h"
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>

FILE *channel_tool_open_input(const std::string &name, int channel)
{
    FILE *f = channel_file_open(name);
    if (!f)
        std::printf("Failed to open file '%s' for channel %d, code %d\n", name.c_str(), channel, errno);
    return f;
}

void channel_tool_close_inputs(const std::vector<FILE *> &files)
{
    for (FILE *f : files)
        if (f)
            std::fclose(f);
}

bool channel_tool_backup(const std::string &name, const char *backup_word)
{
    int err = channel_file_backup(name, backup_word);
    // Only a rename that succeeded is noted, so the undo never tries to move back a file that
    // still has its own name.
    if (err)
        std::printf("Error renaming '%s' to '%s', code %d\n", name.c_str(),
                    channel_backup_name(name, backup_word).c_str(), err);
    else
        file_undo_note_backup(name, channel_backup_name(name, backup_word));
    return err == 0;
}

bool channel_tool_output_is_no_input(const std::string &name)
{
    if (output_file_input_named(name).empty())
        return true;
    std::printf("The output '%s' is also an input\n", name.c_str());
    return false;
}

bool channel_tool_backup_existing(const std::vector<std::string> &names, const char *backup_word)
{
    // The file test comes first, so a missing name is skipped rather than reported as a failed
    // rename.
    for (const std::string &name : names)
        if (platform_path_is_file(name.c_str()) && !channel_tool_backup(name, backup_word))
            return false;
    return true;
}

FILE *channel_tool_open_output(const std::string &name)
{
    if (!channel_tool_output_is_no_input(name))
        return nullptr;
    FILE *f = output_file_open(name);
    if (!f)
        std::printf("Failed to open output file '%s', err %d\n", name.c_str(), errno);
    return f;
}

bool channel_tool_commit_output(const std::string &name)
{
    int err = output_file_commit(name);
    if (err)
        std::printf("Error renaming '%s' to '%s', code %d\n", output_file_fresh_name(name).c_str(), name.c_str(), err);
    return err == 0;
}

void channel_tool_print_write_failure(const std::string &name, int err)
{
    std::printf("Failed to write output file '%s', err %d\n", name.c_str(), err);
}

bool channel_tool_write_rows(FILE *f, const std::string &name, const channel_rows &rows, const char *announce)
{
    // The announce text is itself the printf format, so it must hold exactly one %s and no other
    // conversion.
    std::printf(announce, name.c_str());
    std::fflush(stdout);
    errno = 0;
    int err = channel_rows_write(f, rows);
    if (err)
        channel_tool_print_write_failure(name, err);
    return err == 0 && channel_tool_commit_output(name);
}

bool channel_tool_write(const std::string &name, const channel_rows &rows)
{
    FILE *f = channel_tool_open_output(name);
    return f && channel_tool_write_rows(f, name, rows);
}

bool channel_tool_close_output(FILE *f, const std::string &name)
{
    // ferror tells that an earlier write failed but not why, so with errno cleared such a failure
    // is reported as EIO instead of a stale code. The flush and the close run whatever came
    // before, and the first error found is the one kept.
    errno = 0;
    bool bad = std::ferror(f) != 0;
    int err = bad ? (errno ? errno : EIO) : 0;
    if (std::fflush(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (err)
        channel_tool_print_write_failure(name, err);
    return err == 0 && channel_tool_commit_output(name);
}

namespace {

// The single-channel tools skip "-" words they do not know, and any argument may be an option.
const tool_scan_rules CHANNEL_TOOL_SCAN_RULES = {
    .positional_at_end = 0,
    .out_of_arguments = "out of arguments\n",
};

}  // namespace

// The frame's steps; channel_tool_run undoes what they changed when they fail.
static int channel_tool_steps(const channel_tool &tool, int argc, char **argv)
{
    const tool_scan scan = tool_scan_options(tool.table, CHANNEL_TOOL_SCAN_RULES, argc, argv);
    if (scan.code != TOOL_GO_ON)
        return scan.code;
    int arg = scan.next;
    if (tool.check_options && !tool.check_options())
        return 1;

    if (tool.order == channel_tool::arguments::number_then_file) {
        if (!tool.take_number(argv[arg]))
            return 1;
        if (++arg >= argc) {
            std::printf("Not enough arguments for filename.\n");
            return 1;
        }
    }
    const std::string name = argv[arg++];

    // The match is case-sensitive and covers the whole argument, folders included: "a_noi.txt"
    // passes, "a_NOI.txt" does not. The -1 is non-zero, so channel_tool_finish still treats it as
    // a failure.
    if (tool.noise_channel && name.find("_noi") == std::string::npos) {
        std::printf(" - Must be a NOISE channel.\n");
        return -1;
    }

    FILE *in = channel_tool_open_input(name, 0);
    if (!in)
        return 1;
    std::printf("Opened channel %d: %s\n", 0, name.c_str());
    channel_rows rows = channel_file_read(in, 0, tool.table.row_cap);
    // Closed before the backup, since Windows by default refuses to rename an open file.
    std::fclose(in);

    // Still ahead of the backup, so a refused number leaves no rename to undo.
    if (tool.order == channel_tool::arguments::file_then_number)
        if (!tool.take_number(arg < argc ? argv[arg] : nullptr))
            return 1;

    if (!channel_tool_backup(name, tool.table.backup_word))
        return 1;
    if (tool.print_imported)
        tool.print_imported(rows.count());
    else
        std::printf("Imported %d rows\n", rows.count());

    tool.process(rows);

    if (!channel_tool_write(name, rows))
        return 1;
    std::printf("** DONE **\n");
    return 0;
}

int channel_tool_run(const channel_tool &tool, int argc, char **argv)
{
    // Whatever escapes the steps ends the run like any failure, with the undo.
    return channel_tool_finish(
        tool_main(argc, argv, 1, [&tool](int c, char **v) { return channel_tool_steps(tool, c, v); }));
}

// A restore that fails prints its own messages and does not alter the code.
int channel_tool_finish(int code)
{
    if (code != 0)
        file_undo_restore();
    else
        file_undo_forget();
    return code;
}

// The text must not be null. " -12x" gives -12, while "- 5" gives 0 because blanks are skipped
// only before the sign.
int channel_tool_atoi(const char *text)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping after each digit keeps the next multiplication by 10 inside long long, however
        // long the text is. The cap lies beyond both int limits, so a capped value still
        // saturates: "-99999999999" stops at 4294967296, is negated and returns INT_MIN.
        if (value > 1LL << 32)
            value = 1LL << 32;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
