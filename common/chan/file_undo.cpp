/*
 * Keeps the process-wide record of renamed inputs and created outputs, which a failed run plays
 * back and a successful one clears.
 */
#include "file_undo.h"

#include "platform.h"

#include <cerrno>
#include <vector>

namespace {

struct renamed_file {
    std::string name;
    std::string backup;
};

// A tool is one run, so one record serves the whole process.
std::vector<renamed_file> renamed;
std::vector<std::string> outputs;

}  // namespace

void file_undo_note_backup(const std::string &name, const std::string &backup)
{
    renamed.push_back({name, backup});
}

void file_undo_note_output(const std::string &name, std::FILE *f)
{
    if (platform_file_size(f) >= 0)
        outputs.push_back(name);
}

void file_undo_note_made(const std::string &name)
{
    outputs.push_back(name);
}

void file_undo_keep_output(const std::string &name)
{
    std::erase(outputs, name);
}

bool file_undo_restore()
{
    bool all = true;
    // Outputs go first: one may stand under the name an input had, and the rename below refuses to
    // replace a file. An output that is already gone (ENOENT) counts as removed.
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        if (std::remove(it->c_str()) != 0 && errno != ENOENT) {
            std::printf("Failed to remove output file '%s', err %d\n", it->c_str(), errno);
            all = false;
        }
    }
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
        int err = platform_rename_noreplace(it->backup.c_str(), it->name.c_str());
        if (err) {
            std::printf("Failed to restore '%s', err %d: its rows are kept in '%s'\n", it->name.c_str(), err,
                        it->backup.c_str());
            all = false;
        }
    }
    // Cleared even after failures, so a second call finds nothing to undo and returns true.
    file_undo_forget();
    return all;
}

void file_undo_forget()
{
    renamed.clear();
    outputs.clear();
}
