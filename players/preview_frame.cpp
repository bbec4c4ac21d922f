#include "preview_frame.h"

#include "audio_wav.h"
#include "file_undo.h"
#include "output_file.h"
#include "common/cli/tool_main.h"
#include "common/cli/tool_table.h"
#include "platform.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

static const char USAGE[] = "Example SBF player for Windows. Pass in the name of an SBF file\n";

// Milliseconds of one pass of the main loop.
static constexpr int PASS_MS = 16;

// What follows the prefix in the name of each stem's WAV file, in stem order.
static const char *const STEM_SUFFIXES[PLAYER_STEMS] = {"_tone1.wav", "_tone2.wav", "_tone3.wav", "_noise.wav"};

static sbf_buffer bank;

struct preview_options {
    const char *wav = nullptr;    // -wav <file>
    const char *stems = nullptr;  // -stems <prefix>
    bool absolute = false;        // -absolute
    int loops = -1;               // -loops <n>: the body played n more times; -1 without it
    const char *bank = nullptr;
};

// With -loops, the songs still to play after the one playing: the body's plays, and which song
// the body is: the second of a bank that holds a looping song as its intro and its body, or the
// only song of a bank of one.
static int body_plays = 0;
static int body_song = 0;

static void plan_loops(const player &p, int loops)
{
    if (loops < 0)
        return;
    const bool intro = player_song_count(p) > 1;
    body_song = intro ? 1 : 0;
    body_plays = intro ? loops + 1 : loops;
}

// One tick of the song; at the end of a song another play of the body goes on in the same tick.
static void tick_songs(player &p)
{
    player_tick(p);
    if (!p.playing && body_plays > 0) {
        --body_plays;
        player_start_song_number(p, body_song);
        player_tick(p);
    }
}

// Scans the command line over the players' table: options before the bank name, the first word
// that is not one of them being the name; without a bank name after the options, the usage.
static tool_scan scan_options(const preview_player &pp, int argc, char **argv, preview_options &opt)
{
    const std::string usage = std::string(USAGE) + pp.version_line;
    const tool_table table = {
        .banner = "",
        .usage = {USAGE, pp.version_line},
        .options =
            {
                {.name = "-wav", .value = "<file>", .help = "render the whole song into a WAV file as fast as possible, with no sound device",
                 .take = [&opt](const char *v) { opt.wav = v; return TOOL_GO_ON; }, .missing = usage.c_str()},
                {.name = "-stems", .value = "<prefix>",
                 .help = "render each channel alone into <prefix>_tone1.wav, _tone2.wav, _tone3.wav and _noise.wav",
                 .take = [&opt](const char *v) { opt.stems = v; return TOOL_GO_ON; }, .missing = usage.c_str()},
                {.name = "-absolute", .help = "read the bank's back-references in the absolute form instead of the relative one",
                 .take = [&opt](const char *) { opt.absolute = true; return TOOL_GO_ON; }},
                // A count of plays, digits only; anything else shows the usage.
                {.name = "-loops", .value = "<n>",
                 .help = "play the body of a looping song n more times (a bank of intro and body, or of one song)",
                 .take = [&opt, &usage](const char *v) {
                     if (!std::isdigit(static_cast<unsigned char>(v[0]))) {
                         std::printf("%s", usage.c_str());
                         return 1;
                     }
                     opt.loops = std::atoi(v);
                     return TOOL_GO_ON;
                 },
                 .missing = usage.c_str()},
            },
        .version_line = pp.version_line,
    };
    const tool_scan_rules rules = {
        .min_arguments = 1,
        .usage_code = 1,
        .positional_at_end = 0,
        .unknown_ends = true,
        .out_of_arguments = usage.c_str(),
        .out_of_arguments_code = 1,
    };
    const tool_scan scan = tool_scan_options(table, rules, argc, argv);
    if (scan.code == TOOL_GO_ON)
        opt.bank = argv[scan.next];
    return scan;
}

// One WAV file of the run: the whole song or one stem, with the chip that renders it.
struct wav_output {
    std::string path;
    int stem = PLAYER_STEM_MIX;
    void *chip = nullptr;
    audio_output out;
    audio_wav wav;
    bool created = false;
};

static wav_output outputs[PREVIEW_CHIPS];

// The run's WAV files in the order they are made: the whole song, then the stems.
static int list_outputs(const preview_player &pp, const preview_options &opt)
{
    int n = 0;
    if (opt.wav) {
        outputs[n].path = opt.wav;
        outputs[n].stem = PLAYER_STEM_MIX;
        outputs[n++].chip = pp.chips[0];
    }
    for (int k = 0; opt.stems && k < PLAYER_STEMS; ++k) {
        outputs[n].path = std::string(opt.stems) + STEM_SUFFIXES[k];
        outputs[n].stem = k;
        outputs[n++].chip = pp.chips[1 + k];
    }
    return n;
}

// True when two names lead to one file, made already or not.
static bool same_file(const std::string &a, const std::string &b)
{
    if (platform_same_file(a.c_str(), b.c_str()))
        return true;
    std::error_code ea, eb;
    auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
    return ea || eb ? a == b : ca == cb;
}

