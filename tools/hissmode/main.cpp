// hissmode: forces every row of a noise channel to white noise or to periodic noise.
#include "common/chan/channel_tool.h"

#include <cstdio>

namespace {

enum class noise_type { unset, white, periodic };
noise_type forced = noise_type::unset;
int take_type(noise_type type);
bool check_type();
void force_noise_type(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 SN Noise Type Force Tool - v20201008\n\n",
              .usage = {"hissmode <-white|-periodic> <noise channel input>\n",
                        "Forces all noise in a channel to either white noise or periodic noise.\n",
                        "Original file is renamed to .hissmode.old\n"},
              .options = {{.name = "-white", .take = [](const char *) { return take_type(noise_type::white); }},
                          {.name = "-periodic", .take = [](const char *) { return take_type(noise_type::periodic); }}},
              .backup_word = "hissmode",
              .row_cap = CHANNEL_MAX_ROWS},
    .noise_channel = true,
    .check_options = check_type,
    .process = force_noise_type,
};

// Naming the other type after one has been named is refused; each order has its own message.
int take_type(noise_type type)
{
    if (forced != noise_type::unset && forced != type) {
        std::printf(type == noise_type::white ? "Can't specify both white and periodic noise!\n"
                                              : "Can't specify both white and periodic noise!!\n");
        return 1;
    }
    forced = type;
    return TOOL_GO_ON;
}

bool check_type()
{
    if (forced != noise_type::unset)
        return true;
    std::printf("Must specify either -white or -periodic for noise type!\n");
    return false;
}

// Every row gets the type, whatever its volume or tone word.
void force_noise_type(channel_rows &rows)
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

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
