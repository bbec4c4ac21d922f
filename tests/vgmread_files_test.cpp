// Show that a song logrender writes (SN and AY) comes back from vgmread with its rows, and that
// files shaped like those players write (SN at 3.58 and 4 MHz, 50 and 60 Hz, a looping song with a
// GD3 tag, a short effect of 1.10, an AY at 1.77 MHz with data at 0x80, a 1.51 header whose data
// starts at 0x40) import, and sound as the original when written back with logrender: imported
// again, the log gives the same rows. SN rows come back exactly (logrender's clocks are within
// the rounding of the rescale); AY volumes come back as the levels target8910 reads from them,
// and target8910 gives back every level an AY file holds. The white noise of a 4 MHz file is heard at
// its own rate after logrender and target76489.
#include "common/chan/psg_file.h"
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

using rows = std::vector<std::pair<int, int>>;

rows parse_rows(const std::string &text)
{
    rows r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned tone = 0, volume = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "0x%X,0x%X", &tone, &volume), 2) << line;
        r.push_back({static_cast<int>(tone), static_cast<int>(volume)});
    }
    return r;
}

// The channel files of a song, by their names after the prefix; its loop file is none.
std::map<std::string, rows> channel_files(const temp_dir &dir, const std::string &prefix)
{
    std::map<std::string, rows> files;
    for (const auto &name : dir.files())
        if (name.rfind(prefix + "_", 0) == 0 && name.find(".tmp") == std::string::npos &&
            name.rfind(prefix + "_loop.", 0) != 0)
            files[name.substr(prefix.size())] = parse_rows(*dir.read(name));
    return files;
}

// AY volumes as levels: what target8910 reads from an imported volume.
int ay_level(int volume)
{
    return 15 - psg_volume_level(ay_volume_table, volume);
}

// The level logrender writes to the AY for a volume byte.
int logrender_ay_level(int volume)
{
    return 15 - psg_volume_level(sn_volume_table, volume);
}

// Compares imported channels with the rows written: tone words exactly (those of 7 or less all
// mark a silent tone); volumes exactly on the SN, and on the AY as the level written against the
// level read back.
void expect_same_song(const std::map<std::string, rows> &written, const std::map<std::string, rows> &back, bool ay)
{
    ASSERT_EQ(written.size(), back.size());
    auto w = written.begin();
    for (auto b = back.begin(); b != back.end(); ++b, ++w) {
        SCOPED_TRACE(w->first + " against " + b->first);
        ASSERT_EQ(w->second.size(), b->second.size());
        for (size_t r = 0; r < w->second.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const int bt = b->second[r].first, wt = w->second[r].first;
            if (bt > 7 || wt > 7) {
                ASSERT_EQ(bt, wt);
            }
            if (ay)
                ASSERT_EQ(ay_level(b->second[r].second), logrender_ay_level(w->second[r].second));
            else
                ASSERT_EQ(b->second[r].second, w->second[r].second);
        }
    }
}

// Writes `song` as channel files "t_...", renders them with logrender and imports the log as "b".
std::map<std::string, rows> render_and_import(const std::map<std::string, rows> &song, bool ay, const temp_dir &dir)
{
    std::vector<std::string> args, noise;
    if (ay)
        args.push_back("-ay");
    for (const auto &[name, r] : song) {
        dir.write("t" + name, channel_text(r));
        (name.find("_noi") == std::string::npos ? args : noise).push_back("t" + name);
    }
    args.insert(args.end(), noise.begin(), noise.end());
    args.push_back("back.vgm");
    run_ok("logrender", args, dir);
    run_ok("vgmread", {"back.vgm", "b"}, dir);
    return channel_files(dir, "b");
}

}  // namespace

TEST(vgmread_files, an_sn_song_from_logrender_comes_back)
{
    std::map<std::string, rows> song;
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 300; ++r)
            song["_ton0" + std::to_string(j) + ".60hz"].push_back(
                {r % 29 == 0 ? 1 : 8 + (r * 37 + j * 101) % 1016, sn_volume_table[(r + 5 * j) % 16]});
    static const int rates[3] = {16, 32, 64};
    for (int r = 0; r < 300; ++r) {
        const int setting = r / 10;
        const int word = rates[setting % 3] | (setting % 2 ? 0x20000 : 0) | (r % 10 == 0 ? 0x10000 : 0);
        song["_noi03.60hz"].push_back({word, sn_volume_table[(r * 3) % 16]});
    }
    temp_dir dir;
    expect_same_song(song, render_and_import(song, false, dir), false);
}

