// Any bytes as channel files: read one file and several in lockstep, write the rows back, and
// check that what is written reads back as the same rows. The bytes also stand as a song name.
#include "channel_file.h"
#include "fuzz_support.h"
#include "song_set.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::FILE *f = fuzz_file(data, size);
    channel_rows rows = channel_file_read(f, 0, CHANNEL_MAX_ROWS);
    std::fclose(f);
    fuzz_check(rows.count() <= CHANNEL_MAX_ROWS && rows.tone.size() == rows.volume.size());

    char *text = nullptr;
    size_t length = 0;
    std::FILE *out = open_memstream(&text, &length);
    fuzz_check(channel_rows_write(out, rows) == 0);
    std::FILE *back = fuzz_file(reinterpret_cast<const uint8_t *>(text), length);
    channel_rows again = channel_file_read(back, 0, CHANNEL_MAX_ROWS);
    std::fclose(back);
    std::free(text);
    fuzz_check(again.tone == rows.tone && again.volume == rows.volume);

    // The two halves and a blank channel in lockstep: no channel longer than the shortest.
    size_t half = size / 2;
    std::FILE *a = fuzz_file(data, half), *b = fuzz_file(data + half, size - half);
    std::vector<channel_rows> both = channel_files_read_lockstep({a, nullptr, b}, CHANNEL_SHORT_ROWS);
    std::fclose(a);
    std::fclose(b);
    fuzz_check(both.size() == 3 && both[0].count() == both[1].count() && both[1].count() == both[2].count());
    fuzz_check(both[0].count() <= CHANNEL_SHORT_ROWS);

    song_name_parse(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
