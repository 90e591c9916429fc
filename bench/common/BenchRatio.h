#pragma once
// Each figure beside its limit: a console reporter that keeps the real and the CPU time of every
// benchmark (the median of the repetitions when repeated) and, once all have run, prints each
// figure divided by the limit measured in the same run. Ratios are what to read on a shared
// machine, the CPU ones first: other programs steal wall time, not CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            const Times t{r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median_[name] = t;
            } else {
                single_[name].push_back(t);
            }
        }
    }

    struct Times {
        double real = -1, cpu = -1; // seconds per iteration
    };

    // The times of `name` (its median), negative when it did not run.
    Times Of(const std::string& name) const {
        if (auto m = median_.find(name); m != median_.end()) return m->second;
        auto s = single_.find(name);
        if (s == single_.end() || s->second.empty()) return {};
        std::vector<Times> v = s->second;
        std::sort(v.begin(), v.end(), [](const Times& a, const Times& b) { return a.cpu < b.cpu; });
        return v[v.size() / 2];
    }

    // One line per pair: figure and limit (CPU time, real time in brackets), figure / limit.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        std::printf("\n%-36s %22s   %-36s %22s %7s %7s\n", "figure", "cpu (real) ms", "limit (same run)",
                    "cpu (real) ms", "ratio", "(real)");
        for (const auto& [figure, limit] : pairs) {
            const Times f = Of(figure), l = Of(limit);
            if (f.cpu < 0 || l.cpu <= 0 || l.real <= 0) {
                std::printf("%-36s %22s   %-36s %22s %7s\n", figure.c_str(), "-", limit.c_str(), "-", "-");
                continue;
            }
            std::printf("%-36s %10.3f (%9.3f)   %-36s %10.3f (%9.3f) %6.2fx (%5.2fx)\n", figure.c_str(), f.cpu * 1e3,
                        f.real * 1e3, limit.c_str(), l.cpu * 1e3, l.real * 1e3, f.cpu / l.cpu, f.real / l.real);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, Times> median_;
    std::map<std::string, std::vector<Times>> single_;
};

} // namespace benchratio
