#include "output_file.h"

#include "file_undo.h"
#include "platform.h"

#include <cerrno>
#include <map>
#include <set>
#include <vector>

namespace {

// A tool is one run, so one record serves the whole process.
std::vector<std::string> inputs;
std::map<std::string, std::string> fresh;  // target -> the name it is written under
std::set<std::string> keep_unplaced;        // targets whose complete file stays when its rename fails
std::map<std::string, std::string> kept;    // target -> the fresh name its complete file stays under

// The first free name "<base>.<word><n>"; made by trying, so it is also free a moment later only
// when the caller creates it exclusively.
std::string free_name(const std::string &base, const char *word)
{
    for (int n = 0;; ++n) {
        std::string name = base + "." + word + std::to_string(n);
        if (!platform_name_taken(name.c_str()))
            return name;
    }
}

// A complete file that could not take its target's name stays, when that was asked; gives `err`.
int keep_if_asked(const std::string &target, const std::string &name, int err)
{
    if (keep_unplaced.count(target)) {
        file_undo_keep_output(name);
        kept[target] = name;
    }
    return err;
}

}  // namespace

void output_file_note_input(const std::string &name)
{
    inputs.push_back(name);
}

std::string output_file_input_named(const std::string &target)
{
    for (const std::string &in : inputs)
        if (platform_same_file(in.c_str(), target.c_str()))
            return in;
    return {};
}

std::FILE *output_file_open(const std::string &target)
{
    if (platform_path_is_folder(target.c_str())) {
        errno = EISDIR;
        return nullptr;
    }
    if (platform_path_is_special(target.c_str())) {
        fresh[target] = target;
        return std::fopen(target.c_str(), "wb");
    }
    // "x": created exclusively, so a name taken in the meantime (even by a dangling link) fails
    // and the next one is tried.
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string name = free_name(target, "tmp");
        std::FILE *f = std::fopen(name.c_str(), "wbx");
        if (f) {
            fresh[target] = name;
            file_undo_note_output(name, f);
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

int output_file_commit(const std::string &target)
{
    auto it = fresh.find(target);
    if (it == fresh.end() || it->second == target)
        return 0;
    const std::string name = it->second;

    // What stands under the target's name moves aside (a link itself, not what it points to).
    std::string aside;
    if (platform_name_taken(target.c_str())) {
        aside = free_name(target, "old");
        if (int err = platform_rename_noreplace(target.c_str(), aside.c_str()))
            return keep_if_asked(target, name, err);
    }
    if (int err = platform_rename_noreplace(name.c_str(), target.c_str())) {
        if (!aside.empty())
            platform_rename_noreplace(aside.c_str(), target.c_str());
        return keep_if_asked(target, name, err);
    }
    fresh.erase(it);
    file_undo_note_made(target);
    if (!aside.empty())
        std::remove(aside.c_str());
    return 0;
}

std::string output_file_fresh_name(const std::string &target)
{
    auto it = fresh.find(target);
    return it == fresh.end() ? std::string() : it->second;
}

void output_file_keep_unplaced(const std::string &target)
{
    keep_unplaced.insert(target);
}

std::string output_file_kept(const std::string &target)
{
    auto it = kept.find(target);
    return it == kept.end() ? std::string() : it->second;
}
