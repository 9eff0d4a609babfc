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
//
// A benchmark that could not measure (it ended with an error) fails the
// program: exitCode() says so, and no goal is judged on it. So does a goal
// whose figure is missing (a benchmark renamed, or left out by
// --benchmark_filter): it is printed "not measured" and named again at the
// end.
//
// A figure judged against a goal is printed with the digits that decide:
// 1.3049 against a goal of 1.3 reads 1.305, never 1.3.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

// A bench prints its tables and its goals: the rooms' debug lines (a
// reader's notes on each file it opens) are left out, for the bench's own
// process and the programs it starts. Set before main(), ahead of the first
// logging category; QT_LOGGING_RULES given by the caller wins.
inline const bool quietDebugLines = setenv("QT_LOGGING_RULES", "tester.*.debug=false", 0) == 0;

// `value` printed with the digits that put it on its side of `limit` (at
// least three significant ones): read back, the text is above, below or at
// the limit as the value is.
inline std::string decidingDigits(double value, double limit)
{
    char buffer[64];
    for (int digits = 3; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        const double shown = std::strtod(buffer, nullptr);
        if ((value < limit) == (shown < limit) && (value > limit) == (shown > limit))
            break;
    }
    return buffer;
}

// The benches that paint run headless as the tests do, unless the caller
// chose a platform.
inline void headless()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::string failure = run.benchmark_name() + ": " + run.error_message;
                if (m_failures.empty() || m_failures.back() != failure)
                    m_failures.push_back(failure);
                continue;
            }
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

    // The program's exit status: 1 when a benchmark could not measure (each
    // is named again here, after the goals), else 0. A goal not met is
    // printed as such and does not change the status: it is a figure.
    // A goal whose figure is missing, too, makes it 1 (each is named).
    int exitCode() const
    {
        if (m_failures.empty() && m_unmeasured.empty())
            return 0;
        if (!m_failures.empty()) {
            std::printf("\nnot measured, %zu benchmark%s failed:\n", m_failures.size(),
                        m_failures.size() == 1 ? "" : "s");
            for (const std::string& failure : m_failures)
                std::printf("  %s\n", failure.c_str());
        }
        if (!m_unmeasured.empty()) {
            std::printf("\ngoals not measured, %zu:\n", m_unmeasured.size());
            for (const std::string& goal : m_unmeasured)
                std::printf("  %s\n", goal.c_str());
        }
        std::fflush(stdout);
        return 1;
    }

    // A goal that could not be judged, its figure missing: printed
    // "<label>: not measured (<why>)", and it fails the program.
    void notMeasured(const std::string& label, const std::string& why) const
    {
        std::printf("%s: not measured (%s)\n", label.c_str(), why.c_str());
        m_unmeasured.push_back(label + " (" + why + ")");
    }

    // A benchmark that counts as not measured although it reported a time
    // (a figure it keeps itself was missing).
    void fail(const std::string& failure) { m_failures.push_back(failure); }

    // "label: a / b = ratio (goal op limit) met|NOT met"; false when a figure
    // is missing or the goal is not met.
    bool ratio(const char* label, const std::string& a, const std::string& b, bool atMost, double limit) const
    {
        if (!has(a) || !has(b) || seconds(b) <= 0) {
            notMeasured(label, a + ", " + b);
            return false;
        }
        const Time& ta = m_times.at(a);
        const Time& tb = m_times.at(b);
        const bool real = ta.manual || tb.manual;
        const double sa = real ? ta.real : ta.cpu;
        const double sb = real ? tb.real : tb.cpu;
        const double r = sa / sb;
        const bool met = atMost ? r <= limit : r >= limit;
        std::printf("%s: %s / %s = %s / %s = %s (%s time; goal %s %.3g) %s\n", label, a.c_str(), b.c_str(),
                    human(sa).c_str(), human(sb).c_str(), decidingDigits(r, limit).c_str(), real ? "real" : "CPU",
                    atMost ? "<=" : ">=", limit, met ? "met" : "NOT met");
        return met;
    }

    bool limit(const char* label, const std::string& a, double maxSeconds) const
    {
        if (!has(a)) {
            notMeasured(label, a);
            return false;
        }
        const bool met = seconds(a) <= maxSeconds;
        std::printf("%s: %s = %s = %s of the goal (<= %s) %s\n", label, a.c_str(), human(seconds(a)).c_str(),
                    decidingDigits(seconds(a) / maxSeconds, 1.0).c_str(), human(maxSeconds).c_str(),
                    met ? "met" : "NOT met");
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
    std::vector<std::string> m_failures;
    mutable std::vector<std::string> m_unmeasured;
    struct Time
    {
        double real;
        double cpu;
        bool manual;
    };
    std::map<std::string, Time> m_times;
};

} // namespace benchratio

// main() of a bench without fixtures or goals of its own: its benchmarks run
// with the reporter, and one that could not measure fails the program.
// BENCHRATIO_MAIN_JUDGED("BM_A", "BM_B") names the benchmarks that judge a
// goal of their own as they run: one of them missing from the run (renamed,
// or left out by the filter) is a goal not measured.
#define BENCHRATIO_MAIN() BENCHRATIO_MAIN_JUDGED()
#define BENCHRATIO_MAIN_JUDGED(...)                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        benchratio::headless();                                                                                        \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                       \
            return 1;                                                                                                  \
        benchratio::Reporter reporter;                                                                                 \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                                  \
        for (const char* judged : std::vector<const char*>{__VA_ARGS__})                                               \
            if (!reporter.has(judged))                                                                                 \
                reporter.notMeasured(judged, "the benchmark did not run");                                             \
        benchmark::Shutdown();                                                                                         \
        return reporter.exitCode();                                                                                    \
    }
