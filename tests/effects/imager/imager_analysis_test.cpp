/*
 * Checks the picture measurement and the frame-to-frame motion measure against pictures drawn in
 * code. imageanalysis::gridRows is checked as a pure function of the picture's size.
 * imageanalysis::analyse is checked on uniform, half-split, single-colour and checkerboard
 * pictures, through its status string, named features and per-feature bounds. MotionTracker is
 * driven by successive analyseFrame calls: a first or differently sized frame is only stored, and
 * a same-sized next frame is compared with it to set the raw values and move the smoothed ones.
 */
#include <gtest/gtest.h>

#include "effects/imager/ImageAnalysis.h"
#include "effects/imager/MotionTracker.h"

namespace imager_analysis_test
{

// The picture measurement and the frame-to-frame motion measure, on pictures drawn in code.

namespace
{
    juce::Image filled (int w, int h, juce::Colour colour)
    {
        // The image is created without clearing, so the clear below is what sets every pixel to
        // the colour.
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** `base` with its left or right half (or a checkerboard of 4-pixel cells) in `other`. */
    juce::Image split (int w, int h, juce::Colour base, juce::Colour other, bool rightHalf)
    {
        auto image = filled (w, h, base);
        // The right half starts at w / 2 with width w - w / 2, so odd widths leave no gap: for w =
        // 201 the left half is 100 columns and the right half 101.
        image.clear (rightHalf ? juce::Rectangle<int> (w / 2, 0, w - w / 2, h) : juce::Rectangle<int> (0, 0, w / 2, h), other);
        return image;
    }

    juce::Image checkerboard (int w, int h)
    {
        auto image = filled (w, h, juce::Colours::black);
        for (int y = 0; y < h; y += 4)
            for (int x = (y / 4) % 2 * 4; x < w; x += 8)
                image.clear ({ x, y, 4, 4 }, juce::Colours::white);
        return image;
    }

    const juce::Colour midGrey (128, 128, 128);
}

TEST (ImageAnalysis, GridRowsFollowTheAspectUpToTheCap)
{
    struct Case { int w, h, rows; };
    // The cases fit 256 * h / w rows, held between 1 and 4096. For example, 100 x 400 gives 1024,
    // 1000 x 500 gives 128, and 256 x 8192 is capped at 4096. A zero side, or a result under one
    // row, gives 1.
    const Case cases[] = {
        { 256, 256, 256 }, { 100, 400, 1024 }, { 1000, 500, 128 }, { 1000, 1, 1 }, { 100000, 1, 1 },
        { 256, 4096, 4096 }, { 256, 8192, 4096 }, { 1, 100000, 4096 }, { 0, 10, 1 }, { 10, 0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (imageanalysis::gridRows (c.w, c.h), c.rows) << c.w << " x " << c.h;
}

TEST (ImageAnalysis, UniformGreyGivesTheSameNeutralFeaturesAtEveryAspect)
{
    // Wide, tall (a 256 x 1024 grid) and a sliver whose grid is capped at 4096 rows: a uniform
    // picture measures the same on each.
    const std::pair<int, int> sizes[] = { { 300, 200 }, { 100, 400 }, { 1, 100000 } };

    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        ImagerFeatures f;
        const auto status = imageanalysis::analyse (filled (w, h, midGrey), f);

        // Each percentage in the status is a feature scaled to 0..100: brightness 128 / 255 shows
        // as 50, depth 0.40 as 40.
        EXPECT_EQ (status, "BRT:50% CON:0% SAT:0% EDGE:0% DEPTH:40%");
        EXPECT_NEAR (f.brightness, 128.0f / 255.0f, 1.0e-4f);
        EXPECT_NEAR (f.contrast, 0.0f, 1.0e-6f);
        EXPECT_EQ (f.saturation, 0.0f);
        EXPECT_NEAR (f.edgeDensity, 0.0f, 1.0e-6f);
        EXPECT_NEAR (f.panX, -0.00390625f, 1.0e-4f);   // mean column 127.5 of 256
        EXPECT_NEAR (f.panAmount, 0.00390625f, 1.0e-4f);
        EXPECT_NEAR (f.rateFactor, 1.6f, 1.0e-5f);
        EXPECT_NEAR (f.complexity, 0.0f, 1.0e-6f);
        EXPECT_NEAR (f.depth, 0.40f, 0.002f);
        EXPECT_NEAR (f.warmth, 0.5f, 1.0e-6f);
        // For grey, each colour share lands just under a third but above 0.333, not at exactly one
        // third.
        for (float share : { f.redShare, f.greenShare, f.blueShare })
        {
            EXPECT_LE (share, 1.0f / 3.0f);
            EXPECT_GT (share, 0.333f);
        }
        // The LFO depth follows the pan amount with a 0.1 floor.
        EXPECT_NEAR (f.lfoDepth, 0.4f * f.panAmount + 0.1f, 1.0e-6f);
    }
}

TEST (ImageAnalysis, ColourPositionAndDetailMoveTheirFeatures)
{
    struct Case
    {
        const char* name;
        juce::Image picture;
        std::function<void (const ImagerFeatures&)> check;
    };

    // Each case pairs a picture with its own checks. The shared loop below adds the status prefix
    // and the per-feature bounds for every case.
    const Case cases[] = {
        { "bright right half", split (200, 100, juce::Colours::black, juce::Colours::white, true), [] (const ImagerFeatures& f)
          {
              EXPECT_GT (f.panX, 0.45f);
              EXPECT_EQ (f.panAmount, std::abs (f.panX));
              EXPECT_NEAR (f.contrast, 1.0f, 0.01f);
              // The uniform picture gives 1.6 here, so an unbalanced bright half must pull the
              // rate factor well below it.
              EXPECT_LT (f.rateFactor, 1.2f) << "halves out of balance";
          } },
        { "bright left half", split (200, 100, juce::Colours::black, juce::Colours::white, false), [] (const ImagerFeatures& f)
          {
              EXPECT_LT (f.panX, -0.45f);
          } },
        { "pure red", filled (64, 64, juce::Colour (255, 0, 0)), [] (const ImagerFeatures& f)
          {
              EXPECT_NEAR (f.redShare, 1.0f, 0.01f);
              EXPECT_NEAR (f.saturation, 1.0f, 1.0e-5f);
              EXPECT_EQ (f.warmth, 1.0f);
          } },
        { "pure blue", filled (64, 64, juce::Colour (0, 0, 255)), [] (const ImagerFeatures& f)
          {
              EXPECT_NEAR (f.blueShare, 1.0f, 0.01f);
              EXPECT_EQ (f.warmth, 0.0f);
          } },
        { "black", filled (64, 64, juce::Colours::black), [] (const ImagerFeatures& f)
          {
              // An all-black picture has no weight to average, so the pan falls back to 0.
              EXPECT_EQ (f.panX, 0.0f) << "no weight at all";
              EXPECT_EQ (f.brightness, 0.0f);
          } },
        { "checkerboard", checkerboard (256, 256), [] (const ImagerFeatures& f)
          {
              EXPECT_GT (f.edgeDensity, 0.9f);
              EXPECT_GT (f.complexity, 0.7f);
              EXPECT_NEAR (f.rateFactor, 2.0f, 0.05f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImagerFeatures f;
        const auto status = imageanalysis::analyse (c.picture, f);
        EXPECT_TRUE (status.startsWith ("BRT:"));
        c.check (f);
        // Every feature must stay within the range ImagerFeatures declares for its index, whatever
        // the picture.
        for (int i = 0; i < ImagerFeatures::numFeatures; ++i)
        {
            EXPECT_GE (f.feature (i), ImagerFeatures::minimum (i)) << i;
            EXPECT_LE (f.feature (i), ImagerFeatures::maximum (i)) << i;
        }
    }
}

TEST (ImageAnalysis, NullPictureChangesNothing)
{
    // The preset brightness shows that a null picture returns an empty status without touching the
    // features it was given.
    ImagerFeatures f;
    f.brightness = 0.77f;
    EXPECT_TRUE (imageanalysis::analyse ({}, f).isEmpty());
    EXPECT_EQ (f.brightness, 0.77f);
}

//==============================================================================
TEST (MotionTracker, FirstFrameAndSizeChangesOnlyStore)
{
    MotionTracker t;
    t.analyseFrame ({});
    EXPECT_FALSE (t.hasPrevious);

    t.analyseFrame (filled (200, 30, midGrey));
    EXPECT_TRUE (t.hasPrevious);
    // A 200-wide frame is stored 64 wide, while the 30-pixel height is kept.
    EXPECT_EQ (t.previousFrame.getWidth(), 64);
    EXPECT_EQ (t.previousFrame.getHeight(), 30);

    t.rawAmount = 0.4f;
    t.smoothedAmount = 0.3f;
    t.analyseFrame (filled (20, 20, juce::Colours::white));   // another size: stored, not compared
    EXPECT_EQ (t.previousFrame.getWidth(), 20);
    EXPECT_EQ (t.rawAmount, 0.4f);
    EXPECT_EQ (t.smoothedAmount, 0.3f);
}

// The expected values trace a 0.1 step toward the raw value: smoothedAmount 0.5 + 0.1 * (0 - 0.5)
// = 0.45. smoothedX 0.2 + 0.1 * (0.7 - 0.2) = 0.25, using the kept rawX. smoothedFlow 0.8 * 0.9 =
// 0.72.
TEST (MotionTracker, AStillFrameMeasuresNoMotionAndTheSmoothedValuesDecay)
{
    MotionTracker t;
    const auto frame = checkerboard (48, 48);
    t.analyseFrame (frame);
    t.rawX = 0.7f;
    t.smoothedAmount = 0.5f;
    t.smoothedX = 0.2f;
    t.smoothedFlow = 0.8f;

    t.analyseFrame (frame);

    EXPECT_EQ (t.rawAmount, 0.0f);
    EXPECT_EQ (t.rawFlow, 0.0f);
    EXPECT_EQ (t.rawX, 0.7f) << "too little motion to place";
    EXPECT_NEAR (t.smoothedAmount, 0.45f, 1.0e-6f);
    EXPECT_NEAR (t.smoothedX, 0.2f + 0.05f, 1.0e-6f);
    EXPECT_NEAR (t.smoothedFlow, 0.72f, 1.0e-6f);
}

TEST (MotionTracker, ChangeOnOneSideIsPlacedThere)
{
    for (bool right : { true, false })
    {
        SCOPED_TRACE (right ? "right" : "left");
        MotionTracker t;
        auto frame = filled (40, 40, juce::Colours::black);
        t.analyseFrame (frame);

        // The picture changes in place: the stored frame must not have shared its pixels.
        frame.clear (right ? juce::Rectangle<int> (24, 0, 16, 40) : juce::Rectangle<int> (0, 0, 16, 40), juce::Colours::white);
        t.analyseFrame (frame);

        // The white band covers columns 24..39 or 0..15 of 40, so the change is placed on its own
        // side. The smoothed amount, starting from 0, takes a tenth of the raw one.
        EXPECT_GT (t.rawAmount, 0.5f);
        EXPECT_GT (right ? t.rawX : -t.rawX, 0.5f);
        EXPECT_NEAR (t.smoothedAmount, 0.1f * t.rawAmount, 1.0e-6f);
    }
}
}  // namespace imager_analysis_test
