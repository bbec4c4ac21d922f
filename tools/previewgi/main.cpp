// previewgi: plays the first song of an AY-3-8910 SBF bank through the AY emulation.
#include "ayemu.h"
#ifdef _WIN32
#include "audio_dsound.h"
#else
#include "audio_sdl.h"
#endif
#include "preview_frame.h"

// One chip for the whole song and one for each stem.
static ayemu_ay_t chips[PREVIEW_CHIPS];

static void commit(void *ctx, const uint8_t *frame)
{
    ayemu_set_regs(static_cast<ayemu_ay_t *>(ctx), frame);
}

static void render(void *ctx, uint8_t *region, int bytes)
{
    ayemu_gen_sound(static_cast<ayemu_ay_t *>(ctx), region, static_cast<size_t>(bytes & ~1));
}

// The emulation's set-up: the default clock, the AY's volume table, mono 16-bit at the
// players' rate.
static bool setup(void *ctx)
{
    auto *ay = static_cast<ayemu_ay_t *>(ctx);
    ayemu_init(ay);
    if (!ayemu_set_chip_type(ay, AYEMU_AY, nullptr) || !ayemu_set_stereo(ay, AYEMU_MONO, nullptr) ||
        !ayemu_set_sound_format(ay, AUDIO_RATE, 1, 16))
        return false;
    ayemu_reset(ay);
    return true;
}

int main(int argc, char **argv)
{
    preview_player pp;
    pp.version_line = "AY PSG version\n";
    pp.chip.kind = PLAYER_AY;
    pp.chip.ay_commit = commit;
    pp.render = render;
    pp.chip_setup = setup;
    for (int i = 0; i < PREVIEW_CHIPS; ++i)
        pp.chips[i] = &chips[i];
#ifdef _WIN32
    pp.sound_device = directsound_device;
#else
    pp.sound_device = audio_sdl_device;
#endif
    return preview_run(pp, argc, argv);
}
