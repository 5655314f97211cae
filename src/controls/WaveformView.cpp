/*
 * Keeps one audio file's waveform view: loading sets up a WaveOverview (the decoded copy's own, or
 * one shaped by a reader) and starts a background spectrogram build, and the mouse seeks, drags
 * slices and loop markers, selects regions and zooms. Times and pixels are mapped through
 * visibleStart and getVisibleEnd(), where a visibleEnd of 0 stands for the whole file. A 33 ms
 * timer ages analysis marks and repaints only when the hash from paintInputs changes, or else just
 * the pixel columns the marks cover, widened so that no crossing shape is cut. Each load or
 * release stops the running build and bumps spectrogramRequest, so each new build gets a different
 * request number from any build left running.
 */
#include "controls/WaveformView.h"

#include "controls/OnScreen.h"
#include "controls/PaintInputs.h"

#include "platform/AudioFileGuard.h"
#include "platform/AudioFormats.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Inset on every side of the waveform area; timeToX adds it and xToTime subtracts it, so the
    // two stay inverses.
    constexpr int margin = 4;
    // Ruler strip along the bottom; the jmin calls keep both areas non-negative when the component
    // is shorter than this.
    constexpr int rulerHeight = 25;
    // Pixels either side of a slice line that still grab the slice on a press.
    constexpr float hitTolerance = 8.0f;
}

WaveformView::WaveformView()
{

    // Every marker starts at 0 s; loadFile gives them their real times.
    const struct { int id; const char* name; juce::uint32 colour; } initialMarkers[] =
    {
        { startMarker,   "Start",    0xff008000 },
        { loopInMarker,  "Loop In",  0xffffff00 },
        { loopOutMarker, "Loop Out", 0xffffa500 },
        { endMarker,     "End",      0xffff0000 },
    };

    // Each id indexes its own entry, so later code reaches a marker by id alone.
    for (const auto& m : initialMarkers)
        markers[m.id] = Marker { 0.0, m.id, m.name, juce::Colour (m.colour), m.id };

    // About 30 ticks a second, which matches the 1/30 taken from each mark's life per tick in
    // timerCallback.
    startTimer (33);
}

WaveformView::~WaveformView()
{
    // The build is let go of: it delivers nothing once stopped, and holds what it touches.
    spectrogramWorker.stop();
    stopTimer();
}

//==============================================================================
void WaveformView::loadFile (const juce::File& file)
{
    // Without a decoded copy, the overview is shaped by opening a reader on the file.
    loadFile (file, nullptr);
}

void WaveformView::loadFile (const juce::File& file, SharedDecodedAudio decoded)
{
    // A build still running for the previous file must not deliver into this one.
    spectrogramWorker.stop();
    // Bumping the number means any build started after this carries a different request number
    // from one left running.
    ++spectrogramRequest;
    spectrogramBuilding = false;

    // Everything from the previous file is cleared first, so a missing file leaves an empty view
    // with only its path set.
    overview = nullptr;
    slices.clear();
    fileLoaded = false;
    spectrogramReady = false;
    filePath = file.getFullPathName();

    // The copy holds the file's first two channels, which are what plays and what is drawn.
    decodedAudio = decoded != nullptr && decoded->getLength() > 0 ? std::move (decoded) : nullptr;

    // A decoded copy is the file's: it was just read, and a hung share would hold a question
    // to the disk for as long as it hangs.
    if (filePath.isNotEmpty() && (decodedAudio != nullptr || file.existsAsFile()))
    {
        if (decodedAudio != nullptr)
        {
            // Shares the loader's overview, so the waveform drawing and the loader fill the same
            // one.
            overview = decodedAudio->overview;

            // Shaped by the file's full frame count, not only the frames held in memory.
            if (overview == nullptr)
                overview = std::make_shared<WaveOverview> (decodedAudio->getNumChannels(), decodedAudio->getFileFrames(),
                                                           decodedAudio->sampleRate);
        }
        else
        {
            juce::AudioFormatManager formats;
            platform::registerAudioFormats (formats);

            // If no reader opens, the overview stays null: fileLoaded is still true but
            // totalLength is 0, and the mouse handlers then ignore presses.
            if (auto reader = platform::AudioFileGuard::openReader (formats, file))
                overview = std::make_shared<WaveOverview> ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate);
        }

        fileLoaded = true;
        totalLength = overview != nullptr ? overview->getLengthSeconds() : 0.0;

        // The whole file starts as both the play range and the loop.
        markers[startMarker].time = 0.0;
        markers[loopInMarker].time = 0.0;
        markers[loopOutMarker].time = totalLength;
        markers[endMarker].time = totalLength;

        visibleStart = 0.0;
        visibleEnd = totalLength;

        // A build starts only for a file that was found or decoded.
        generateSpectrogram();
    }

    repaint();
}

