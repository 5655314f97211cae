#pragma once

#include <atomic>
#include <initializer_list>

namespace dsp
{
    /** One array function built for several lane counts, which of them this processor may run
        (its instruction set, and a start-up check that the form gives the library's floats) and
        the one in use.

        The widths are given widest first and end with the plain per-value form (one lane). The
        table is built at compile time and starts on the plain form, so a caller during another
        unit's static initialisation still gets the library's floats; chooseWidest(), once the
        checks have run, moves it to the widest form that may run. A test or a bench may choose
        another. Read on the audio thread without a lock: the choice is one relaxed atomic. */
    template <typename Form>
    class LaneChoice
    {
    public:
        struct Width
        {
            int lanes = 1;
            Form form = nullptr;
            const bool* mayRun = nullptr;   // null: always (the plain form)
        };

        constexpr LaneChoice (std::initializer_list<Width> list) noexcept
        {
            for (const auto& w : list)
                if (count < maxWidths)
                    widths[count++] = w;
        }

        /** Moves to the widest form that may run; returns its lanes. */
        int chooseWidest() noexcept
        {
            for (int k = 0; k < count; ++k)
                if (runs (k))
                {
                    inUse.store (count - 1 - k, std::memory_order_relaxed);
                    return widths[k].lanes;
                }
            return 1;
        }

        /** The form in use now. */
        Form form() const noexcept { return widths[current()].form; }

        /** Its lanes per step. */
        int lanes() const noexcept { return widths[current()].lanes; }

        /** Runs the given width from now on; false, changing nothing, where it may not run. */
        bool use (int lanes) noexcept
        {
            for (int k = 0; k < count; ++k)
                if (widths[k].lanes == lanes && runs (k))
                {
                    inUse.store (count - 1 - k, std::memory_order_relaxed);
                    return true;
                }
            return false;
        }

    private:
        static constexpr int maxWidths = 4;
        Width widths[maxWidths] {};
        int count = 0;
        std::atomic<int> inUse { 0 };   // counted back from the plain form, so zero is the plain form

        int current() const noexcept { return count - 1 - inUse.load (std::memory_order_relaxed); }
        bool runs (int k) const noexcept { return widths[k].mayRun == nullptr || *widths[k].mayRun; }
    };
}
