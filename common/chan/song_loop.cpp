/*
 * Keeps a song's loop row in step with its rows: the row is read from a one-line text file,
 * shifted in memory and written back. song_loop_take reads the file and backs it up,
 * song_loop_move adjusts the row, and song_loop_write_back stores it under the name held in the
 * struct. A loop that is not present passes through the backup, move and write steps untouched and
 * counts as success, so callers need no test of their own.
 */
#include "song_loop.h"

#include "tool_table.h"

#include "channel_file.h"
#include "channel_tool.h"
#include "song_set.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string song_loop_name(const std::string &prefix, int rate)
{
    return prefix + "loop." + std::to_string(rate) + "hz";
}

std::string song_loop_psg_name(const std::string &psg)
{
    return psg + ".loop";
}

std::string song_loop_name_of_channel(const std::string &channel)
{
    const song_name parsed = song_name_parse(channel);
    return parsed.status == song_name_status::ok ? song_loop_name(parsed.prefix, parsed.rate) : std::string();
}

// The row on the first line: digits alone, at most nine of them, blanks around them allowed.
static bool parse_row(const char *line, int &row)
{
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    const long n = p - digits;
    // At most nine digits keep the value within 999999999, which fits a 32-bit int, so atoi cannot
    // overflow. A sign is no digit: "-5" gives n = 0 and is refused.
    if (n == 0 || n > 9)
        return false;
    row = std::atoi(digits);
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return *p == '\0';
}

song_loop song_loop_read(const std::string &name)
{
    song_loop loop{.name = name};
    FILE *f = channel_file_open(name);
    if (!f)
        return loop;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got || !parse_row(line, loop.row)) {
        std::printf("Warning: loop file '%s' holds no row number - ignored\n", name.c_str());
        // parse_row stores the number before it checks the rest of the line, so "12 x" is refused
        // with 12 already in row.
        loop.row = 0;
        return loop;
    }
    loop.present = true;
    return loop;
}

void song_loop_move(song_loop &loop, int offset, int rows)
{
    if (!loop.present)
        return;
    // Summed in 64 bits so that it cannot overflow. In a song of 20 rows, row 10 moved by -12
    // gives -2 and drops the loop; moved by 10 it gives 20, also dropped because the last row is
    // 19.
    const long long row = static_cast<long long>(loop.row) + offset;
    if (row < 0) {
        std::printf("Loop row %d is trimmed away - the song no longer loops\n", loop.row);
        loop.present = false;
    } else if (row >= rows) {
        std::printf("Loop row %lld lies past the end (%d rows) - the song no longer loops\n", row, rows);
        loop.present = false;
    } else {
        loop.row = static_cast<int>(row);
    }
}

bool song_loop_backup(const song_loop &loop, const char *backup_word)
{
    return !loop.present || channel_tool_backup(loop.name, backup_word);
}

bool song_loop_backup_existing(const std::string &name, const char *backup_word)
{
    return channel_tool_backup_existing({name}, backup_word);
}

int song_loop_file_write(FILE *f, int row)
{
    // Cleared first so that no stale value is reported; a failure that leaves errno at 0 becomes
    // EIO.
    errno = 0;
    const bool written = std::fprintf(f, "%d\n", row) > 0 && std::fflush(f) == 0 && std::ferror(f) == 0;
    int err = written ? 0 : (errno ? errno : EIO);
    // The close runs even after a failed write, and the first error is the one kept.
    if (std::fclose(f) != 0 && !err)
        err = errno ? errno : EIO;
    return err;
}

bool song_loop_write(const song_loop &loop, const std::string &name)
{
    if (!loop.present)
        return true;
    FILE *f = channel_tool_open_output(name);
    if (!f)
        return false;
    std::printf("Writing: %s\n", name.c_str());
    std::fflush(stdout);
    if (int err = song_loop_file_write(f, loop.row)) {
        channel_tool_print_write_failure(name, err);
        return false;
    }
    return channel_tool_commit_output(name);
}

int song_loop_write_back(const song_loop &loop)
{
    return song_loop_write(loop, loop.name) ? TOOL_GO_ON : 1;
}

int song_loop_take(const std::string &prefix, int rate, const char *backup_word, song_loop &loop)
{
    loop = song_loop_read(song_loop_name(prefix, rate));
    return song_loop_backup(loop, backup_word) ? TOOL_GO_ON : 1;
}