void WaveformView::releaseDecodedAudio()
{
    // With no copy held, a running build from the file is left alone.
    if (decodedAudio == nullptr)
        return;

    // Same steps as loadFile: the build is stopped and its request number retired before the copy
    // is dropped.
    spectrogramWorker.stop();
    ++spectrogramRequest;
    spectrogramBuilding = false;
    decodedAudio = nullptr;
}

void WaveformView::setPlayPosition (double positionSeconds, double totalLengthSeconds)
{
    // Previous values decide below whether the whole view or only the head strips are repainted.
    const auto previousPosition = playPosition;
    const auto previousStart = visibleStart;
    const auto previousEnd = getVisibleEnd();
    const auto previousLength = totalLength;

    playPosition = positionSeconds;
    totalLength = totalLengthSeconds;

    // A visibleEnd of 0 means no window is set yet, so the first call adopts the total length.
    if (visibleEnd == 0.0)
        visibleEnd = totalLengthSeconds;

    // When the head passes into the last tenth of the window, the window jumps so the head sits a
    // tenth in from the left. Example: window 0–10 s, head at 9.5 s, so the window becomes
    // 8.5–18.5 s; with a 15 s file it is pulled back to 5–15 s.
    if (autoScroll && fileLoaded)
    {
        const auto span = visibleEnd - visibleStart;
        const auto scrollMargin = 0.1 * span;

        if (positionSeconds > visibleEnd - scrollMargin)
        {
            visibleStart = positionSeconds - scrollMargin;
            visibleEnd = visibleStart + span;

            if (visibleEnd > totalLengthSeconds)
            {
                visibleEnd = totalLengthSeconds;
                visibleStart = totalLengthSeconds - span;
            }
        }
    }

    // The owners call this every tick, playing or not: only what moved is drawn again.
    if (visibleStart != previousStart || getVisibleEnd() != previousEnd || totalLength != previousLength)
    {
        repaint();
        return;
    }

    // A position that has not changed needs no repaint.
    if (playPosition == previousPosition)
        return;

    // The old strip erases the head and the new strip draws it.
    repaintPlayHeadAt (previousPosition);
    repaintPlayHeadAt (playPosition);
    repaintReadout();
}

void WaveformView::repaintPlayHeadAt (double seconds)
{
    // A head outside the visible window is not drawn, so there is nothing to repaint.
    if (seconds < visibleStart || seconds > getVisibleEnd())
        return;

    // The head's widest part is its 12-pixel triangle; a pixel more each side for the smoothing.
    const auto x = (int) std::floor (timeToX (seconds));
    // Example: a head at x 100.7 floors to 100, giving a strip from x 92 to 110.
    controls::repaintUncovered (*this, { x - 8, 0, 18, getHeight() });
}

