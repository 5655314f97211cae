/*
 * Manages the numbered portions of a loop and chooses which one plays next. Portions are numbered
 * 1.. by their place in the list, and each gets a colour from a ten-entry palette picked by that
 * number. portionWeights gives each portion a weight for a bias mode, using either its length or
 * features measured on up to 44100 of its frames. pickPortion turns a random value into a weighted
 * 1-based choice. stepSequence and randomOrderStays decide, from the play position, when playback
 * leaves the current portion.
 */
#include "main/portions/LoopPortions.h"

#include <cmath>

namespace portions
{
    juce::uint32 colourForNumber (int number) noexcept
    {
        // Wraps any number onto 0..9, including zero and negatives: 11 gives 0, and 0 gives ((-1 %
        // 10) + 10) % 10 = 9.
        const int index = ((number - 1) % 10 + 10) % 10;
        return portionPalette[(size_t) index];
    }

    bool addSelectionAsPortion (WaveformView& view)
    {
        // Refuses an inactive selection or one shorter than 0.01 s.
        if (! view.selectionActive || view.selectionEnd - view.selectionStart < 0.01)
            return false;

        // The new portion is numbered by its place at the end of the list; the selection is
        // cleared after it is added.
        const int number = (int) view.portions.size() + 1;
        view.portions.push_back ({ view.selectionStart, view.selectionEnd, number, colourForNumber (number) });
        view.selectionActive = false;
        view.selectionStart = view.selectionEnd = 0.0;
        return true;
    }

    // number is a 1-based position; an out-of-range number is ignored.
    void removePortion (std::vector<LoopPortion>& list, int number)
    {
        if (number < 1 || number > (int) list.size())
            return;

        list.erase (list.begin() + (number - 1));

        // Renumbers the remaining portions so that numbers stay equal to positions and colours
        // follow them. Removing 2 of 4 turns the old 3 and 4 into 2 and 3, with those numbers'
        // colours.
        for (size_t i = 0; i < list.size(); ++i)
        {
            list[i].number = (int) i + 1;
            list[i].colour = colourForNumber (list[i].number);
        }
    }

    //==============================================================================
    std::vector<float> readPortion (const PortionAudio& audio, const LoopPortion& portion)
    {
        // Returns nothing without samples, or with a rate that is zero, negative or NaN.
        if (audio.samples == nullptr || ! (audio.sampleRate > 0.0))
            return {};

        // Truncates the times to frame indices: 1.5 s at 44100 Hz gives frame 66150.
        const double a = std::trunc (portion.startSeconds * audio.sampleRate);
        const double b = std::trunc (portion.endSeconds * audio.sampleRate);

        if (! std::isfinite (a) || ! std::isfinite (b) || b - a <= 0.0)
            return {};

        // Reads at most 44100 frames. Frames before 0 or past the length stay zero, so a start at
        // -0.5 s reads silence first.
        const int n = (int) juce::jmin (b - a, 44100.0);
        std::vector<float> frames ((size_t) n, 0.0f);

        for (int i = 0; i < n; ++i)
        {
            const double frame = a + i;

            if (frame >= 0.0 && frame < audio.length)
                frames[(size_t) i] = audio.samples[(size_t) frame];
        }

        return frames;
    }

    double portionLoudness (const std::vector<float>& frames)
    {
        double sum = 0.0;

        for (auto v : frames)
            sum += (double) v * (double) v;

        // Computes the RMS times 10, plus 0.1, so silence weighs 0.1. The caller only passes
        // non-empty frames.
        return std::sqrt (sum / (double) frames.size()) * 10.0 + 0.1;
    }

    double portionZeroCrossingRate (const std::vector<float>& frames, double sampleRate)
    {
        int crossings = 0;

        for (size_t i = 1; i < frames.size(); ++i)
            if ((frames[i - 1] >= 0.0f) != (frames[i] >= 0.0f))
                ++crossings;

        // Turns crossings per frame into crossings per second. A sample of exactly 0 counts as
        // positive.
        return (double) crossings / (double) frames.size() * sampleRate;
    }

    int portionTransientCount (const std::vector<float>& frames)
    {
        constexpr size_t window = 512;
        double previous = 0.0;
        int count = 0;

        // Uses non-overlapping 512-frame windows; a window is measured only when it ends before
        // the last frame.
        for (size_t start = 0; start + window < frames.size(); start += window)
        {
            double sum = 0.0;

            for (size_t i = start; i < start + window; ++i)
                sum += (double) frames[i] * (double) frames[i];

            const double meanSquare = sum / (double) window;

            // Counts a transient when a window's mean square is above 0.01 and more than double
            // the previous window's; the first window is compared with 0.
            if (meanSquare > 0.01 && meanSquare > 2.0 * previous)
                ++count;

            previous = meanSquare;
        }

        return count;
    }

