#include "BenchSupport.h"

#include "dsp/RealFft.h"
#include "platform/Fonts.h"
#include "platform/Residency.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::removeDefaultLookAndFeel();
    return 0;
}
