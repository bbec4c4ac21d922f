// The frames of the channel tools: the fixed steps, messages and exit codes around each tool's own work.
#pragma once

#include "channel_file.h"
#include "common/cli/tool_table.h"

#include <functional>
#include <string>
#include <vector>

// A tool that rewrites one channel file, declared once and run by channel_tool_run.
struct channel_tool {
    // Where the tool's number argument stands, if it has one.
    enum class arguments { file, number_then_file, file_then_number };

    // Banner, usage, options (whole, case-sensitive words; other "-" words are skipped), backup word
    // and row cap. An option's take gives 1 after printing why the tool stops.
    tool_table table;
    arguments order = arguments::file;
    bool noise_channel = false;  // refuse names without "_noi"

    // Called after the option scan; false stops with code 1 (a required option is missing).
    std::function<bool()> check_options = nullptr;
    // Takes the number argument; nullptr when it is missing (file_then_number only).
    // False stops with code 1; with file_then_number it runs after the read, before the backup.
    std::function<bool(const char *arg)> take_number = nullptr;
    // Prints the line after the backup; "Imported %d rows\n" when unset.
    std::function<void(int rows)> print_imported = nullptr;
    // The tool's processing and count lines.
    std::function<void(channel_rows &rows)> process = nullptr;
};

// Runs the single-channel frame: banner, usage ("--help" and "--version" answered), options (unknown
// "-" words skipped; "out of arguments\n" and 1 when they use every argument up), arguments, read,
// backup, process, write. After a failure the file is back under its own name as
// it was. Returns the exit code.
int channel_tool_run(const channel_tool &tool, int argc, char **argv);

// Ends a frame with `code`: after a failure removes the outputs it created and renames every
// backup it made back to its own name (channel_tool_backup and channel_tool_open_output note them),
// printing where rows stay when that fails. Returns `code`.
int channel_tool_finish(int code);

// Shared steps of the tools that read several channel files. Each prints the frame's message on failure.

// Opens an input: "Failed to open file '%s' for channel %d, code %d\n" and nullptr when it fails.
FILE *channel_tool_open_input(const std::string &name, int channel);
// Closes every open input.
void channel_tool_close_inputs(const std::vector<FILE *> &files);
// Backs up one input: "Error renaming '%s' to '%s', code %d\n" and false when the rename fails.
bool channel_tool_backup(const std::string &name, const char *backup_word);
// Backs up, before a run writes under these names, each of `names` that holds a regular file (the
// channel files of an earlier import, perhaps edited since): renamed to its backup name and noted,
// so that channel_tool_finish puts it back after a failure. A name that holds nothing, a folder or
// a device is left alone. "Error renaming '%s' to '%s', code %d\n" and false at the first rename
// that fails; those renamed before it stay renamed until channel_tool_finish.
bool channel_tool_backup_existing(const std::vector<std::string> &names, const char *backup_word);
// False after "The output '%s' is also an input\n" when `name` is one of the files the run reads
// (the same file under any name).
bool channel_tool_output_is_no_input(const std::string &name);
// Creates an output file through the output transaction (a fresh file beside the target, put in
// place once written and checked): "The output '%s' is also an input\n", or "Failed to open output
// file '%s', err %d\n", and nullptr when it fails.
FILE *channel_tool_open_output(const std::string &name);
// Puts a closed output into place; "Error renaming '%s' to '%s', code %d\n" and false when it fails.
bool channel_tool_commit_output(const std::string &name);
// Writes rows to an output that channel_tool_open_output gave, printing `announce` with the name first,
// and puts it in place; a failed write, flush or close prints "Failed to write output file '%s', err %d\n"
// and gives false.
bool channel_tool_write_rows(FILE *f, const std::string &name, const channel_rows &rows,
                             const char *announce = "Writing: %s\n");
// Opens, announces and writes a channel file; false after printing the failure.
bool channel_tool_write(const std::string &name, const channel_rows &rows);
// Checks the final flush and close of an output and puts it in place; false after printing the failure.
bool channel_tool_close_output(FILE *f, const std::string &name);
// Prints "Failed to write output file '%s', err %d\n" for an output whose write failed with `err`.
void channel_tool_print_write_failure(const std::string &name, int err);

// Text to integer for number arguments: leading blanks, a sign, digits up to the first non-digit,
// 0 without digits; values beyond the int range saturate instead of wrapping.
int channel_tool_atoi(const char *text);