    std::vector<double> portionWeights (const std::vector<LoopPortion>& list, int bias, const PortionAudio& audio)
    {
        std::vector<double> weights;

        for (const auto& portion : list)
        {
            const double d = portion.endSeconds - portion.startSeconds;
            double w = 1.0;

            // Bias 1 favours short portions, bias 2 long ones, and any bias outside 1..7 weighs
            // every portion 1.
            if (bias == 1)
                w = 1.0 / (d + 0.1);
            else if (bias == 2)
                w = d;
            else if (bias >= 3 && bias <= 7)
            {
                const auto frames = readPortion (audio, portion);

                // When frames are empty, bias 3..7 keeps the weight at 1.
                if (! frames.empty())
                {
                    switch (bias)
                    {
                        case 3:  w = portionTransientCount (frames) + 1.0; break;
                        // At a crossing rate of 900 per second, case 4 gives 0.9 and case 5 gives
                        // 10000 / 1000 = 10.
                        case 4:  w = portionZeroCrossingRate (frames, audio.sampleRate) / 1000.0; break;
                        case 5:  w = 10000.0 / (portionZeroCrossingRate (frames, audio.sampleRate) + 100.0); break;
                        case 6:  w = portionLoudness (frames); break;
                        default: w = 1.0 / (portionLoudness (frames) + 0.01); break;
                    }
                }
            }

            weights.push_back (w);
        }

        return weights;
    }

    int pickPortion (const std::vector<double>& weights, int randomValue)
    {
        if (weights.empty())
            return 0;

        double total = 0.0;

        for (auto w : weights)
            total += w;

        // When the total is zero, negative or NaN, it is replaced by 1.
        if (! (total > 0.0))
            total = 1.0;

        // Maps randomValue 0..32767 onto 0..total. With weights {1, 3} and 16384, the target is
        // about 2.0: the running sum goes 1, then 4, so the result is portion 2.
        const double target = (double) randomValue / 32767.0 * total;
        double running = 0.0;

        for (size_t k = 0; k < weights.size(); ++k)
        {
            running += weights[k];

            if (target <= running)
                return (int) k + 1;
        }

        // Returns the last portion when the target lies above every running sum.
        return (int) weights.size();
    }

    //==============================================================================
    std::optional<double> stepSequence (const std::vector<SequenceEntry>& sequence, int& index, int& repeat,
                                        const std::vector<LoopPortion>& list, double playSeconds)
    {
        const auto portionOf = [&list] (int number) -> const LoopPortion*
        {
            // Maps a 1-based number to its portion, or null when the number is out of range.
            return number >= 1 && number <= (int) list.size() ? &list[(size_t) number - 1] : nullptr;
        };

        if (sequence.empty() || index < 0 || index >= (int) sequence.size())
            return std::nullopt;

        const auto* current = portionOf (sequence[(size_t) index].portion);

        // Acts only when playback has reached the portion's end or sits more than 0.1 s before its
        // start. Otherwise index and repeat stay as they are.
        if (current == nullptr || ! (playSeconds >= current->endSeconds || playSeconds < current->startSeconds - 0.1))
            return std::nullopt;

        // For an entry with repeats 3, the first two passes stay on it and the third moves on,
        // wrapping to entry 0 after the last.
        if (++repeat >= sequence[(size_t) index].repeats)
        {
            repeat = 0;
            index = (index + 1) % (int) sequence.size();
        }

        // Returns the start of the entry now current, which is the same portion while it repeats.
        // When that portion is missing, it returns nothing, though index and repeat have already
        // moved.
        if (const auto* next = portionOf (sequence[(size_t) index].portion))
            return next->startSeconds;

        return std::nullopt;
    }

    bool randomOrderStays (const std::vector<LoopPortion>& list, double playSeconds, double fileSeconds)
    {
        // Within 0.05 s of the file's end, playback never stays.
        if (playSeconds >= fileSeconds - 0.05)
            return false;

        // Stays while the position lies inside some portion's start..end, end excluded.
        for (const auto& portion : list)
            if (portion.startSeconds <= playSeconds && playSeconds < portion.endSeconds)
                return true;

        return false;
    }
}
