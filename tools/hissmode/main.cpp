// hissmode: forces every row of a noise channel to white noise or to periodic noise.
#include "channel_tool.h"

#include <cstdio>
#include <string>

enum class noise_type { unset, white, periodic };
static noise_type forced = noise_type::unset;

// Naming the other type after one has been named is refused; each order has its own message.
static bool take_option(const std::string &option)
{
    const noise_type type = option == "-white" ? noise_type::white : noise_type::periodic;
    if (forced != noise_type::unset && forced != type) {
        std::printf(type == noise_type::white ? "Can't specify both white and periodic noise!\n"
                                              : "Can't specify both white and periodic noise!!\n");
        return false;
    }
    forced = type;
    return true;
}

static bool check_options()
{
    if (forced != noise_type::unset)
        return true;
    std::printf("Must specify either -white or -periodic for noise type!\n");
    return false;
}

// Every row gets the type, whatever its volume or tone word.
static void force_noise_type(channel_rows &rows)
{
    int updated = 0;
    for (int32_t &tone : rows.tone) {
        const int32_t before = tone;
        if (forced == noise_type::periodic)
            tone |= NOISE_PERIODIC;
        else
            tone &= ~NOISE_PERIODIC;
        if (tone != before)
            ++updated;
    }
    std::printf("%d noises updated (lossy)\n", updated);
}

int main(int argc, char **argv)
{
    channel_tool tool{
        .banner = "Tamblo2 SN Noise Type Force Tool - v20201008\n\n",
        .usage = {"hissmode <-white|-periodic> <noise channel input>\n",
                  "Forces all noise in a channel to either white noise or periodic noise.\n",
                  "Original file is renamed to .hissmode.old\n"},
        .options = {"-white", "-periodic"},
        .backup_word = "hissmode",
        .row_cap = CHANNEL_MAX_ROWS,
        .noise_channel = true,
        .take_option = take_option,
        .check_options = check_options,
        .process = force_noise_type,
    };
    return channel_tool_run(tool, argc, argv);
}