std::uint64_t WaveformView::paintInputs() const
{
    // Everything that is drawn goes into one 64-bit value, which timerCallback compares with the
    // last one. Any new drawn state must be added here, or changes that owners write straight into
    // fields are never shown.
    PaintInputs inputs;
    inputs.add (getWidth()).add (getHeight()).add (overview.get()).add (fileLoaded);
    // The overview's frames done change while another thread fills it, so a repaint follows its
    // progress.
    inputs.add (overview != nullptr ? overview->getFramesDone() : std::int64_t {});
    inputs.add (spectrogramReady).add (spectrogramBuilding).add (spectrogramImage.getPixelData()).add (fileSampleRate);
    inputs.add (showSpectrogram).add (colourMode);
    inputs.add (showNoteMarkers).add (bpm).add (showBeatGrid).add (beatGridSampleRate).add (regionSelectMode);
    inputs.add (selectionActive).add (selectionStart).add (selectionEnd);

    // Each field of each note and portion is hashed, so edits inside the vectors count as well as
    // changes in their size.
    for (const auto& note : noteMarkers)
        inputs.add (note.time).add (note.note).add (note.colour.getARGB()).add (note.active);

    for (const auto& portion : portions)
        inputs.add (portion.startSeconds).add (portion.endSeconds).add (portion.number).add (portion.colour);

    return inputs.value();
}

void WaveformView::setPlaybackSpeed (float speed)
{
    // Clamped to 0.1–4; for example, 5 gives 4 and 0.05 gives 0.1.
    playbackSpeed = speed < 0.1f ? 0.1f : juce::jmin (speed, 4.0f);
    repaint();
}

LoopPortion* WaveformView::getPortion (int number)
{
    // Portions are numbered from 1: number 1 is portions[0], and 0, negatives or numbers past the
    // end give null.
    if (number <= 0 || number > (int) portions.size())
        return nullptr;

    return &portions[(size_t) number - 1];
}

void WaveformView::setSeekCallback (std::function<void (double)> callback)
{
    onSeek = std::move (callback);
}

void WaveformView::setMarkerTime (int markerId, double seconds)
{
    markers[markerId].time = seconds;
    repaint();
}

//==============================================================================
void WaveformView::zoomIn()
{
    if (! fileLoaded)
        return;

    // Halves the span around its centre, down to a span of 0.1 s. Example: 15–25 s becomes
    // 17.5–22.5 s. Near the file's ends the window is clipped, not shifted.
    const auto end = getVisibleEnd();
    const auto centre = (visibleStart + end) / 2.0;
    const auto half = juce::jmax ((end - visibleStart) / 2.0, 0.1) / 2.0;
    visibleStart = juce::jmax (centre - half, 0.0);
    visibleEnd = juce::jmin (centre + half, totalLength);
    repaint();
}

void WaveformView::zoomOut()
{
    if (! fileLoaded)
        return;

    const auto end = getVisibleEnd();
    const auto centre = (visibleStart + end) / 2.0;
    // Doubles the span, up to the file's length. Example: 0–10 s in a 60 s file has centre 5 and
    // half 10, giving −5–15, clipped to 0–15.
    const auto half = juce::jmin (2.0 * (end - visibleStart), totalLength) / 2.0;
    visibleStart = juce::jmax (centre - half, 0.0);
    visibleEnd = juce::jmin (centre + half, totalLength);
    repaint();
}

void WaveformView::zoomToFit()
{
    // Needs no loaded file; with nothing loaded it resets to 0–0.
    visibleStart = 0.0;
    visibleEnd = totalLength;
    repaint();
}

//==============================================================================
juce::String WaveformView::formatTime (double seconds)
{
    // Spans of an hour or more switch to the hours form.
    return formatTime (seconds, seconds >= 3600.0);
}

