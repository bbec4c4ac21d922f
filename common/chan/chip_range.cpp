/*
 * Ties each chip option word to its period range; the options store a table entry in the caller's
 * pointer, and chip_range_chosen tests whether that happened.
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

std::vector<tool_option> chip_range_options(const chip_range **chosen)
{
    std::vector<tool_option> options;
    for (const chip_range &r : chip_ranges) {
        // *chosen is read before it is set, so it must start as nullptr and outlive the options.
        // Entries are compared by address: "-SN -SN" passes, while "-SN -AY" meets a different
        // entry and returns 1.
        options.push_back({.name = r.option, .take = [chosen, range = &r](const char *) {
                               if (*chosen && *chosen != range) {
                                   std::printf("Specify only one chip type\n");
                                   return 1;
                               }
                               *chosen = range;
                               return TOOL_GO_ON;
                           }});
    }
    return options;
}

bool chip_range_chosen(const chip_range *chosen)
{
    if (!chosen)
        std::printf("Must specify -SN, -AY or -SID for target range.\n");
    return chosen != nullptr;
}