TEST(vgmread_files, an_ay_song_from_logrender_comes_back)
{
    std::map<std::string, rows> song;
    for (int r = 0; r < 300; ++r) {
        const int v1 = sn_volume_table[r % 15];
        const bool noise = r % 4 != 0;
        const bool alone = r % 8 == 1;  // tone 1 off, carrying the noise alone
        song["_ton00.60hz"].push_back({alone ? 1 : 8 + (r * 53) % 4088, v1});
        song["_ton01.60hz"].push_back({8 + (r * 97) % 4088, sn_volume_table[(r + 3) % 16]});
        song["_ton02.60hz"].push_back({8 + (r * 11) % 4088, sn_volume_table[(r + 9) % 16]});
        const int period = 1 + (r / 6) % 31;
        const bool changed = r == 0 || period != 1 + ((r - 1) / 6) % 31;
        song["_noi03.60hz"].push_back({period | (changed ? 0x10000 : 0), noise ? v1 : 0});
    }
    temp_dir dir;
    expect_same_song(song, render_and_import(song, true, dir), true);
}

TEST(vgmread_files, files_shaped_like_those_players_write)
{
    struct shaped_file {
        std::string name;
        std::string vgm;
        bool ay = false;
        std::vector<std::string> channels;  // file names after the prefix, sorted
        std::size_t rows;
        std::vector<std::string> out_has = {};
        std::pair<std::string, std::pair<int, int>> first_row = {};  // a channel's first row, when named
    };

    vgm_fixture ti{.version = 0x110, .fields = {{0x0C, 3579545}, {0x28, 0x0003}}, .bytes = {{0x2A, 15}},
                   .commands = sn_tune(600, "\x62") + "\x66"};
    vgm_fixture bbc{.version = 0x151, .fields = {{0x0C, 4000000}, {0x24, 50}, {0x28, 0x0003}}, .bytes = {{0x2A, 15}},
                    .commands = sn_tune(500, byte_string({0x61, 0x72, 0x03})) + "\x66", .header_size = 0x80};
    vgm_fixture sms{.version = 0x150, .fields = {{0x0C, 3579545}, {0x28, 0x0009}}, .bytes = {{0x2A, 16}},
                    .commands = sn_tune(60, "\x62")};
    const std::size_t loop_at = sms.commands.size();
    sms.commands += sn_tune(240, "\x62") + "\x66";
    sms.tail = gd3({"Title", "", "Game", "", "Sega Master System", "", "Composer", "", "1987", "ripper", ""});
    sms.fields[0x14] = static_cast<std::uint32_t>(sms.header_size + sms.commands.size() - 0x14);
    sms.fields[0x1C] = static_cast<std::uint32_t>(sms.header_size + loop_at - 0x1C);
    vgm_fixture effect{.version = 0x110, .fields = {{0x0C, 3579545}, {0x24, 0}},
                       .commands = sn_tone(1, 0x050) + sn_volume(1, 0) + "\x62\x62" + sn_volume(1, 6) + "\x62" +
                                   byte_string({0x50, 0xE4, 0x50, 0xF2}) + "\x62\x62" + sn_volume(1, 15) +
                                   byte_string({0x50, 0xFF}) + "\x62\x66"};
    std::string ay_tune = ay_write(7, 0x30);
    for (int t = 0; t < 400; t++) {
        const int j = t % 3;
        ay_tune += ay_write(2 * j, (0x1C0 + 29 * t) & 0xFF) + ay_write(2 * j + 1, ((0x1C0 + 29 * t) >> 8) & 0x0F) +
                   ay_write(8 + j, 15 - t % 16) + ay_write(6, t % 32) + ay_write(7, t % 5 ? 0x30 : 0x28) + "\x63";
    }
    vgm_fixture zx{.version = 0x151, .fields = {{0x24, 50}, {0x74, 1773400}}, .bytes = {{0x78, 0x00}},
                   .commands = ay_tune + "\x66", .header_size = 0x80};
    vgm_fixture short_header{.version = 0x151, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}}};
    for (int i = 0; i < 26; i++)
        short_header.commands += sn_volume(0, 15);
    short_header.commands += byte_string({0x50, 0x1F, 0x50, 0x04}) + sn_tune(100, "\x62") + "\x66";

    const std::vector<std::string> sn4 = {"_noi03.60hz", "_ton00.60hz", "_ton01.60hz", "_ton02.60hz"};
    const std::vector<shaped_file> files = {
        {"TI-99/4A tune: SN at 3579545 Hz, 60 Hz, version 1.10", ti.file(), false, sn4, 600,
         {"  Noise shift register of 15 bits, feedback 0x0003\n"}, {"_ton00.60hz", {0x0FE, 254}}},
        {"SN at 4 MHz, 50 Hz, frame waits through 0x61", bbc.file(), false,
         {"_noi03.50hz", "_ton00.50hz", "_ton01.50hz", "_ton02.50hz"}, 500, {"Rows at 50 Hz (882 samples per tick)\n"},
         {"_ton00.50hz", {227, 254}}},
        {"looping Master System song with a GD3 tag", sms.file(), false, sn4, 300,
         {"Loop point at row 60 - the song is imported once through\n",
          "  Noise shift register of 16 bits, feedback 0x0009\n"}},
        {"short effect of version 1.10 with no rate", effect.file(), false, {"_noi01.60hz", "_ton00.60hz"}, 6,
         {"Rate field is 0 - taking 60 Hz from the most common wait (735 samples)\n"}, {"_ton00.60hz", {0x050, 254}}},
        {"AY at 1773400 Hz with its data at 0x80, 50 Hz", zx.file(), true,
         {"_noi03.50hz", "_ton00.50hz", "_ton01.50hz", "_ton02.50hz"}, 400, {}, {"_ton00.50hz", {452, 255}}},
        {"version 1.51 header whose data starts at 0x40", short_header.file(), false, sn4, 100},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        temp_dir dir;
        dir.write("f.vgm", f.vgm);
        const run_result r = run_ok("vgmread", {"f.vgm", "s"}, dir);
        for (const auto &piece : f.out_has)
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\nin:\n" << r.out;
        const auto imported = channel_files(dir, "s");
        std::vector<std::string> names;
        for (const auto &[name, rows_of] : imported) {
            names.push_back(name);
            EXPECT_EQ(rows_of.size(), f.rows) << name;
        }
        EXPECT_EQ(names, f.channels);
        if (!f.first_row.first.empty() && imported.count(f.first_row.first)) {
            EXPECT_EQ(imported.at(f.first_row.first).front(), f.first_row.second);
        }
        expect_same_song(imported, render_and_import(imported, f.ay, dir), f.ay);
    }
}

