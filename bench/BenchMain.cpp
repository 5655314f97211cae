#include "BenchSupport.h"
#include "PaintTiming.h"

#include "dsp/RealFft.h"
#include "platform/Fonts.h"
#include "platform/Residency.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** What the report prints under its table, beside what Google Benchmark records itself. */
    void addReportContext()
    {
        benchmark::AddCustomContext ("measuring_core", std::to_string (bench::measuringCore()));
       #if defined (__clang__)
        benchmark::AddCustomContext ("compiler", "clang " __clang_version__);
       #else
        benchmark::AddCustomContext ("compiler", "GCC " __VERSION__);
       #endif
        benchmark::AddCustomContext ("fft_engine", std::string ("dsp::RealFft over ") + dsp::RealFft::engineName());
    }
}

namespace
{
    /** The display the command line asked for, plus a note of every paint row that took more
        than half its period, so that the run can fail on them at the end. */
    class PaintPeriodCheck : public benchmark::BenchmarkReporter
    {
    public:
        explicit PaintPeriodCheck (benchmark::BenchmarkReporter* display) : inner (display) {}

        bool ReportContext (const Context& context) override
        {
            inner->SetOutputStream (&GetOutputStream());
            inner->SetErrorStream (&GetErrorStream());
            return inner->ReportContext (context);
        }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                const auto over = run.counters.find (bench::overHalfPeriodCounter);

                if (over != run.counters.end() && over->second.value > 0.0)
                    slowPaints.push_back (run.benchmark_name());
            }

            inner->ReportRuns (runs);
        }

        void Finalize() override { inner->Finalize(); }

        std::vector<std::string> slowPaints;

    private:
        benchmark::BenchmarkReporter* inner;
    };
}

int main (int argc, char** argv)
{
    // Settle the measuring core before JUCE starts its threads, while the process is still
    // where it was started (or where taskset put it).
    bench::measuringCore();

    // The window's allocator policy, so that what a paint or a load allocates costs here what it
    // costs there.
    platform::setAllocatorPolicy();

    juce::ScopedJuceInitialiser_GUI juce;
    platform::installDefaultLookAndFeel();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    addReportContext();
    PaintPeriodCheck check (benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks (&check);
    benchmark::Shutdown();
    platform::removeDefaultLookAndFeel();

    for (const auto& row : check.slowPaints)
        std::fprintf (stderr, "paint row over half its period: %s\n", row.c_str());

    return check.slowPaints.empty() ? 0 : 1;
}
