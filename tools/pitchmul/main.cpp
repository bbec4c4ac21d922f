// pitchmul: multiplies every period by a factor, typically 2.0 or 0.5 for an octave down or up.
#include "common/chan/channel_tool.h"

#include <cstdio>

namespace {

float scale = 0.0f;
bool take_scale(const char *arg);
void print_imported(int rows);
void scale_periods(channel_rows &rows);

const channel_tool tool = {
    .table = {.banner = "Tamblo2 Pitch Scaling Tool - v20210707\n\n",
              .usage = {"pitchmul <scale> <channel input>\n",
                        "Scales the frequency of the input channel. Whole octaves are\n",
                        "usually double (2.0, which on most chips is lower), or half\n",
                        "(0.5, which on most chips is higher).\n",
                        "Original file is renamed to .pitch.old\n"},
              .backup_word = "pitch",
              .row_cap = CHANNEL_SHORT_ROWS},
    .order = channel_tool::arguments::number_then_file,
    .take_number = take_scale,
    .print_imported = print_imported,
    .process = scale_periods,
};

bool take_scale(const char *arg)
{
    if (std::sscanf(arg, "%f", &scale) != 1) {
        std::printf("Failed to parse scale factor.\n");
        return false;
    }
    if (scale == 0.0f) {
        std::printf("Scale of 0 is illegal\n");
        return false;
    }
    return true;
}

void print_imported(int rows)
{
    std::printf("Imported %d rows, scaling by %f\n", rows, static_cast<double>(scale));
}

// The product is taken in single precision, then rounded in double precision.
// Results below 1 (a zero, a negative product of a negative scale, or not a number)
// become period 1 and count as zeroed; results above 4095 become 4095 and count as clipped.
// Both checks come before the conversion, which is only defined for values in range.
void scale_periods(channel_rows &rows)
{
    int clipped = 0, zeroed = 0;
    for (int32_t &tone : rows.tone) {
        const float product = static_cast<float>(tone & TONE_PERIOD_MASK) * scale;
        const double rounded = static_cast<double>(product) + 0.5;
        int32_t q;
        if (!(rounded >= 1.0)) {
            q = 1;
            ++zeroed;
        } else if (rounded >= TONE_PERIOD_MASK + 1) {
            q = TONE_PERIOD_MASK;
            ++clipped;
        } else {
            q = static_cast<int32_t>(rounded);
        }
        tone = (tone & ~TONE_PERIOD_MASK) | q;
    }
    std::printf("%d notes clipped (lossy)\n", clipped);
    std::printf("%d notes zeroed (lossy)\n", zeroed);
}

}  // namespace

int main(int argc, char **argv)
{
    return channel_tool_run(tool, argc, argv);
}