juce::String WaveformView::formatTime (double seconds, bool asHours, bool hundredths)
{
    // NaN or infinity is shown as 0.
    if (! std::isfinite (seconds))
        seconds = 0.0;

    // Rounded once to the unit shown, then split: rounding the seconds apart from the minutes
    // read 59.996 s into the seventh minute as "6:60.00".
    const auto sign = seconds < 0.0 && ! asHours ? "-" : "";
    // The hours form never shows a sign: negatives become 0. The other forms print the sign apart
    // from the magnitude.
    seconds = asHours ? juce::jmax (0.0, seconds) : std::abs (seconds);

    // From an hour on, hundredths say nothing and "160:00.00" reads badly: whole seconds.
    if (asHours && ! hundredths)
    {
        // Example: 9600.4 s prints "2:40:00".
        const auto whole = (juce::int64) std::floor (seconds);
        return juce::String::formatted ("%d:%02d:%02d", (int) (whole / 3600), (int) (whole / 60 % 60), (int) (whole % 60));
    }

    // Example: 59.996 s rounds to 6000 hundredths, so m is 1 and s is 0, giving "1:00.00"; −1.5 s
    // gives "-1.50".
    const auto centis = (juce::int64) std::llround (seconds * 100.0);
    const auto h = (int) (centis / 360000), m = (int) (centis / 6000 % 60), s = (int) (centis / 100 % 60);
    const auto c = (int) (centis % 100);

    // An hour or more forces the hours form with hundredths even when asHours is false.
    if (asHours || h > 0)
        return juce::String::formatted ("%s%d:%02d:%02d.%02d", sign, h, m, s, c);

    if (m > 0)
        return juce::String::formatted ("%s%d:%02d.%02d", sign, m, s, c);

    return juce::String::formatted ("%s%d.%02d", sign, s, c);
}

double WaveformView::rulerTickStep (double shownSpan, int rulerWidth)
{
    // Below five minutes the step depends only on the span; for example, a 20 s span ticks every
    // second.
    if (shownSpan < 2.0)    return 0.1;
    if (shownSpan < 10.0)   return 0.5;
    if (shownSpan < 30.0)   return 1.0;
    if (shownSpan < 60.0)   return 5.0;
    if (shownSpan < 300.0)  return 10.0;

    // From five minutes on the span can be hours: the first step whose labels keep apart.
    static constexpr double minutes[] = { 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 3000, 6000 };
    // Pixels between labels are step / span × width. A step fits when that reaches
    // minRulerLabelSpacing; if none fits, the last step, 6000 minutes, is used.
    const auto fits = [&] (double step) { return step / shownSpan * rulerWidth >= minRulerLabelSpacing; };

    for (const auto m : minutes)
        if (fits (m * 60.0))
            return m * 60.0;

    return minutes[std::size (minutes) - 1] * 60.0;
}

double WaveformView::beatGridStep (float tempo, double visibleSpan, bool& barsOnly)
{
    // Example at 120 bpm: a beat is 0.5 s, so spans under 2 s give 0.125 s, under 8 s give 0.25 s,
    // under 30 s give 0.5 s, and longer spans give 2 s bars with barsOnly set.
    const auto beat = 60.0 / (double) tempo;
    barsOnly = false;

    if (visibleSpan < 2.0)  return beat / 4.0;
    if (visibleSpan < 8.0)  return beat / 2.0;
    if (visibleSpan < 30.0) return beat;

    barsOnly = true;
    return beat * 4.0;
}

//==============================================================================
juce::Rectangle<int> WaveformView::getWaveformArea() const
{
    // Example: a 300×100 component has an inner height of 92 and an area of {4, 4, 292, 67}.
    const auto inner = juce::jmax (getHeight() - 2 * margin, 0);
    return { margin, margin, juce::jmax (getWidth() - 2 * margin, 0), inner - juce::jmin (inner, rulerHeight) };
}

juce::Rectangle<int> WaveformView::getRulerArea() const
{
    // The ruler spans the full width, without the margin, at the component's bottom.
    const auto h = juce::jmin (getHeight(), rulerHeight);
    return { 0, getHeight() - h, getWidth(), h };
}

double WaveformView::getVisibleEnd() const noexcept
{
    // A visibleEnd of 0 or less stands for the whole file.
    return visibleEnd > 0.0 ? visibleEnd : totalLength;
}

float WaveformView::timeToX (double seconds) const
{
    const auto s = visibleStart;
    const auto e = getVisibleEnd();

    // An empty or inverted window, as with a zero-length file, puts every time at the left edge
    // instead of dividing by zero.
    if (! (s < e))
        return (float) margin;

    // Example: with a window of 10–20 s and a width of 292, 15 s maps to 4 + 0.5 × 292 = 150.
    return (float) (margin + (seconds - s) / (e - s) * getWaveformArea().getWidth());
}

