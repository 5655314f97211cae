#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace dsp
{
    /** The 32-bit Mersenne Twister's outputs, the very numbers std::mt19937 gives from the same
        seed in the same order, made a whole state (624) at a time and waiting in a buffer.

        The library's engine keeps its words as 64-bit integers and makes them one at a time, on
        the audio thread a function call and a branch per draw. Here the twist and the tempering
        run as plain loops over 32-bit words that the compiler turns into vector code, and a
        caller that needs a varying number of draws per step can reserve the most it could take,
        look at them, and then consume only those it used, without a branch on which. */
    class MersenneDraws
    {
    public:
        static constexpr int stateSize = 624;

        /** The most draws one reserve() can promise. */
        static constexpr int maxReserve = 32;

        explicit MersenneDraws (std::uint32_t seed) noexcept
        {
            state[0] = seed;
            for (int i = 1; i < stateSize; ++i)
                state[(size_t) i] = 1812433253u * (state[(size_t) i - 1] ^ (state[(size_t) i - 1] >> 30)) + (std::uint32_t) i;
        }

        /** The next draw, as std::mt19937's operator() gives it. */
        std::uint32_t operator()() noexcept
        {
            if (next == end)
                reserve (1);
            return buffer[(size_t) next++];
        }

        /** Makes sure that at least `count` (at most maxReserve) draws wait, in order. */
        void reserve (int count) noexcept
        {
            if (end - next >= count)
                return;

            const int left = end - next;
            std::memmove (buffer.data(), buffer.data() + next, sizeof (std::uint32_t) * (size_t) left);
            twist();
            for (int i = 0; i < stateSize; ++i)
                buffer[(size_t) (left + i)] = temper (state[(size_t) i]);
            next = 0;
            end = left + stateSize;
        }

        /** The draw `ahead` places after the next one; only within what reserve() promised. */
        std::uint32_t peek (int ahead) const noexcept { return buffer[(size_t) (next + ahead)]; }

        /** Consumes `count` draws; only within what reserve() promised. */
        void skip (int count) noexcept { next += count; }

    private:
        static constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix = 0x9908b0dfu;
        static constexpr int shift = 397;

        static std::uint32_t mix (std::uint32_t word, std::uint32_t following, std::uint32_t far) noexcept
        {
            const std::uint32_t y = (word & upper) | (following & lower);
            return far ^ (y >> 1) ^ ((0u - (y & 1u)) & matrix);
        }

        static std::uint32_t temper (std::uint32_t y) noexcept
        {
            y ^= y >> 11;
            y ^= (y << 7) & 0x9d2c5680u;
            y ^= (y << 15) & 0xefc60000u;
            return y ^ (y >> 18);
        }

        /** The next state in three runs: the first reads words shift places on that are still
            old, the second words stateSize - shift places back that are already new, the last
            word wraps round to the first. */
        void twist() noexcept
        {
            std::uint32_t* const s = state.data();
            for (int i = 0; i < stateSize - shift; ++i)
                s[i] = mix (s[i], s[i + 1], s[i + shift]);
            for (int i = stateSize - shift; i < stateSize - 1; ++i)
                s[i] = mix (s[i], s[i + 1], s[i + shift - stateSize]);
            s[stateSize - 1] = mix (s[stateSize - 1], s[0], s[shift - 1]);
        }

        std::array<std::uint32_t, stateSize> state {};
        std::array<std::uint32_t, stateSize + maxReserve> buffer {};
        int next = 0, end = 0;
    };
}
