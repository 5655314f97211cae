#pragma once

#include "effects/imager/MultiEffectImagerProParameters.h"

#include <juce_graphics/juce_graphics.h>

/** Measures a picture into the features that steer the imager: brightness, contrast,
    saturation, edges, a brightness-weighted horizontal centre, left/right balance, depth cues,
    warmth and colour shares. The picture is first resampled to a grid 256 columns wide with
    rows in proportion, so the work is the same whatever the picture's size. */
namespace imageanalysis
{
    constexpr int gridColumns = 256;

    /** Rows are capped so that a sliver of a picture (1 x 100000) cannot ask for a grid of
        millions of rows; aspects up to 16:1 keep their proportional row count. */
    constexpr int maxGridRows = 4096;

    /** The grid's row count for a picture of this size. */
    int gridRows (int width, int height) noexcept;

    /** Writes the measured features (the ten, the colour shares and lfoDepth) into `features`
        and returns the status text; does nothing and returns an empty text for a null image. */
    juce::String analyse (const juce::Image& picture, ImagerFeatures& features);

    /** "BRT:..% CON:..% SAT:..% EDGE:..% DEPTH:..%" for the features as they stand. */
    juce::String statusText (const ImagerFeatures& features);
}