double WaveformView::xToTime (float x) const
{
    const auto w = getWaveformArea().getWidth();

    // With a zero-width area, every x maps to the window's start.
    if (w <= 0)
        return visibleStart;

    return visibleStart + ((double) x - margin) / w * (getVisibleEnd() - visibleStart);
}

double WaveformView::clampedTimeAt (float x) const
{
    // Keeps a click past either end of the file on the file; the jmax guards against a negative
    // length.
    return juce::jlimit (0.0, juce::jmax (totalLength, 0.0), xToTime (x));
}

//==============================================================================
void WaveformView::mouseDown (const juce::MouseEvent& event)
{
    // Presses count only with a file of positive length.
    if (! (fileLoaded && totalLength > 0.0))
        return;

    if (event.mods.isRightButtonDown())
    {
        showViewMenu (event.x);
        return;
    }

    // A press drops the last pick; slices are tested before marker tags, so a slice line over a
    // tag wins.
    selectedMarker = noMarker;
    selectedSlice = -1;

    const auto x = event.position.x;

    for (size_t i = 0; i < slices.size(); ++i)
    {
        if (std::abs (timeToX (slices[i].time) - x) < hitTolerance)
        {
            selectedSlice = (int) i;
            draggingItem = true;
            return;
        }
    }

    // A marker is grabbed by its tag only: Start and End (and the loop markers while they sit
    // there) stand on the file's first and last frames, and a press anywhere near their lines
    // would leave the ends of the file out of a click's reach.
    for (const auto& [id, name] : layoutMarkerNames())
    {
        // Only markers with ids up to endMarker can be grabbed.
        if (id <= endMarker && name.bounds.toFloat().contains (event.position))
        {
            selectedMarker = id;
            draggingItem = true;
            return;
        }
    }

    // A press on empty space starts a region in region mode, and otherwise seeks.
    const auto t = clampedTimeAt (x);

    if (regionSelectMode)
    {
        // The anchor keeps the pressed point, so a drag can extend the region either way.
        selectionAnchor = selectionStart = selectionEnd = t;
        selecting = true;
        selectionActive = false;
        return;
    }

    if (onSeek)
        onSeek (t);

    // Later drags keep seeking until the button is released.
    seeking = true;
}

void WaveformView::mouseDrag (const juce::MouseEvent& event)
{
    if (! (fileLoaded && totalLength > 0.0))
        return;

    const auto t = clampedTimeAt (event.position.x);

    if (draggingItem)
    {
        // The index is checked again because slices can change between the press and the drag.
        if (selectedSlice >= 0 && selectedSlice < (int) slices.size())
        {
            slices[(size_t) selectedSlice].time = t;
            sortSlicesKeeping (selectedSlice);
        }
        else if (selectedMarker == loopInMarker || selectedMarker == loopOutMarker)
        {
            // The dragged marker pushes the other along, keeping a loop that holds sound; at the
            // file's ends the dragged one stops instead.
            auto& in = markers[loopInMarker];
            auto& out = markers[loopOutMarker];
            // The gap is capped at the file's length, so a file shorter than minLoopSeconds still
            // gets a valid pair. Example: Loop Out at 5 s and Loop In dragged to 6 s: In goes to 6
            // s (if that is below length − gap), and Out is pushed to 6 s + gap.
            const auto gap = juce::jmin (minLoopSeconds, totalLength);

            if (selectedMarker == loopInMarker)
            {
                in.time = juce::jmin (t, totalLength - gap);
                out.time = juce::jmax (out.time, in.time + gap);
            }
            else
            {
                // Loop Out never goes nearer than one gap to the file's start, so Loop In can
                // still sit before it.
                out.time = juce::jmax (t, gap);
                in.time = juce::jmin (in.time, out.time - gap);
            }

            // The owner hears the dragged marker's clamped time, not the raw pointer time.
            if (onMarkerMoved)
                onMarkerMoved (selectedMarker, selectedMarker == loopInMarker ? in.time : out.time);
        }

        repaint();
        return;
    }

    if (selecting)
    {
        selectionStart = juce::jmin (selectionAnchor, t);
        selectionEnd = juce::jmax (selectionAnchor, t);
        // A region shorter than 10 ms counts as a click and is never reported.
        selectionActive = selectionEnd - selectionStart > 0.01;
        repaint();
        return;
    }

    if (seeking && onSeek)
        onSeek (t);
}

