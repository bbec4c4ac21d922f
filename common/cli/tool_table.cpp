#include "tool_table.h"

#include <cstdio>
#include <cstring>

namespace {

const tool_option *find_option(const tool_table &table, const char *word)
{
    for (const tool_option &o : table.options)
        if (std::strcmp(o.name, word) == 0)
            return &o;
    return nullptr;
}

}  // namespace

std::string tool_help_lines(const tool_table &table)
{
    std::string lines;
    for (const tool_option &o : table.options) {
        if (!o.help)
            continue;
        std::string word = o.name;
        if (o.value)
            word += std::string(" ") + o.value;
        lines += "  " + word + "  " + o.help + "\n";
    }
    return lines;
}

tool_scan tool_scan_options(const tool_table &table, const tool_scan_rules &rules, int argc, char **argv)
{
    std::printf("%s", table.banner);
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        if (table.version_line)
            std::printf("%s", table.version_line);
        return {0, 2};
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        for (const char *line : table.usage)
            std::printf("%s", line);
        std::printf("%s", tool_help_lines(table).c_str());
        return {0, 2};
    }
    if (argc - 1 < rules.min_arguments) {
        for (const char *line : table.usage)
            std::printf("%s", line);
        return {rules.usage_code, 1};
    }

    int i = 1 + rules.positional_at_start;
    while (rules.scans_options && i < argc - rules.positional_at_end &&
           (argv[i][0] == '-' || rules.words_among_options)) {
        if (argv[i][0] != '-') {
            ++i;
            continue;
        }
        const tool_option *o = find_option(table, argv[i]);
        if (!o && rules.unknown) {
            std::printf(rules.unknown, argv[i]);
            return {rules.unknown_code, i};
        }
        if (!o && rules.unknown_ends)
            break;
        if (o) {
            const char *value = nullptr;
            if (o->value) {
                if (i + 1 + rules.after_value >= argc - rules.positional_at_end) {
                    if (o->missing) {
                        std::printf("%s", o->missing);
                        return {o->missing_code, i};
                    }
                    std::printf(rules.missing_value, o->name);
                    return {rules.missing_code, i};
                }
                value = argv[++i];
            }
            if (o->take) {
                if (int code = o->take(value); code != TOOL_GO_ON)
                    return {code, i};
            }
        }
        if (++i >= argc && rules.out_of_arguments) {
            std::printf("%s", rules.out_of_arguments);
            return {rules.out_of_arguments_code, i};
        }
    }
    if (rules.out_of_arguments && argc - i < rules.least_after_options) {
        std::printf("%s", rules.out_of_arguments);
        return {rules.out_of_arguments_code, i};
    }
    return {TOOL_GO_ON, i};
}
