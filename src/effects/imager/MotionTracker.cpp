/*
 * Measures motion between successive frames. Each frame is shrunk so neither side exceeds maxSide,
 * and its luminance is compared pixel by pixel with the frame stored by the previous call. That
 * gives three raw values (how much changed, where across the width, how strongly along the
 * brightness gradient), each followed by a one-pole smoothed copy. Frames must arrive in order,
 * since each measurement replaces the stored frame.
 */
#include "effects/imager/MotionTracker.h"

#include <cmath>

namespace
{
    float lum255 (const juce::Image::BitmapData& pixels, int x, int y)
    {
        const auto c = pixels.getPixelColour (x, y);
        return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
    }
}

void MotionTracker::analyseFrame (const juce::Image& image)
{
    if (! image.isValid())
        return;

    // rescaled() hands back the same picture when no scaling is needed; the stored frame must
    // not share pixels with a picture that may change under it.
    auto frame = image.rescaled (juce::jmin (image.getWidth(), maxSide), juce::jmin (image.getHeight(), maxSide),
                                 juce::Graphics::lowResamplingQuality);
    if (frame.getPixelData() == image.getPixelData())
        frame = frame.createCopy();

    const int w = frame.getWidth(), h = frame.getHeight();

    // The loops below read both bitmaps at the same coordinates, so a size change restarts the
    // comparison instead.
    if (! hasPrevious || previousFrame.getWidth() != w || previousFrame.getHeight() != h)
    {
        previousFrame = frame;
        hasPrevious = true;
        return;
    }

    const juce::Image::BitmapData now (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData before (previousFrame, juce::Image::BitmapData::readOnly);
    float sumT = 0.0f, sumX = 0.0f, u = 0.0f, v = 0.0f;

    // Border pixels are skipped so x + 1 and y + 1 stay inside; a frame under 3 pixels on a side
    // adds nothing and leaves rawX as it was.
    for (int y = 1; y < h - 1; ++y)
    {
        for (int x = 1; x < w - 1; ++x)
        {
            const float cur = lum255 (now, x, y);
            const float d = cur - lum255 (before, x, y);
            const float t = std::abs (d) / 255.0f;
            // Changes of 0.05 or less, about 13 of 255 levels, count as noise.
            if (t <= 0.05f)
                continue;

            sumT += t;
            sumX += (2.0f * (float) x / (float) w - 1.0f) * t;
            const float gx = (lum255 (now, x + 1, y) - cur) / 255.0f;
            const float gy = (lum255 (now, x, y + 1) - cur) / 255.0f;
            const float den = gx * gx + gy * gy + 0.001f;
            u -= (d / 255.0f) * gx / den * t;
            v -= (d / 255.0f) * gy / den * t;
        }
    }

    // Saturates at 1 once the summed change reaches a tenth of the frame's area: 409.6 for a 64 x
    // 64 frame.
    rawAmount = juce::jlimit (0.0f, 1.0f, sumT / (0.1f * (float) w * (float) h));
    if (sumT > 0.01f)
        rawX = juce::jlimit (-1.0f, 1.0f, sumX / sumT);
    rawFlow = juce::jlimit (0.0f, 1.0f, 10.0f * std::sqrt (u * u + v * v));

    // With smoothing 0.1, a raw value stepping from 0 to 1 reads 0.1 after one frame and 0.19
    // after two.
    smoothedAmount += (rawAmount - smoothedAmount) * smoothing;
    smoothedX += (rawX - smoothedX) * smoothing;
    smoothedFlow += (rawFlow - smoothedFlow) * smoothing;

    previousFrame = frame;
}

void MotionTracker::reset()
{
    *this = MotionTracker();
}
