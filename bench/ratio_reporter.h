#pragma once
// A console reporter that also keeps each benchmark's time, so a bench can
// print its goals after the run as figures of that same run: a time against
// a limit, or one time against another as a ratio.
//
// Times are per iteration, in seconds: the CPU time of the benchmark's
// thread, which a machine busy with other work does not inflate, except
// where the benchmark times itself (manual time: a child process, a wait
// for the screen), whose own time counts; one compared with such a time is
// taken as real time too. A benchmark run with repetitions is kept by its
// median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double multiplier = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Time t{run.GetAdjustedRealTime() / multiplier, run.GetAdjustedCPUTime() / multiplier,
                         run.run_name.time_type == "manual_time"};
            // Named by function and arguments ("BM_Search/1000"), without
            // the run's options.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median")
                    continue;
                m_times[name] = t;
            } else if (!m_times.count(name) || run.repetitions <= 1) {
                m_times[name] = t;
            }
        }
    }

    bool has(const std::string& name) const { return m_times.count(name) != 0; }
    // The time of one benchmark alone (CPU time unless it times itself).
    double seconds(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? -1 : (it->second.manual ? it->second.real : it->second.cpu);
    }

    // "label: a / b = ratio (goal op limit) met|NOT met"; false when a figure
    // is missing or the goal is not met.
    bool ratio(const char* label, const std::string& a, const std::string& b, bool atMost, double limit) const
    {
        if (!has(a) || !has(b) || seconds(b) <= 0) {
            std::printf("%s: not measured (%s, %s)\n", label, a.c_str(), b.c_str());
            return false;
        }
        const Time& ta = m_times.at(a);
        const Time& tb = m_times.at(b);
        const bool real = ta.manual || tb.manual;
        const double sa = real ? ta.real : ta.cpu;
        const double sb = real ? tb.real : tb.cpu;
        const double r = sa / sb;
        const bool met = atMost ? r <= limit : r >= limit;
        std::printf("%s: %s / %s = %s / %s = %.3g (%s time; goal %s %.3g) %s\n", label, a.c_str(), b.c_str(),
                    human(sa).c_str(), human(sb).c_str(), r, real ? "real" : "CPU", atMost ? "<=" : ">=", limit,
                    met ? "met" : "NOT met");
        return met;
    }

    bool limit(const char* label, const std::string& a, double maxSeconds) const
    {
        if (!has(a)) {
            std::printf("%s: not measured (%s)\n", label, a.c_str());
            return false;
        }
        const bool met = seconds(a) <= maxSeconds;
        std::printf("%s: %s = %s (goal <= %s) %s\n", label, a.c_str(), human(seconds(a)).c_str(),
                    human(maxSeconds).c_str(), met ? "met" : "NOT met");
        return met;
    }

    static std::string human(double s)
    {
        char buffer[64];
        if (s >= 1)
            std::snprintf(buffer, sizeof buffer, "%.3g s", s);
        else if (s >= 1e-3)
            std::snprintf(buffer, sizeof buffer, "%.3g ms", s * 1e3);
        else if (s >= 1e-6)
            std::snprintf(buffer, sizeof buffer, "%.3g us", s * 1e6);
        else
            std::snprintf(buffer, sizeof buffer, "%.3g ns", s * 1e9);
        return buffer;
    }

private:
    struct Time
    {
        double real;
        double cpu;
        bool manual;
    };
    std::map<std::string, Time> m_times;
};

} // namespace benchratio