void WaveformView::mouseUp (const juce::MouseEvent&)
{
    // The region is reported once, on release.
    if (selecting && selectionActive && onLoopRange)
        onLoopRange (selectionStart, selectionEnd);

    seeking = false;
    draggingItem = false;
    selecting = false;
    selectedSlice = -1;
}

void WaveformView::mouseDoubleClick (const juce::MouseEvent&)
{
    // The owner receives 0–0 as the cleared range.
    selectionActive = false;
    selectionStart = selectionEnd = 0.0;
    repaint();

    if (onLoopRange)
        onLoopRange (0.0, 0.0);
}

void WaveformView::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! fileLoaded)
        return;

    if (event.mods.isShiftDown())
    {
        const auto end = getVisibleEnd();
        // Pans by 20% of the span per unit of deltaY; each end is clamped on its own, so at the
        // file's edges the window shrinks. Example: a 10 s span with deltaY 0.5 moves back 1 s.
        const auto d = (end - visibleStart) * (double) wheel.deltaY * 0.2;
        visibleStart = juce::jmax (visibleStart - d, 0.0);
        visibleEnd = juce::jmin (end - d, totalLength);
    }
    else if (wheel.deltaY > 0.0f)
    {
        // The repaint below also covers the shift-pan case, which repaints nowhere else.
        zoomIn();
    }
    else if (wheel.deltaY < 0.0f)
    {
        zoomOut();
    }

    repaint();
}

void WaveformView::timerCallback()
{
    // At about 30 ticks a second, a mark with a life of 1 fades in about a second.
    for (auto& mark : analysisMarks)
        mark.life -= 1.0f / 30.0f;

    // Checked before removal, so the tick that removes the last mark still redraws the columns it
    // covered.
    const bool marksFading = ! analysisMarks.empty();

    analysisMarks.erase (std::remove_if (analysisMarks.begin(), analysisMarks.end(),
                                         [] (const EventMarker& m) { return m.life <= 0.0f; }),
                         analysisMarks.end());

    // The owners write some of what is drawn straight into the view's fields, and the overview
    // fills from another thread: the tick draws again when any of it moved, or while marks fade.
    // A view that is not on screen draws nothing; showing it again draws it whole.
    if (! controls::isOnScreen (*this))
        return;

    // Taken first, so a full repaint also records which columns now hold marks.
    const auto marksColumns = analysisMarksColumns();
    if (const auto inputs = paintInputs(); inputs != lastPaintInputs)
    {
        lastPaintInputs = inputs;
        marksColumnsDrawn = marksColumns;
        repaint();
        return;
    }

    // Fading marks, and those added since the last tick, change only the columns they cover
    // and covered: those are drawn again, not the whole file and its ruler.
    if (! marksFading && marksColumnsDrawn.isEmpty())
        return;

    // The union covers both where marks were and where they are, so dots that have gone are erased
    // too.
    auto columns = marksColumnsDrawn.isEmpty() ? marksColumns
                 : marksColumns.isEmpty()      ? marksColumnsDrawn
                                               : marksColumnsDrawn.getUnionWith (marksColumns);
    marksColumnsDrawn = marksColumns;
    // Widened so that no line or tag crossing an edge of the strip is half redrawn.
    columns = clearOfCrossingShapes (columns);
    if (! columns.isEmpty())
        repaint (columns.getStart(), 0, columns.getLength(), getRulerArea().getY());
}