TEST(vgmread_files, target8910_gives_back_the_ay_levels)
{
    std::string commands = ay_write(0, 0x40) + ay_write(7, 0x3E);
    for (int level = 15; level >= 0; --level)
        commands += ay_write(8, level) + "\x62";
    temp_dir dir;
    dir.write("f.vgm", vgm_fixture{.version = 0x151, .fields = {{0x74, 1789772}}, .commands = commands + "\x66",
                                   .header_size = 0x80}
                           .file());
    run_ok("vgmread", {"f.vgm", "s"}, dir);
    run_ok("target8910", {"s_ton00.60hz", "-", "-", "-", "out.psg"}, dir);
    std::istringstream psg(*dir.read("out.psg"));
    std::string line;
    for (int level = 15; level >= 0; --level) {
        ASSERT_TRUE(std::getline(psg, line));
        unsigned tone = 0, volume = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "0x%X,0x%X", &tone, &volume), 2) << line;
        EXPECT_EQ(static_cast<int>(volume), level) << line;
    }
}

namespace {

// The noise shift rate heard on each tick of an SN VGM file (one entry per wait), in Hz: the clock
// over 512, 1024 or 2048 for the fixed rates, over 32 times tone 3's period when the noise follows
// tone 3; 0 while the noise is silent.
std::vector<double> heard_noise_rates(const std::string &vgm)
{
    auto u32 = [&vgm](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(vgm[at + i])) << (8 * i);
        return v;
    };
    const double clock = u32(0x0C) & 0x0FFFFFFF;
    int reg[8] = {0, 15, 0, 15, 0, 15, 0, 15};
    int latched = 0;
    std::vector<double> rates;
    for (size_t pos = u32(0x08) >= 0x150 ? 0x34 + u32(0x34) : 0x40; pos < vgm.size();) {
        const int c = static_cast<unsigned char>(vgm[pos]);
        if (c == 0x66)
            break;
        if (c == 0x50) {
            const int b = static_cast<unsigned char>(vgm[pos + 1]);
            if (b & 0x80) {
                latched = (b >> 4) & 7;
                reg[latched] = latched & 1 || latched == 6 ? b & 0x0F : (reg[latched] & 0x3F0) | (b & 0x0F);
            } else if (!(latched & 1) && latched != 6) {
                reg[latched] = ((b & 0x3F) << 4) | (reg[latched] & 0x0F);
            }
            pos += 2;
            continue;
        }
        if (c != 0x62 && c != 0x63) {
            ADD_FAILURE() << "command " << c << " at " << pos;
            break;
        }
        const int code = reg[6] & 3;
        rates.push_back(reg[7] == 15 ? 0.0 : code < 3 ? clock / (512 << code) : clock / (32.0 * std::max(1, reg[4])));
        pos += 1;
    }
    return rates;
}

