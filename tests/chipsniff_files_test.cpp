// Show that chipsniff identifies files shaped like those found in the wild (SN at 3.58, 3.55 and
// 4 MHz, 50 and 60 Hz, SMS songs with GD3 tags and loops, AY at 1.77 MHz, data blocks, DAC streams,
// Game Boy and NES songs, versions 1.01 to 1.71, broken headers), as VGM and as VGZ made by the
// gzip program, with the chips and rates their headers declare.
#include "support/cli.h"
#include "support/vgm_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Table rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tamblo_test;

namespace {

// Eight-bit PCM samples of a triangle wave.
std::string pcm_samples(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; i++)
        s[i] = static_cast<char>(i & 0x80 ? 0xFF - (i & 0x7F) * 2 : (i & 0x7F) * 2);
    return s;
}

// Sets the GD3 and loop offsets (each relative to its own field) and the sample counts.
void add_song_fields(vgm_fixture &vgm, std::size_t loop_at, std::uint32_t samples)
{
    std::size_t gd3_at = vgm.header_size + vgm.commands.size();
    vgm.fields[0x14] = static_cast<std::uint32_t>(gd3_at - 0x14);
    vgm.fields[0x18] = samples;
    vgm.fields[0x1C] = static_cast<std::uint32_t>(vgm.header_size + loop_at - 0x1C);
    vgm.fields[0x20] = samples / 2;
}

struct wild_file {
    std::string name;
    std::string vgm;
    std::vector<std::string> lines;  // what the report must hold
    int exit_code = 0;
};

