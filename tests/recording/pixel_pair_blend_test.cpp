#include <gtest/gtest.h>

#include "recording/PixelPairBlend.h"

#include <vector>

namespace pixel_pair_blend_test
{

namespace
{
    // Byte values at the ends of each range and between, with random ones: the blend's products
    // reach their largest at 255 and 256, and a colour whose components exceed its alpha (not
    // premultiplied) drives the sums past 255, where the result must be held at 255.
    std::vector<juce::PixelARGB> samplePixels (juce::int64 seed)
    {
        std::vector<juce::PixelARGB> pixels;
        for (const juce::uint8 a : { 0, 1, 127, 128, 254, 255 })
            for (const juce::uint8 c : { 0, 1, 128, 255 })
                pixels.emplace_back (a, c, (juce::uint8) (255 - c), c);

        juce::Random random (seed);
        for (int i = 0; i < 40; ++i)
            pixels.emplace_back ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                 (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
        return pixels;
    }
}

TEST (PixelPairBlend, BothPixelsMatchTheLibraryBlendAtEveryCoverage)
{
    const auto sources = samplePixels (11), targets = samplePixels (29);

    for (const auto& source : sources)
    {
        const PixelPairBlend blend (source);
        int mismatches = 0;

        for (juce::uint32 coverage = 0; coverage <= 256; ++coverage)
            for (size_t t = 0; t < targets.size(); ++t)
            {
                // The two lanes at different coverages over different pixels, so that neither
                // lane's result can come from the other's.
                const juce::uint32 otherCoverage = 256 - coverage;
                auto first = targets[t], second = targets[(t * 7 + 3) % targets.size()];
                auto expectedFirst = first, expectedSecond = second;
                expectedFirst.blend (source, coverage);
                expectedSecond.blend (source, otherCoverage);

                blend (first, coverage, second, otherCoverage);

                if (first.getNativeARGB() != expectedFirst.getNativeARGB() || second.getNativeARGB() != expectedSecond.getNativeARGB())
                    if (++mismatches <= 3)
                        ADD_FAILURE() << std::hex << "source " << source.getNativeARGB() << " coverage " << std::dec << coverage
                                      << std::hex << " targets " << targets[t].getNativeARGB() << ", " << targets[(t * 7 + 3) % targets.size()].getNativeARGB()
                                      << " gave " << first.getNativeARGB() << ", " << second.getNativeARGB()
                                      << " for " << expectedFirst.getNativeARGB() << ", " << expectedSecond.getNativeARGB();
            }

        EXPECT_EQ (mismatches, 0) << std::hex << "source " << source.getNativeARGB();
    }
}

TEST (PixelPairBlend, FullCoverageIsThePlainBlendAndNoneLeavesThePixel)
{
    for (const auto& source : samplePixels (5))
        for (const auto& target : samplePixels (17))
        {
            const PixelPairBlend blend (source);
            auto full = target, none = target, plain = target;
            blend (full, 256, none, 0);
            plain.blend (source);
            EXPECT_EQ (full.getNativeARGB(), plain.getNativeARGB());
            EXPECT_EQ (none.getNativeARGB(), target.getNativeARGB());
        }
}
}  // namespace pixel_pair_blend_test