bool within_a_quarter_tone(double a, double b)
{
    return std::fabs(std::log2(a / b)) <= 1.0 / 24.0;
}

}  // namespace

TEST(vgmread_files, the_white_noise_of_a_4_mhz_file_keeps_its_rate_down_the_road)
{
    // A 50 Hz tune on an SN at 4 MHz: melody and bass on tones 1 and 2, drums of white noise at the
    // two upper fixed rates decaying over a few ticks, tone 3 never used.
    std::string commands;
    for (int t = 0; t < 200; ++t) {
        commands += sn_tone(0, 0x0A0 + 16 * (t / 4 % 8)) + sn_volume(0, t % 4) + sn_tone(1, 0x2C0 - 32 * (t / 16 % 4)) +
                    sn_volume(1, 2);
        if (t % 8 == 0)
            commands += byte_string({0x50, t % 16 ? 0xE5 : 0xE4});
        commands += sn_volume(3, std::min(15, 3 * (t % 8))) + "\x63";
    }
    const std::string vgm = vgm_fixture{.version = 0x151, .fields = {{0x0C, 4000000}, {0x24, 50}, {0x28, 0x0009}},
                                        .bytes = {{0x2A, 16}}, .commands = commands + "\x66", .header_size = 0x80}
                                .file();
    temp_dir dir;
    dir.write("drums.vgm", vgm);
    const run_result r = run_ok("vgmread", {"drums.vgm", "d"}, dir);
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    const std::vector<std::string> files = {"d_ton00.50hz", "d_ton01.50hz", "d_ton02.50hz", "d_noi03.50hz"};
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"d_noi03.50hz", "d_ton00.50hz", "d_ton01.50hz", "d_ton02.50hz",
                                                     "drums.vgm"}));

    // logrender plays the noise at the file's rate.
    std::vector<std::string> args = files;
    args.push_back("back.vgm");
    run_ok("logrender", args, dir);
    const std::vector<double> original = heard_noise_rates(vgm), back = heard_noise_rates(*dir.read("back.vgm"));
    ASSERT_EQ(original.size(), 200u);
    ASSERT_EQ(back.size(), original.size());
    int sounding = 0;
    for (size_t t = 0; t < original.size(); ++t) {
        SCOPED_TRACE("tick " + std::to_string(t));
        ASSERT_EQ(back[t] > 0, original[t] > 0);
        if (original[t] > 0) {
            ++sounding;
            EXPECT_TRUE(within_a_quarter_tone(back[t], original[t])) << back[t] << " Hz against " << original[t] << " Hz";
        }
    }
    EXPECT_EQ(sounding, 125);

    // target76489 gives the chip a noise following tone 3 at that period.
    args.back() = "d.psg";
    run_ok("target76489", args, dir);
    std::istringstream psg(*dir.read("d.psg"));
    std::string line;
    for (size_t t = 0; std::getline(psg, line); ++t) {
        unsigned v[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X,0x%X", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]), 8) << line;
        if (v[7] == 15)
            continue;
        SCOPED_TRACE(line);
        EXPECT_EQ(v[6] & 3, 3u);
        EXPECT_TRUE(within_a_quarter_tone(3579545.0 / (32.0 * v[4]), original[t])) << v[4];
    }
}
