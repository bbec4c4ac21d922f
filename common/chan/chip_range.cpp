/*
 * Maps option words to period ranges and hooks that choice into a single-channel tool. Both
 * lambdas hold the pointer `chosen`, so the variable behind it must outlive the tool's run.
 */
#include "chip_range.h"

#include <cstdio>

const chip_range chip_ranges[3] = {
    {"-SN", 1, 1023},
    {"-AY", 1, 4095},
    {"-SID", 29, 4095},
};

const chip_range *chip_range_find(const std::string &option)
{
    for (const chip_range &r : chip_ranges)
        if (option == r.option)
            return &r;
    return nullptr;
}

void chip_range_options(channel_tool &tool, const chip_range **chosen)
{
    *chosen = nullptr;
    tool.options.clear();
    for (const chip_range &r : chip_ranges)
        tool.options.push_back(r.option);
    tool.take_option = [chosen](const std::string &option) {
        const chip_range *r = chip_range_find(option);
        // Entries are compared by address in chip_ranges, so "-AY -AY" passes while "-AY -SN"
        // stops the tool.
        if (*chosen && *chosen != r) {
            std::printf("Specify only one chip type\n");
            return false;
        }
        *chosen = r;
        return true;
    };
    tool.check_options = [chosen]() {
        if (*chosen)
            return true;
        std::printf("Must specify -SN, -AY or -SID for target range.\n");
        return false;
    };
}
