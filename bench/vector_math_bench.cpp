// The exact vector functions alone, at each lane width the processor has: a block of 512
// arguments from the ranges the effects use (phases for sin and cos, decibels over 20 for the
// powers of ten, levels for the logarithms and powers, drive inputs for tanh and atan). The
// counter ns_per_value is the cost of one result; the row's argument is the lane width (1: the
// C library per value). A width this processor lacks reports an error and no time.

#include "dsp/ApproxMath.h"
#include "dsp/VectorAtan2.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace
{
    constexpr int blockSize = 512;

    enum class Function { sin, cos, exp10, log10, pow, tanh, atan, atan2 };

    std::array<float, blockSize> arguments (Function f)
    {
        std::array<float, blockSize> in {};
        for (int i = 0; i < blockSize; ++i)
        {
            const float u = (float) ((i * 37) % blockSize) / (float) blockSize;   // 0 .. 1, scrambled
            switch (f)
            {
                case Function::sin:
                case Function::cos:   in[(size_t) i] = 6.2831855f * u; break;
                case Function::exp10: in[(size_t) i] = -3.0f + 4.0f * u; break;
                case Function::log10:
                case Function::pow:   in[(size_t) i] = 1.0e-4f + 4.0f * u * u; break;
                case Function::tanh:
                case Function::atan:
                case Function::atan2: in[(size_t) i] = -6.0f + 12.0f * u; break;
            }
        }
        return in;
    }

    /** The cost of one result: the time per iteration over the values it computed. */
    void countNsPerValue (benchmark::State& state)
    {
        state.counters["ns_per_value"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Selects the width for the function's family; false where the processor lacks it. */
    bool useLanes (Function f, int lanes)
    {
        switch (f)
        {
            case Function::tanh: return dsp::useTanhLanes (lanes);
            case Function::atan: return dsp::useAtanLanes (lanes);
            case Function::atan2: return dsp::useAtan2Lanes (lanes);
            default:             return dsp::useVectorMathLanes (lanes);
        }
    }

    int lanesInUse (Function f)
    {
        switch (f)
        {
            case Function::tanh: return dsp::tanhLanes();
            case Function::atan: return dsp::vectorAtanLanes();
            case Function::atan2: return dsp::vectorAtan2Lanes();
            default:             return dsp::vectorMathLanes();
        }
    }

    void run (benchmark::State& state, Function f)
    {
        const int chosen = lanesInUse (f);
        if (! useLanes (f, (int) state.range (0)))
        {
            state.SkipWithError ("this width is not available here");
            return;
        }

        const auto in = arguments (f);
        // atan2's second argument: the first scrambled again, so every quadrant turns up, as the
        // bins of a spectrum's real and imaginary parts do.
        std::array<float, blockSize> other {};
        for (int i = 0; i < blockSize; ++i)
            other[(size_t) i] = in[(size_t) ((i * 101 + 7) % blockSize)];
        std::array<float, blockSize> out {};
        for (auto _ : state)
        {
            switch (f)
            {
                case Function::sin:   dsp::sinEach (in.data(), out.data(), blockSize); break;
                case Function::cos:   dsp::cosEach (in.data(), out.data(), blockSize); break;
                case Function::exp10: dsp::exp10Each (in.data(), out.data(), blockSize); break;
                case Function::log10: dsp::log10Each (in.data(), out.data(), blockSize); break;
                case Function::pow:   dsp::powEach (in.data(), 0.75f, out.data(), blockSize); break;
                case Function::tanh:  dsp::tanhEach (in.data(), out.data(), blockSize); break;
                case Function::atan:  dsp::atanEach (in.data(), out.data(), blockSize); break;
                case Function::atan2: dsp::atan2Each (in.data(), other.data(), out.data(), blockSize); break;
            }
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        useLanes (f, chosen);
        countNsPerValue (state);
    }

    void BM_VectorMath_Sin (benchmark::State& state)   { run (state, Function::sin); }
    void BM_VectorMath_Cos (benchmark::State& state)   { run (state, Function::cos); }
    void BM_VectorMath_Exp10 (benchmark::State& state) { run (state, Function::exp10); }
    void BM_VectorMath_Log10 (benchmark::State& state) { run (state, Function::log10); }
    void BM_VectorMath_Pow (benchmark::State& state)   { run (state, Function::pow); }
    void BM_VectorMath_Tanh (benchmark::State& state)  { run (state, Function::tanh); }
    void BM_VectorMath_Atan (benchmark::State& state)  { run (state, Function::atan); }
    void BM_VectorMath_Atan2 (benchmark::State& state) { run (state, Function::atan2); }
}

BENCHMARK (BM_VectorMath_Sin)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Cos)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Exp10)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Log10)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Pow)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Tanh)->Arg (16)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Atan)->Arg (16)->Arg (8)->Arg (4)->Arg (1);
BENCHMARK (BM_VectorMath_Atan2)->Arg (16)->Arg (8)->Arg (4)->Arg (1);

// The close forms (within a millionth of the library) at the widest lanes this processor has.
namespace
{
    enum class Close { sin, cos, sinCos, tanh };

    void runClose (benchmark::State& state, Close f)
    {
        const auto in = arguments (f == Close::tanh ? Function::tanh : Function::sin);
        std::array<float, blockSize> out {}, other {};
        for (auto _ : state)
        {
            switch (f)
            {
                case Close::sin:    dsp::approx::sinEach (in.data(), out.data(), blockSize); break;
                case Close::cos:    dsp::approx::cosEach (in.data(), out.data(), blockSize); break;
                case Close::sinCos: dsp::approx::sinCosEach (in.data(), out.data(), other.data(), blockSize); break;
                case Close::tanh:   dsp::approx::tanhEach (in.data(), out.data(), blockSize); break;
            }
            benchmark::DoNotOptimize (out.data());
            benchmark::DoNotOptimize (other.data());
            benchmark::ClobberMemory();
        }
        countNsPerValue (state);
    }

    void BM_CloseForm_Sin (benchmark::State& state)    { runClose (state, Close::sin); }
    void BM_CloseForm_Cos (benchmark::State& state)    { runClose (state, Close::cos); }
    void BM_CloseForm_SinCos (benchmark::State& state) { runClose (state, Close::sinCos); }
    void BM_CloseForm_Tanh (benchmark::State& state)   { runClose (state, Close::tanh); }
}

BENCHMARK (BM_CloseForm_Sin);
BENCHMARK (BM_CloseForm_Cos);
BENCHMARK (BM_CloseForm_SinCos);
BENCHMARK (BM_CloseForm_Tanh);
