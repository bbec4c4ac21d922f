// A benchmark main that also prints how many times faster each measured routine is than its plain reference.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tamblo_bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Runs every registered benchmark, then prints "<fast> is N.N times faster than <plain>" per pair.
inline int run_with_ratios(int argc, char **argv, const std::vector<std::pair<std::string, std::string>> &pairs)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto &[fast, plain] : pairs) {
        auto f = reporter.times.find(fast), p = reporter.times.find(plain);
        if (f != reporter.times.end() && p != reporter.times.end() && f->second > 0)
            std::printf("%s is %.1f times faster than %s\n", fast.c_str(), p->second / f->second, plain.c_str());
    }
    return 0;
}

}  // namespace tamblo_bench
