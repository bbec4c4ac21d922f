// Show that any bytes at all, given as a bank, leave the stream decoder (bounded and through the
// player buffer, both back-reference forms), the stream analyser and bankinspect with a result:
// no crash, no endless stream, no read outside the bytes given (the sanitizer build checks that).
#include "sbf_build.h"
#include "sbf_inspect.h"
#include "sbf_stream.h"
#include "support/cli.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

using bytes = std::vector<uint8_t>;

// Every command moves the command position on by at least 2 and yields at most 132 bytes.
constexpr long long MOST_YIELDS = (SBF_BANK_MAX / 2 + 1) * 132LL;

struct run {
    bytes data;
    bool failed = false;
};

run decode(const sbf_bank &bank, int offset, sbf_ref_form form)
{
    run r;
    sbf_stream s = sbf_stream_start(bank, offset);
    long long calls = 0;
    while (!sbf_stream_ended(s) && calls++ <= MOST_YIELDS) {
        int b = sbf_stream_next(s, bank, form);
        if (b == SBF_BAD_ADDRESS) {
            r.failed = true;
            break;
        }
        EXPECT_GE(b, 0);
        EXPECT_LE(b, 255);
        if (!sbf_stream_ended(s))
            r.data.push_back(static_cast<uint8_t>(b));
    }
    EXPECT_TRUE(sbf_stream_ended(s)) << "stream at " << offset << " did not end";
    return r;
}

// Runs both decoders over the streams of the song table and a few random offsets, and the
// analyser over a few indices in both versions.
void exercise(const bytes &file, std::mt19937 &rng)
{
    // The bounded decoder gets exactly the bytes loaded, so any read past them is caught.
    int loaded = static_cast<int>(std::min<size_t>(file.size(), SBF_BANK_MAX));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(loaded) + 1]);
    std::copy(file.begin(), file.begin() + loaded, exact.get());
    auto buf = std::make_unique<sbf_buffer>();
    buf->fill(0);
    std::copy(file.begin(), file.begin() + loaded, buf->begin());
    sbf_bank bounded = sbf_bank_bounded(exact.get(), loaded);
    sbf_bank player = sbf_bank_player(*buf, loaded);

    std::vector<int> offsets;
    int s = sbf_read16(buf->data(), 0);
    for (int k = 0; k < SBF_STREAMS_PER_SONG && s + 2 * k + 1 < SBF_BANK_MAX; k++)
        offsets.push_back(sbf_read16(buf->data(), s + 2 * k));
    for (int i = 0; i < 3; i++)
        offsets.push_back(static_cast<int>(rng() % SBF_BANK_MAX));
    for (int offset : offsets) {
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            run a = decode(bounded, offset, form);
            run b = decode(player, offset, form);
            // A stream read wholly inside the bank reads the same through the player buffer.
            if (!a.failed) {
                EXPECT_EQ(a.data, b.data);
            }
        }
    }

    for (long long index : {0LL, 1LL, 8LL, 17LL, static_cast<long long>(rng() % 40000)}) {
        for (sbf_inspect_version v : {SBF_V2, SBF_V1}) {
            std::string listing;
            sbf_inspect_counts counts;
            sbf_inspect_stream(*buf, loaded, index, v, listing, counts);
            EXPECT_FALSE(sbf_inspect_summary(counts).empty());
        }
    }
}

bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// A real bank of random streams, then damaged in a few random places.
bytes damaged_bank(std::mt19937 &rng)
{
    std::vector<sbf_song_streams> songs(1 + rng() % 3);
    for (auto &song : songs) {
        for (auto &stream : song) {
            if (rng() % 5 == 0)
                continue;
            bytes data = random_bytes(rng, rng() % 200);
            for (size_t i = 0; i + 8 < data.size(); i += 8) {
                if (rng() % 2)
                    std::fill(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i) + 8, data[i]);
            }
            stream = data;
        }
    }
    sbf_ref_form form = rng() % 2 ? SBF_REF_ABSOLUTE : SBF_REF_RELATIVE;
    bytes bank = *sbf_build_bank(songs, {sbf_tone_entry_sn(300)}, {form, SBF_KINDS_ALL});
    for (int hits = 1 + static_cast<int>(rng() % 6); hits > 0; hits--)
        bank[rng() % bank.size()] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0)
        bank.resize(rng() % bank.size());
    return bank;
}

}  // namespace

TEST(sbf_fuzz, decoders_and_analyser_take_any_bytes)
{
    std::mt19937 rng(2024);
    for (int i = 0; i < 125; i++) {
        SCOPED_TRACE("round " + std::to_string(i));
        bytes file;
        switch (i % 25) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            file = random_bytes(rng, rng() % 64);
            break;
        case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
            file = random_bytes(rng, rng() % 4096);
            break;
        case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
            file = damaged_bank(rng);
            break;
        default:
            // Tables near the end of a full buffer.
            file = random_bytes(rng, SBF_BANK_MAX);
            file[0] = 0xFF;
            file[2] = 0xFF;
            break;
        }
        exercise(file, rng);
    }
}

TEST(sbf_fuzz, bankinspect_takes_any_bytes)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 40; i++) {
        tamblo_test::temp_dir dir;
        bytes file = i % 2 ? damaged_bank(rng) : random_bytes(rng, rng() % 3000);
        dir.write("a.sbf", std::string(file.begin(), file.end()));
        for (const char *index : {"0", "9", "17"}) {
            auto r = tamblo_test::run_tool("bankinspect", {"a.sbf", index, i % 3 ? "" : "-old"}, dir.path());
            EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << r.out;
            EXPECT_EQ(r.out.rfind("Tamblo2 Stream Analysis Tool - v20200718\n\n", 0), 0u);
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
}