// Refuses outputs that would be written over the bank, which would lose it, or over each
// other. Prints why; false when refused.
static bool outputs_apart(int n, const char *bank_name)
{
    for (int i = 0; i < n; ++i) {
        if (platform_same_file(outputs[i].path.c_str(), bank_name)) {
            std::printf("The WAV file '%s' is the bank itself\n", outputs[i].path.c_str());
            return false;
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (same_file(outputs[i].path, outputs[j].path)) {
                std::printf("The WAV file '%s' is also a stem\n", outputs[i].path.c_str());
                return false;
            }
    return true;
}

// Closes the first n outputs; returns the error number of the first that could not be
// finished, or 0, and in `failed` its index.
static int close_outputs(int n, int &failed)
{
    int err = 0;
    for (int i = 0; i < n; ++i) {
        audio_close(outputs[i].out);
        int finish = audio_wav_finish(outputs[i].wav);
        if (finish && !err) {
            err = finish;
            failed = i;
        }
    }
    return err;
}

// Closes the first n outputs and removes every file the run made: a run that fails leaves none,
// and what stood under the outputs' names before is as it was. A device named as an output (such
// as /dev/full) is written straight and never removed.
static void discard_outputs(int n)
{
    int failed = 0;
    close_outputs(n, failed);
    file_undo_restore();
}

// Puts every finished output in place; false after the message of a rename that failed.
static bool commit_outputs(int n)
{
    for (int i = 0; i < n; ++i) {
        if (int err = output_file_commit(outputs[i].path)) {
            std::printf("Failed to write '%s', code %d\n", outputs[i].path.c_str(), err);
            return false;
        }
    }
    file_undo_forget();
    return true;
}

// Creates the first n outputs and opens each as a sound output rendered by its chip.
// Prints the failure and removes what was made; false when one cannot be created.
static bool create_outputs(const preview_player &pp, int n)
{
    for (int i = 0; i < n; ++i) {
        wav_output &o = outputs[i];
        if (int err = audio_wav_create(o.wav, o.path.c_str())) {
            std::printf("Failed to create '%s', code %d\n", o.path.c_str(), err);
            discard_outputs(i);
            return false;
        }
        o.created = true;
        o.out.render = pp.render;
        o.out.render_ctx = o.chip;
        audio_open(o.out, audio_wav_device(o.wav));
    }
    return true;
}

// Renders the song into the first n outputs, one chunk each per tick; returns the exit code.
static int render_song(player &p, int n)
{
    int err = 0, failed = 0;
    do {
        tick_songs(p);
        for (int i = 0; i < n && !err; ++i)
            if (!audio_write_chunk(outputs[i].out)) {
                err = outputs[i].out.write_error ? outputs[i].out.write_error : EIO;
                failed = i;
            }
    } while (!err && p.playing);
    int closing = 0;
    int finish = close_outputs(n, closing);
    if (!err && finish) {
        err = finish;
        failed = closing;
    }
    if (err) {
        std::printf("Failed to write '%s', code %d\n", outputs[failed].path.c_str(), err);
        discard_outputs(n);
        return 1;
    }
    if (!commit_outputs(n)) {
        file_undo_restore();
        return 1;
    }
    return 0;
}

// Renders the song into WAV files as fast as possible, the whole song and each stem with a
// chip of its own, all fed by one engine; returns the exit code.
static int render_to_files(const preview_player &pp, player &p, const preview_options &opt)
{
    int n = list_outputs(pp, opt);
    if (!outputs_apart(n, opt.bank) || !create_outputs(pp, n))
        return 1;
    static player_split split;
    split.count = n;
    for (int i = 0; i < n; ++i) {
        if (pp.chip_setup && !pp.chip_setup(outputs[i].chip)) {
            std::fputs("Failed to set up the sound chip emulation\n", stdout);
            discard_outputs(n);
            return 1;
        }
        split.targets[i].chip = pp.chip;
        split.targets[i].chip.ctx = outputs[i].chip;
        split.targets[i].stem = outputs[i].stem;
    }
    p.chip = player_split_chip(split, pp.chip.kind);
    player_silence(p);
    player_start_song(p);
    std::fflush(stdout);
    return render_song(p, n);
}

// Plays the song in time on the sound output, then lets the queued sound play out; returns
// the exit code.
static int play_in_time(const preview_player &pp, player &p)
{
    static audio_output out;
    out.render = pp.render;
    out.render_ctx = pp.chips[0];
    audio_open_result r = audio_open(out, pp.sound_device());
    if (r != AUDIO_OPEN_OK) {
        if (r == AUDIO_NO_BUFFER)
            std::fputs("\n", stdout);
        std::fputs("No sound output: give \"-wav <file>\" before the bank name to render the song to a file\n",
                   stdout);
        audio_close(out);
        return 1;
    }
    if (pp.chip_setup && !pp.chip_setup(pp.chips[0])) {
        std::fputs("Failed to set up the sound chip emulation\n", stdout);
        audio_close(out);
        return 1;
    }
    p.chip = pp.chip;
    p.chip.ctx = pp.chips[0];
    player_silence(p);
    player_start_song(p);
    std::fflush(stdout);
    do {
        tick_songs(p);
        audio_refill(out);
        out.dev.sleep(out.dev.ctx, PASS_MS);
    } while (p.playing);
    audio_play_out(out);
    return 0;
}

// Everything from the command line to the song's end; returns the exit code.
static int run(const preview_player &pp, int argc, char **argv)
{
    preview_options opt;
    if (const tool_scan scan = scan_options(pp, argc, argv, opt); scan.code != TOOL_GO_ON)
        return scan.code;
    int loaded = 0;
    if (int err = sbf_bank_load(opt.bank, bank, loaded)) {
        std::printf("Failed to open '%s', code %d\n", opt.bank, err);
        return 1;
    }

    player p;
    p.bank = &bank;
    p.form = opt.absolute ? SBF_REF_ABSOLUTE : SBF_REF_RELATIVE;
    plan_loops(p, opt.loops);
    return opt.wav || opt.stems ? render_to_files(pp, p, opt) : play_in_time(pp, p);
}

int preview_run(const preview_player &pp, int argc, char **argv)
{
    int code = tool_main(argc, argv, 1, [&pp](int c, char **v) { return run(pp, c, v); });

    // Output that could not be written is a failure, whatever the song did.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return code;
}
