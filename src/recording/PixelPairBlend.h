#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

/** Two pixels of an ARGB row blended with one colour, each at its own coverage, to exactly the
    values `PixelARGB::blend (colour, coverage)` gives them: coverage 0 leaves a pixel as it was
    and 256 is `PixelARGB::blend (colour)`. The two blends share one pass through 16-bit lanes,
    where JUCE's takes each pixel's two byte pairs through 32-bit words on its own. Per
    component that blend is min (255, (c s >> 8) + (d (256 - (c a >> 8)) >> 8)), no product
    above 16 bits and no sum above 510, so the lanes need no wider arithmetic. */
class PixelPairBlend
{
public:
    explicit PixelPairBlend (juce::PixelARGB colour) noexcept : source (colour)
    {
       #if defined (__SSE2__)
        const auto one = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) colour.getNativeARGB()), _mm_setzero_si128());
        sourceLanes = _mm_unpacklo_epi64 (one, one);
       #endif
    }

    /** `a` and `b` must be different pixels. */
    void operator() (juce::PixelARGB& a, juce::uint32 coverageA, juce::PixelARGB& b, juce::uint32 coverageB) const noexcept
    {
       #if defined (__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto coverage = _mm_unpacklo_epi64 (_mm_set1_epi16 ((short) coverageA), _mm_set1_epi16 ((short) coverageB));
        const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (sourceLanes, coverage), 8);
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (scaled, 0xff), 0xff);
        const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (0x100), alpha);
        const auto pair = _mm_unpacklo_epi32 (_mm_cvtsi32_si128 ((int) a.getNativeARGB()), _mm_cvtsi32_si128 ((int) b.getNativeARGB()));
        const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (pair, zero), keep), 8);
        const auto out = _mm_packus_epi16 (_mm_add_epi16 (scaled, kept), zero);
        store (a, _mm_cvtsi128_si32 (out));
        store (b, _mm_cvtsi128_si32 (_mm_srli_si128 (out, 4)));
       #else
        a.blend (source, coverageA);
        b.blend (source, coverageB);
       #endif
    }

    void operator() (juce::PixelARGB& a, juce::uint32 coverage) const noexcept
    {
        a.blend (source, coverage);
    }

private:
   #if defined (__SSE2__)
    static void store (juce::PixelARGB& p, int argb) noexcept
    {
        static_assert (sizeof (juce::PixelARGB) == sizeof (argb));
        std::memcpy (static_cast<void*> (&p), &argb, sizeof (argb));
    }
   #endif

    juce::PixelARGB source;
   #if defined (__SSE2__)
    __m128i sourceLanes;
   #endif
};
