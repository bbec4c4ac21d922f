// previewti: plays the first song of an SN76489 SBF bank through the SN emulation.
#ifdef _WIN32
#include "audio_dsound.h"
#else
#include "audio_sdl.h"
#endif
#include "preview_frame.h"
#include "sn_chip.h"

// One chip for the whole song and one for each stem.
static sn_chip chips[PREVIEW_CHIPS];

static void write(void *ctx, uint8_t b)
{
    sn_chip_write(*static_cast<sn_chip *>(ctx), b);
}

// Renders into a region of the sound buffer, as little-endian samples.
static void render(void *ctx, uint8_t *region, int bytes)
{
    sn_chip &chip = *static_cast<sn_chip *>(ctx);
    int16_t samples[512];
    for (int done = 0; done < bytes / 2;) {
        int n = bytes / 2 - done < 512 ? bytes / 2 - done : 512;
        sn_chip_render(chip, samples, n);
        for (int i = 0; i < n; ++i) {
            region[2 * (done + i)] = static_cast<uint8_t>(samples[i] & 0xFF);
            region[2 * (done + i) + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
        }
        done += n;
    }
}

int main(int argc, char **argv)
{
    preview_player pp;
    pp.version_line = "SN PSG version\n";
    pp.chip.kind = PLAYER_SN;
    pp.chip.sn_write = write;
    pp.render = render;
    for (int i = 0; i < PREVIEW_CHIPS; ++i)
        pp.chips[i] = &chips[i];
#ifdef _WIN32
    pp.sound_device = directsound_device;
#else
    pp.sound_device = audio_sdl_device;
#endif
    return preview_run(pp, argc, argv);
}
