// Show that any bytes at all, random or mutated from valid VGM and VGZ files, end the scan and the
// unwrapping with a message and an exit code, never a crash or a read outside the buffer.
#include "vgm_gzip.h"
#include "sniff_vgm.h"
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

// Output of one in-process call, captured through a memory stream.
struct captured {
    char *text = nullptr;
    std::size_t size = 0;
    vgm_output out;
    // open_memstream keeps the addresses of text and size and fills them in when the stream is
    // flushed or closed, so the object must stay in place while the stream is open.
    captured() { out.file = open_memstream(&text, &size); }
    // The buffer comes from malloc and belongs to this object; the stream itself is closed by
    // finish, which has to run once before this.
    ~captured() { std::free(text); }
    std::string finish()
    {
        // Closing comes first: until then, text and size may lag behind what was written. Building
        // the string from the size keeps NUL bytes in the output.
        std::fclose(out.file);
        return std::string(text, size);
    }
};

bool ends_with(const std::string &s, const std::string &tail)
{
    // The length test goes first, as the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Valid files to mutate: VGM with many kinds of commands, and their gzip forms.
std::vector<std::string> seeds()
{
    std::string cmds = byte_string({0x50, 0xE3, 0x50, 0xC5, 0x50, 0x02, 0xA0, 0x00, 0x00, 0xA0, 0x01, 0x04, 0xA0,
                                    0x0D, 0x00, 0x61, 0x10, 0x00, 0x62, 0x63, 0x70, 0x51, 0, 0, 0x4F, 0xFF, 0x93});
    // The ten 0x01 bytes are the operands of the 0x93 that ends the list above, so the commands
    // after them start in step until a mutation shifts them. The block length of 6 matches abcdef.
    cmds += std::string(10, '\x01') + byte_string({0x67, 0x66, 0x00}) + le32(6) + "abcdef" + byte_string({0xE0}) +
            le32(0) + byte_string({0xC0, 1, 2, 3, 0x68}) + std::string(11, '\0') + "\x66";
    std::vector<std::string> s = {
        vgm_fixture{.version = 0x100, .fields = {{0x0C, 3579545}}, .commands = cmds}.file(),
        vgm_fixture{.version = 0x161,
                    .fields = {{0x0C, 0x40000000 | 4000000}, {0x24, 50}, {0x2C, 7670454}, {0x74, 1773400}, {0x80, 1}},
                    .bytes = {{0x2A, 15}, {0x78, 0x10}}, .commands = cmds, .header_size = 0x100}
            .file(),
    };
    // The order matters: the unwrapper test picks its seeds as 2 + i % 2 and so relies on the gzip
    // forms being at 2 and 3.
    s.push_back(gzip_member(s[0], FNAME | FCOMMENT | FHCRC));
    s.push_back(gzip_member(s[1], FEXTRA));
    return s;
}

}  // namespace

TEST(chipsniff_fuzz, any_bytes_end_with_a_message_and_an_exit_code)
{
    // The success ending must stay first; endings[0] is compared with the return code below.
    const std::vector<std::string> endings = {
        "\n** DONE **\n", "\rFailed to find VGM tag.\n", "Will not be able to process file.\n",
        " - only 15 or 16 bit supported\n"};
    const auto valid = seeds();
    std::mt19937 gen(20201001);
    for (int i = 0; i < 4000; i++) {
        std::string input = mutate(valid[i % valid.size()], gen);
        vgm_buffer buf;
        buf.bytes.assign(input.begin(), input.end());
        captured c;
        int rc = sniff_identify(buf, c.out);
        std::string out = c.finish();
        SCOPED_TRACE("input " + std::to_string(i) + ", output:\n" + out);
        ASSERT_TRUE(rc == 0 || rc == -1);
        ASSERT_EQ(rc == 0, ends_with(out, endings[0]));
        bool ended = false;
        for (const auto &e : endings)
            ended = ended || ends_with(out, e);
        ASSERT_TRUE(ended);
    }
}

TEST(chipsniff_fuzz, the_unwrapper_replaces_the_buffer_or_leaves_it)
{
    const auto valid = seeds();
    std::mt19937 gen(1952);
    for (int i = 0; i < 4000; i++) {
        std::string input = mutate(valid[2 + i % 2], gen);
        vgm_buffer buf;
        buf.bytes.assign(input.begin(), input.end());
        captured c;
        vgm_gzip_unwrap(buf, c.out);
        std::string out = c.finish();
        SCOPED_TRACE("input " + std::to_string(i) + ", output:\n" + out);
        std::string done = "\rDecompressed to " + std::to_string(buf.bytes.size()) + " bytes\n";
        // Changed data can still inflate to something unknown, so for a success only the reported
        // length is checked against the buffer. Any other ending must leave the input in place.
        if (ends_with(out, done))
            continue;
        ASSERT_EQ(std::string(buf.bytes.begin(), buf.bytes.end()), input);
        ASSERT_TRUE(ends_with(out, "\rToo short for GZIP header\n") || ends_with(out, "\rNo GZIP signature.\n") ||
                    ends_with(out, "\rNot deflate method.\n") || ends_with(out, "\rDecompression failed.\n"));
    }
}

TEST(chipsniff_fuzz, the_program_exits_cleanly)
{
    const auto valid = seeds();
    std::mt19937 gen(44100);
    for (int i = 0; i < 40; i++) {
        std::string input = mutate(valid[i % valid.size()], gen);
        temp_dir dir;
        dir.write("f.vgm", input);
        run_result r = run_tool("chipsniff", {"f.vgm"}, dir.path());
        // An exit status keeps the low eight bits, so a result of -1 shows up as 255.
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 255) << "input " << i << ": exit " << r.exit_code;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(r.exit_code == 0, ends_with(r.out, "\n** DONE **\n")) << r.out;
    }
}
