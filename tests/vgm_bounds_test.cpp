// Show that the VGM readers hold bounded memory whatever they are given: a small VGZ that inflates
// to a gigabyte or more and an endless file (/dev/zero) end with a clear message and the failure
// code, and the peak resident memory of the program stays far below the size of the data.
#include "support/cli.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using namespace tamblo_test;

namespace {

constexpr unsigned long MIB = 1 << 20;

// A gzip member whose data is `mib` MiB of zeros, with a true trailer. Each MiB is one DEFLATE
// run ended by a full flush, so every MiB compresses to the same bytes and the file is built from
// one of them; about 1 KB of file per MiB of data.
std::string zero_bomb(unsigned mib)
{
    const std::string zeros(MIB, '\0');
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string one(deflateBound(&zs, MIB) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    zs.avail_in = static_cast<uInt>(MIB);
    zs.next_out = reinterpret_cast<Bytef *>(one.data());
    zs.avail_out = static_cast<uInt>(one.size());
    deflate(&zs, Z_FULL_FLUSH);
    one.resize(one.size() - zs.avail_out);
    deflateEnd(&zs);

    const uLong crc_one = crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uInt>(MIB));
    uLong crc = crc32(0, nullptr, 0);
    std::string file = byte_string({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3});
    file.reserve(file.size() + one.size() * mib + 10);
    for (unsigned i = 0; i < mib; ++i) {
        file += one;
        crc = crc32_combine(crc, crc_one, static_cast<z_off_t>(MIB));
    }
    // An empty final block, then CRC-32 and the length modulo 2^32.
    const unsigned long size = (static_cast<unsigned long>(mib) * MIB) & 0xFFFFFFFFUL;
    file += byte_string({0x03, 0x00});
    for (unsigned long v : {crc, size})
        file += byte_string({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24 & 0xFF)});
    return file;
}

}  // namespace

TEST(vgm_bounds, bombs_and_endless_files_end_with_a_message_in_bounded_memory)
{
    struct row {
        const char *name;
        const char *tool;
        const char *input;  // a file made below, or a path
        std::vector<std::string> out_has;
        long peak_kib_below;
    };
    const std::string capped_file =
        "File larger than 64 MB (67108864 bytes), the most VGM data vgmread reads - not imported\n";
    const std::vector<row> rows = {
        // 1000 MiB of data in a file that fits chipsniff's 1 MB: cut to what it holds, the
        // trailer still checked (no warning: it is true), then no tag in the zeros.
        {"a gigabyte bomb read whole by chipsniff", "chipsniff", "giga.vgz",
         {"\rResulting file larger than buffer size (1MB), truncating.\n", "\rDecompressed to 1048576 bytes\n",
          "\rFailed to find VGM tag.\n"},
         64 * 1024},
        // 4 GiB of data: chipsniff reads the first 1 MB of the file, whose stream then ends early.
        {"a four-gigabyte bomb cut at chipsniff's 1 MB", "chipsniff", "tera.vgz",
         {"1048576 bytes\n", "\rDecompression failed.\n", "\rFailed to find VGM tag.\n"}, 64 * 1024},
        {"an endless file as VGM for chipsniff", "chipsniff", "/dev/zero",
         {"1048576 bytes\n", "\rNo GZIP signature.\n", "\rFailed to find VGM tag.\n"}, 64 * 1024},
        // vgmread reads the whole file and stops inflating at its cap.
        {"a four-gigabyte bomb for vgmread", "vgmread", "tera.vgz",
         {"\rDecompressed data larger than 64 MB (67108864 bytes), the most VGM data vgmread reads - not imported\n"},
         160 * 1024},
        {"an endless file as VGM for vgmread", "vgmread", "/dev/zero", {"67108865 bytes\n", "\r" + capped_file},
         160 * 1024},
    };
    temp_dir dir;
    dir.write("giga.vgz", zero_bomb(1000));
    dir.write("tera.vgz", zero_bomb(4096));
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const run_result res = run_tool(r.tool, {r.input}, dir.path());
        EXPECT_EQ(res.exit_code, 255) << res.out;
        for (const std::string &piece : r.out_has)
            EXPECT_NE(res.out.find(piece), std::string::npos) << piece << "\nin:\n" << res.out;
        EXPECT_LT(res.peak_kib, r.peak_kib_below);
    }
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"giga.vgz", "tera.vgz"}));
}
