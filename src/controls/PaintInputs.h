#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

/** A fingerprint of everything a view's paint reads, so that a timer can tell whether a repaint
    would draw anything new. Values go in by their bytes, so two fingerprints agree only when
    every value is bit-for-bit the same (a NaN that stays a NaN counts as unchanged). */
class PaintInputs
{
public:
    template <typename T>
    PaintInputs& add (const T& value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>, "values go in by their bytes");
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));

        for (const auto b : bytes)
        {
            hash ^= b;
            hash *= 1099511628211ull;
        }

        return *this;
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 1469598103934665603ull;
};