std::vector<wild_file> wild_files()
{
    std::vector<wild_file> files;

    // TI-99/4A style: 15-bit noise, frame waits at 60 Hz, version 1.10 with a 0x40 header.
    vgm_fixture ti{.version = 0x110, .fields = {{0x0C, 3579545}, {0x28, 0x0003}}, .bytes = {{0x2A, 15}},
                   .commands = sn_tune(600, "\x62") + "\x66"};
    ti.tail = gd3({"Title", "", "Game", "", "TI-99/4A", "", "Composer", "", "2020", "ripper", ""});
    add_song_fields(ti, 0, 600 * 735);
    files.push_back({"ti", ti.file(),
                     {sniff_version_rate(0x110, 60, 735), "\n* Detected PSG with clock of 3579545Hz\n",
                      "  Shift register size: 15\n", sniff_done}});

    // A 4 MHz SN at 50 Hz with 0x61 frame waits.
    vgm_fixture bbc{.version = 0x151, .fields = {{0x0C, 4000000}, {0x24, 50}, {0x28, 0x0003}}, .bytes = {{0x2A, 15}},
                    .commands = sn_tune(500, byte_string({0x61, 0x72, 0x03})) + "\x66", .header_size = 0x80};
    files.push_back({"sn at 4 MHz, 50 Hz", bbc.file(),
                     {sniff_version_rate(0x151, 50, 882), "\n* Detected PSG with clock of 4000000Hz\n",
                      "  Unusual PSG clock rate 4000000Hz. Scale factor 0.894886.\n", sniff_done}});

    // A Master System song: YM2413 beside the SN, a GD3 tag and a loop into the middle.
    std::string fm;
    for (int r = 0x10; r < 0x39; r += 8)
        fm += byte_string({0x51, r, 0x20});
    vgm_fixture sms{.version = 0x150, .fields = {{0x0C, 3579545}, {0x10, 3579545}, {0x28, 0x0009}},
                    .bytes = {{0x2A, 16}}, .commands = sn_tune(120, "\x62") + fm};
    std::size_t loop = sms.commands.size();
    sms.commands += sn_tune(1200, "\x62") + fm + "\x66";
    sms.tail = gd3({"Green Hill", "", "A game", "", "Sega Master System", "", "Someone", "", "1991", "me", "note"});
    add_song_fields(sms, loop, 1320 * 735);
    files.push_back({"sms", sms.file(),
                     {sniff_version_rate(0x150, 60, 735), sniff_sn_lines(16), "\rUnsupported chip YM2413 skipped\n",
                      sniff_done}});

    // A Game Gear song: stereo writes between SN writes.
    vgm_fixture gg{.version = 0x151, .fields = {{0x0C, 3579545}}, .bytes = {{0x2A, 16}},
                   .commands = byte_string({0x4F, 0xFF}) + sn_tune(300, byte_string({0x4F, 0xF0, 0x62})) + "\x66",
                   .header_size = 0x80};
    files.push_back({"game gear", gg.file(), {sniff_sn_lines(16), sniff_done}});

    // A Spectrum AY at 1.77 MHz, 50 Hz, with a fast envelope and a low bass note.
    std::string ay;
    for (int t = 0; t < 400; t++) {
        int bass = 0x300 + 8 * (t % 64);
        ay += byte_string({0xA0, 0, t & 0xFF, 0xA0, 1, 0, 0xA0, 2, 0x80, 0xA0, 3, 0, 0xA0, 4, bass & 0xFF, 0xA0, 5,
                           bass >> 8, 0xA0, 7, 0x38, 0xA0, 8, 15, 0xA0, 11, 0x40, 0xA0, 12, 0, 0xA0, 13, 8, 0x63});
    }
    vgm_fixture zx{.version = 0x151, .fields = {{0x24, 50}, {0x74, 1773400}}, .bytes = {{0x78, 0x00}},
                   .commands = ay + "\x66", .header_size = 0x80};
    files.push_back({"ay at 1.77 MHz", zx.file(),
                     {sniff_version_rate(0x151, 50, 882), "\n* Detected AY with clock of 1773400Hz\n",
                      "  Unusual AY clock rate 1773400Hz. Scale factor 1.009232.\n", "  Subtype AY8910...\n",
                      "Warning: AY Envelope may be too fast for accurate PSG replay (040)\n",
                      "Warning: AY frequency may be too low for accurate PSG replay (020 080 400)\n", sniff_done}});

    // A Mega Drive song: a PCM data block, DAC writes with waits, seeks and odd waits.
    std::string md = byte_string({0x67, 0x66, 0x00}) + le32(4000) + pcm_samples(4000);
    for (int t = 0; t < 300; t++) {
        md += byte_string({0x52, 0x28, 0xF0, 0x53, 0xA4, 0x22, 0xE0}) + le32(t * 13);
        for (int s = 0; s < 12; s++)
            md += byte_string({0x80 + (s % 16)});
        md += byte_string({0x61, 0x10 + t % 7, 0x01}) + sn_tone(0, 0x1AC) + sn_volume(0, 4);
    }
    vgm_fixture mega{.version = 0x150, .fields = {{0x0C, 3579545}, {0x2C, 7670453}}, .bytes = {{0x2A, 16}},
                     .commands = md + "\x66"};
    files.push_back({"mega drive with a data block", mega.file(),
                     {"\n* Detected YM2612 (MD) with clock of 7670453Hz\n", "\rUnsupported data block skipped\n",
                      "Warning: Uses non-frame sized wait values, timing may be off.\n", sniff_done}});

    // A PAL Master System song from a version 1.01 log: the PAL clock, 50 Hz and its frame waits.
    vgm_fixture pal{.version = 0x101, .fields = {{0x0C, 3546893}, {0x24, 50}}, .commands = sn_tune(500, "\x63") + "\x66"};
    pal.tail = gd3({"Title", "", "Game", "", "Sega Master System", "", "Composer", "", "1988", "ripper", ""});
    add_song_fields(pal, 0, 500 * 882);
    files.push_back({"pal sms, version 1.01", pal.file(),
                     {sniff_version_rate(0x101, 50, 882), "\n* Detected PSG with clock of 3546893Hz\n",
                      "  Unusual PSG clock rate 3546893Hz. Scale factor 1.009206.\n  Shift register size: 16\n\n",
                      sniff_done}});

    // A version 1.60 Mega Drive song that plays its drums through DAC streams.
    std::string streams = byte_string({0x67, 0x66, 0x00}) + le32(2000) + pcm_samples(2000) +
                          byte_string({0x90, 0x00, 0x02, 0x00, 0x2A, 0x91, 0x00, 0x00, 0x01, 0x00}) +
                          byte_string({0x92, 0x00}) + le32(8000);
    for (int t = 0; t < 200; t++) {
        streams += byte_string({0x93, 0x00}) + le32(t % 4 * 500) + byte_string({0x01}) + le32(500);
        streams += byte_string({0x52, 0x28, 0xF0, 0x62, 0x94, 0x00, 0x95, 0x00, 0x00, 0x00, 0x00, 0x62});
    }
    vgm_fixture md160{.version = 0x160, .fields = {{0x0C, 3579545}, {0x2C, 7670453}}, .bytes = {{0x2A, 16}},
                      .commands = streams + "\x66", .header_size = 0x80};
    files.push_back({"mega drive with DAC streams, version 1.60", md160.file(),
                     {sniff_version_rate(0x160, 60, 735), "\n* Detected YM2612 (MD) with clock of 7670453Hz\n\n",
                      "\rUnsupported data block skipped\n\rUnsupported DAC Stream skipped\n\n** DONE **\n"}});

    // A version 1.61 Game Boy song.
    std::string dmg;
    for (int t = 0; t < 300; t++)
        dmg += byte_string({0xB3, 0x12, 0xF0, 0xB3, 0x13, t & 0xFF, 0xB3, 0x14, 0x87, 0x62});
    vgm_fixture gb{.version = 0x161, .fields = {{0x80, 4194304}}, .commands = dmg + "\x66", .header_size = 0xC0};
    files.push_back({"game boy, version 1.61", gb.file(),
                     {sniff_version_rate(0x161, 60, 735) + "\n* Detected DMG (Gameboy) with clock of 4194304Hz\n\n" +
                      sniff_done}});

    // A version 1.71 NES song with its DPCM samples in a data block and a 0x100-byte header.
    std::string nes = byte_string({0x67, 0x66, 0xC2}) + le32(1002) + byte_string({0x00, 0xC0}) + pcm_samples(1000);
    for (int t = 0; t < 300; t++)
        nes += byte_string({0xB4, 0x00, 0xBF, 0xB4, 0x02, t & 0xFF, 0xB4, 0x03, 0x08, 0x62});
    vgm_fixture famicom{.version = 0x171, .fields = {{0x84, 1789772}}, .commands = nes + "\x66", .header_size = 0x100};
    files.push_back({"nes, version 1.71", famicom.file(),
                     {sniff_version_rate(0x171, 60, 735) + "\n* Detected APU (NES) with clock of 1789772Hz\n\n" +
                      "\rUnsupported data block skipped\n" + sniff_done}});

    // Broken headers.
    std::string cut = ti.file().substr(0, 0x30);
    files.push_back({"header cut short", cut,
                     {"Warning: EOF in header past end of file! Truncating.\n", sniff_version_rate(0x110, 60, 735),
                      sniff_done}});
    vgm_fixture no_eof = ti;
    no_eof.fields[0x04] = 0;
    files.push_back({"end-of-file offset of zero", no_eof.file(), {"  Shift register size: 15\n", sniff_done}});
    vgm_fixture wrong_start = sms;
    wrong_start.fields[0x34] = 0x01;
    files.push_back({"data offset into the header", wrong_start.file(), {"\rUnsupported command byte 0x"}, 255});
    vgm_fixture no_version = ti;
    no_version.version = 0;
    files.push_back({"version of zero", no_version.file(), {sniff_version_rate(0, 60, 735), sniff_done}});
    vgm_fixture silly = sms;
    silly.version = 0xFFFFFFFF;
    silly.fields[0x24] = 0xFFFFFFFF;
    silly.fields[0x34] = 0xFFFFFFFF;
    silly.header_size = 0x100;
    files.push_back({"every field at its largest", silly.file(),
                     {"\nReading version 0xFFFFFFFF\nWeird refresh rate -1 - only 50hz or 60hz supported\n", sniff_done}});
    return files;
}

}  // namespace

TEST(chipsniff_files, files_from_the_wild)
{
    for (const auto &f : wild_files()) {
        cli_case as_vgm{.name = f.name, .args = {"song.vgm"}, .files = {{"song.vgm", f.vgm}},
                        .exit_code = f.exit_code, .out_has = f.lines};
        as_vgm.out_has.push_back(sniff_reading("song.vgm", f.vgm.size()));
        run_cli_case("chipsniff", as_vgm);

        temp_dir dir;
        dir.write("song.vgm", f.vgm);
        std::string command = "cd '" + dir.path().string() + "' && gzip -c -9 song.vgm > song.vgz";
        ASSERT_EQ(std::system(command.c_str()), 0);
        cli_case as_vgz{.name = f.name + " as VGZ", .args = {"song.vgz"}, .files = {{"song.vgz", *dir.read("song.vgz")}},
                        .exit_code = f.exit_code, .out_has = f.lines};
        as_vgz.out_has.push_back("\rDecompressed to " + std::to_string(f.vgm.size()) + " bytes\n");
        as_vgz.out_lacks = {"WARNING"};
        run_cli_case("chipsniff", as_vgz);
    }
}
