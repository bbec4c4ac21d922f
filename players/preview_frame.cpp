#include "preview_frame.h"

#include "audio_wav.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

static const char USAGE[] = "Example SBF player for Windows. Pass in the name of an SBF file\n";

// Milliseconds of one pass of the main loop.
static constexpr int PASS_MS = 16;

static sbf_buffer bank;

struct preview_options {
    const char *wav = nullptr;  // -wav <file>
    bool absolute = false;      // -absolute
    const char *bank = nullptr;
};

// Takes the options before the bank name; false when no bank name follows them.
static bool parse_options(int argc, char **argv, preview_options &opt)
{
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "-absolute") == 0)
            opt.absolute = true;
        else if (std::strcmp(argv[i], "-wav") == 0 && i + 1 < argc)
            opt.wav = argv[++i];
        else if (std::strcmp(argv[i], "-wav") != 0)
            break;
    }
    if (i >= argc)
        return false;
    opt.bank = argv[i];
    return true;
}

// Removes a WAV file left unfinished. Only a plain file is removed: a device or other special
// file named as the output (such as /dev/full) is never unlinked.
static void remove_unfinished(const char *path)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec))
        std::remove(path);
}

// Renders the song one chunk per tick into the WAV file; returns the exit code.
static int render_to_file(player &p, audio_output &out, audio_wav &wav, const char *path)
{
    int err = 0;
    do {
        player_tick(p);
        if (!audio_write_chunk(out)) {
            err = out.write_error;
            break;
        }
    } while (p.playing);
    audio_close(out);
    int finish = audio_wav_finish(wav);
    if (!err)
        err = finish;
    if (err) {
        std::printf("Failed to write '%s', code %d\n", path, err);
        remove_unfinished(path);
        return 1;
    }
    return 0;
}

// Plays the song in time on the sound output, then lets the queued sound play out.
static int play_in_time(player &p, audio_output &out)
{
    do {
        player_tick(p);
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
    if (!parse_options(argc, argv, opt)) {
        std::fputs(USAGE, stdout);
        std::fputs(pp.version_line, stdout);
        return 1;
    }
    int loaded = 0;
    if (int err = sbf_bank_load(opt.bank, bank, loaded)) {
        std::printf("Failed to open '%s', code %d\n", opt.bank, err);
        return 1;
    }

    player p;
    p.bank = &bank;
    p.form = opt.absolute ? SBF_REF_ABSOLUTE : SBF_REF_RELATIVE;
    p.chip = pp.chip;

    static audio_output out;
    out.render = pp.render;
    out.render_ctx = pp.render_ctx;
    static audio_wav wav;
    if (opt.wav) {
        // Writing the sound over the bank would lose the bank.
        std::error_code ec;
        if (std::filesystem::equivalent(opt.wav, opt.bank, ec)) {
            std::printf("The WAV file '%s' is the bank itself\n", opt.wav);
            return 1;
        }
        if (int err = audio_wav_create(wav, opt.wav)) {
            std::printf("Failed to create '%s', code %d\n", opt.wav, err);
            return 1;
        }
        audio_open(out, audio_wav_device(wav));
    } else {
        audio_open_result r = audio_open(out, pp.sound_device());
        if (r != AUDIO_OPEN_OK) {
            if (r == AUDIO_NO_BUFFER)
                std::fputs("\n", stdout);
            std::fputs("No sound output: give \"-wav <file>\" before the bank name to render the song to a file\n",
                       stdout);
            audio_close(out);
            return 1;
        }
    }
    if (pp.chip_setup && !pp.chip_setup(pp.setup_ctx)) {
        std::fputs("Failed to set up the sound chip emulation\n", stdout);
        audio_close(out);
        if (opt.wav) {
            audio_wav_finish(wav);
            remove_unfinished(opt.wav);
        }
        return 1;
    }
    player_silence(p);
    player_start_song(p);
    std::fflush(stdout);
    return opt.wav ? render_to_file(p, out, wav, opt.wav) : play_in_time(p, out);
}

int preview_run(const preview_player &pp, int argc, char **argv)
{
    int code = run(pp, argc, argv);

    // Output that could not be written is a failure, whatever the song did.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return code;
}