juce::Range<int> WaveformView::analysisMarksColumns() const
{
    const auto s = visibleStart;
    const auto e = getVisibleEnd();
    juce::Range<int> columns;

    for (const auto& mark : analysisMarks)
    {
        // Marks outside the window cover no columns.
        if (mark.time < s || mark.time > e)
            continue;

        // A dot's glow reaches twice its radius, which is at most 3 pixels; a pixel more each
        // side for the smoothing.
        const auto x = timeToX (mark.time);
        // Example: strength 1 at x 100.5 gives a reach of 7 and columns 93 to 109.
        const auto reach = 2.0f * (mark.strength + 2.0f) + 1.0f;
        const juce::Range<int> covered ((int) std::floor (x - reach), (int) std::ceil (x + reach) + 1);
        columns = columns.isEmpty() ? covered : columns.getUnionWith (covered);
    }
    // Clipped to the component.
    return columns.getIntersectionWith ({ 0, getWidth() });
}

juce::Range<int> WaveformView::clearOfCrossingShapes (juce::Range<int> columns) const
{
    const auto s = visibleStart;
    const auto e = getVisibleEnd();

    // A beat grid's lines stand everywhere: the columns then run to the view's sides.
    if (showBeatGrid && bpm > 0.0f)
        return columns.isEmpty() ? columns : juce::Range<int> (0, getWidth());

    // Each shape as the columns it touches, a pixel more each side.
    std::vector<juce::Range<float>> shapes;
    // Each line records its reach left and right of x, and each box records its rectangle's
    // columns.
    const auto line = [&shapes] (float x, float left, float right) { shapes.push_back ({ x - left - 1.0f, x + right + 1.0f }); };
    const auto box = [&shapes] (juce::Rectangle<int> r) { shapes.push_back ({ (float) r.getX() - 1.0f, (float) r.getRight() + 1.0f }); };

    // The head reaches 6 px each side, the width of its triangle.
    if (playPosition >= s && playPosition <= e)
        line (timeToX (playPosition), 6.0f, 6.0f);
    for (const auto& [id, name] : layoutMarkerNames())
    {
        // Each laid-out marker adds both its line and its name tag.
        line (timeToX (markers.at (id).time), 1.0f, 1.0f);
        box (name.bounds);
    }
    for (const auto& slice : slices)
        if (slice.time >= s && slice.time <= e)
            line (timeToX (slice.time), 1.0f, 22.0f);
    if (showNoteMarkers)
        for (const auto& note : noteMarkers)
            if (note.active && note.time >= s && note.time <= e)
                line (timeToX (note.time), 5.0f, 5.0f);

    // A region adds both visible edges and a label centred between them, all clipped to the
    // window.
    const auto span = [&] (double from, double to, float labelLeft, float labelRight)
    {
        if (to < s || from > e)
            return;
        const auto x1 = timeToX (juce::jmax (from, s)), x2 = timeToX (juce::jmin (to, e));
        line (x1, 1.0f, 1.0f);
        line (x2, 1.0f, 1.0f);
        line ((x1 + x2) / 2.0f, labelLeft, labelRight);
    };
    for (const auto& portion : portions)
        span (portion.startSeconds, portion.endSeconds, 14.0f, 14.0f);
    if (selectionActive)
        span (selectionStart, selectionEnd, 27.0f, 29.0f);

    const auto crosses = [] (juce::Range<float> shape, int side) { return shape.getStart() < (float) side && shape.getEnd() > (float) side; };
    // Widening one edge can make it cross another shape, so the loop repeats until no edge moves.
    // Example: with columns 100–110, a head from 95 to 107 moves the start to 95, and then a tag
    // from 90 to 98 moves it to 90.
    for (bool grew = ! columns.isEmpty(); grew;)
    {
        grew = false;
        for (const auto& shape : shapes)
        {
            if (crosses (shape, columns.getStart()))
            {
                columns.setStart ((int) std::floor (shape.getStart()));
                grew = true;
            }
            if (crosses (shape, columns.getEnd()))
            {
                columns.setEnd ((int) std::ceil (shape.getEnd()));
                grew = true;
            }
        }
    }
    // Widening can pass the component's sides, so the result is clipped again.
    return columns.getIntersectionWith ({ 0, getWidth() });
}
