// target76489: folds three tone channels and a noise channel into one PSG file for the SN76489.
#include "common/chan/chip_prep.h"
#include "common/sn/sn_map.h"

#include <cstdio>
#include <vector>

// Supplies the shared chip_prep_run with a usage table, a channel count and a mapping step; the
// mapping is left to sn_map_pass, whose result goes straight to sn_map_print.
static const tool_table table = {
    .banner = "Tamblo2 PSG Prep Tool - v20240414\n\n",
    .usage = {"target76489 <tone1> <tone2> <tone3> <noise> <output>\n",
              "  You must specify 4 channels to prepare - three tone and one noise.\n",
              "  It is up to you to ensure that you are placing the correct data.\n",
              "  The frequency is not verified - again, up to you to verify they are the same.\n",
              "  You may leave a channel blank by passing '-' instead of a filename.\n",
              "  Volumes will be mapped to the PSG range, and the noise channel\n",
              "  will be mapped against tone3 where possible. (Pre-process using\n",
              "  other tools to force it one way or another.)\n",
              "  The output file is ready for compression with tamblo2.\n"},
    .row_cap = CHANNEL_SHORT_ROWS,
};

// Needs at least four slots, as the vector's operator[] checks no bounds.
static void map_to_sn(std::vector<channel_rows> &slots, int rows)
{
    // The order matters: three tones, then the noise, with tone 3 at index 2 as the channel the
    // noise is mapped against.
    sn_map_print(sn_map_pass({&slots[0], &slots[1], &slots[2], &slots[3]}, rows, sn_map_mode::prep));
}

int main(int argc, char **argv)
{
    // The count of 4 must agree with the usage text and with the indexes in map_to_sn.
    return chip_prep_run({.table = table,
                          .channels = 4,
                          .announce = chip_prep_announce_tone_noise,
                          .process = map_to_sn},
                         argc, argv);
}
