// Slices, analysis marks, the spectrogram's hand-over from its worker, and the view menu.
#include "controls/WaveformView.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void WaveformView::addSlice (double time, const juce::String& name)
{
    // Negative times become 0 and times past the end become totalLength, so every slice lies
    // within the file.
    time = time < 0.0 ? 0.0 : juce::jmin (time, totalLength);

    // The hue comes from the slice count before this one is added and repeats every ten slices.
    // For example, the third slice has n = 2 and hue 0.2.
    const auto n = (int) slices.size();
    const auto hue = std::fmod ((float) n * 0.1f, 1.0f);

    Slice slice;
    slice.time = time;
    slice.kind = 4;
    // The default name is the 1-based count when the slice was added, not its place after sorting,
    // so a slice named 3 can sort before one named 2.
    slice.name = name.isEmpty() ? juce::String (n + 1) : name;
    slice.colour = juce::Colour::fromHSV (hue, 0.7f, 0.9f, 1.0f);
    // Ids come from a counter and are never reused; sortSlicesKeeping finds the selected slice by
    // its id.
    slice.id = nextSliceId++;
    slices.push_back (slice);

    // There is no selection to follow here, and -1 passes through the sort unchanged.
    int unused = -1;
    sortSlicesKeeping (unused);

    if (onSlicesChanged)
        onSlicesChanged();

    repaint();
}

void WaveformView::autoSlice (int mode, int count)
{
    // The slices are cleared before the file check, so a view with no file loaded still loses
    // them. Listeners hear of the new slices only through each addSlice call.
    slices.clear();

    if (! (fileLoaded && totalLength > 0.0))
        return;

    if (mode == 1 || mode == 2)
    {
        // count cuts divide the file into count + 1 equal parts. For example, count 8 on a 9 s
        // file cuts at 1, 2, … 8 s.
        for (int i = 1; i <= count; ++i)
            addSlice (totalLength / (count + 1) * i, {});
    }
    else if (mode == 3)
    {
        // count − 1 cuts divide the file into count equal parts. For example, count 8 on an 8 s
        // file cuts at 1 … 7 s, giving 8 slices.
        for (int i = 1; i <= count - 1; ++i)
            addSlice (i * totalLength / count, {});
    }
}

void WaveformView::clearAllSlices()
{
    slices.clear();

    if (onSlicesChanged)
        onSlicesChanged();

    repaint();
}

void WaveformView::sortSlicesKeeping (int& selectedIndex)
{
    // An index outside the list gives -1, and then selectedIndex is left as it was.
    const auto selectedId = (selectedIndex >= 0 && selectedIndex < (int) slices.size())
                                ? slices[(size_t) selectedIndex].id : -1;

    // A stable sort keeps slices with equal times in the order they were added.
    std::stable_sort (slices.begin(), slices.end(),
                      [] (const Slice& a, const Slice& b) { return a.time < b.time; });

    // The dragged slice keeps following the mouse when it passes a neighbour.
    if (selectedId >= 0)
    {
        for (size_t i = 0; i < slices.size(); ++i)
            if (slices[i].id == selectedId)
                selectedIndex = (int) i;
    }
}

//==============================================================================
void WaveformView::addAnalysisDot (double time, float value, int type, float strength)
{
    // A mark of the same type within 20 ms of an existing one is dropped.
    for (const auto& mark : analysisMarks)
        if (mark.type == type && std::abs (mark.time - time) < 0.02)
            return;

    float lifetime = 0.0f;

    // The default lifetime grows with strength as passed. For example, strength 1 gives 0.2 s.
    if (type == 2)                      lifetime = 0.3f;
    else if (type == 3 || type == 4)    lifetime = 0.25f;
    else                                lifetime = strength * 0.1f + 0.1f;

    EventMarker mark;
    mark.time = time;
    mark.value = juce::jlimit (-1.0f, 1.0f, value);
    mark.style = 0;
    mark.type = type;
    mark.strength = juce::jlimit (0.0f, 1.0f, strength);
    mark.life = mark.maxLife = lifetime;
    analysisMarks.push_back (mark);

    // Once the cap is passed, the oldest marks are removed from the front first.
    while ((int) analysisMarks.size() > maxAnalysisMarks)
        analysisMarks.erase (analysisMarks.begin());
}

void WaveformView::addAnalysisTick (double time, float value, int type, float strength)
{
    // Ticks use a wider window, 100 ms, for dropping near-duplicates of the same type.
    for (const auto& mark : analysisMarks)
        if (mark.type == type && std::abs (mark.time - time) < 0.1)
            return;

    EventMarker mark;
    mark.time = time;
    mark.value = value;
    mark.style = 1;
    mark.type = type;
    mark.strength = strength;
    // For example, strength 0.5 gives a life of 0.6 s.
    mark.life = mark.maxLife = strength * 0.4f + 0.4f;
    analysisMarks.push_back (mark);

    while ((int) analysisMarks.size() > maxAnalysisMarks)
        analysisMarks.erase (analysisMarks.begin());
}

//==============================================================================
void WaveformView::generateSpectrogram()
{
    // Nothing here asks the disk: a hung share would hold the window for as long as it hangs.
    // A view without a copy has its build open the file, and a file gone by then builds nothing.
    if (filePath.isEmpty())
        return;

    const juce::File file (filePath);

    // The image is marked not ready so the spectrogram toggle does not take this file's image as
    // done.
    spectrogramReady = false;

    // Reading and transforming a whole file takes seconds for long files, so it runs on the
    // view's own thread; the result comes back as a message, through a pointer that knows
    // whether the view still exists when the message arrives.
    const auto request = ++spectrogramRequest;
    // handleViewMenuResult checks this flag so a second build is not started while one runs.
    spectrogramBuilding = true;
    juce::Component::SafePointer<WaveformView> safeThis (this);

    // The worker calls this from its own thread; callAsync moves the result onto the message
    // thread.
    auto onFinished = [safeThis] (spectrogram::Result result, int requestNumber)
    {
        juce::MessageManager::callAsync ([safeThis, result, requestNumber]() mutable
        {
            // The SafePointer is null if the view was deleted while the build ran.
            if (auto* view = safeThis.getComponent())
                view->spectrogramFinished (std::move (result), requestNumber);
        });
    };

    // The overview is completed by the same run, unless an earlier run already did; the load's
    // own overview (shared by every view of the copy) is completed by whichever build runs.
    const bool ownOverview = overview != nullptr && (decodedAudio == nullptr || overview != decodedAudio->overview);
    // An overview is handed over only when it is this view's own and still incomplete; otherwise
    // nullptr is passed.
    spectrogramWorker.start (file, decodedAudio, ownOverview && ! overview->isComplete() ? overview : nullptr, request,
                             std::move (onFinished));
}

void WaveformView::spectrogramFinished (spectrogram::Result result, int requestNumber)
{
    // A result from an earlier request is dropped, and the building flag stays set for the newer
    // request.
    if (requestNumber != spectrogramRequest)
        return;

    spectrogramBuilding = false;

    // The sample rate is kept even when no image came back.
    if (result.sampleRate > 0.0)
        fileSampleRate = result.sampleRate;

    // A failed build leaves the image not ready and the build flag cleared, so the next toggle
    // starts a new build.
    if (! result.image.isValid())
        return;

    spectrogramImage = result.image;
    spectrogramReady = true;
    repaint();
}

//==============================================================================
double WaveformView::menuClickTime (int x) const
{
    const auto s = visibleStart;
    const auto e = getVisibleEnd();
    const auto w = getWidth();

    // This guards against dividing by zero or a negative span in a narrow view.
    if (w <= 8)
        return s;

    // There is a 4 px margin on each side. For example, w = 108, x = 54 over 0–10 s gives 50/100 ×
    // 10 = 5 s.
    return s + (double) (x - 4) / (w - 8) * (e - s);
}

juce::PopupMenu WaveformView::createViewMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Slices");
    menu.addItem (addSliceHereId, "Add Slice Here");
    menu.addItem (clearAllSlicesId, "Clear All Slices");
    menu.addSeparator();
    menu.addSectionHeader ("Auto-Slice");
    menu.addItem (uniform8Id, "Uniform (8 slices)");
    menu.addItem (uniform16Id, "Uniform (16 slices)");
    menu.addItem (transientId, "Transient Detection");
    menu.addSeparator();
    menu.addSectionHeader ("Color Mode");

    const char* const modeNames[] = { "Classic Gray", "Blue Gradient", "Level-Based",
                                      "Dark Mode", "Matrix Green", "Blood Red" };

    // Item ids run from colourModeFirstId upward, one per mode, and the current mode is ticked.
    for (int mode = 0; mode < 6; ++mode)
        menu.addItem (colourModeFirstId + mode, modeNames[mode], true, colourMode == mode);

    menu.addSeparator();
    menu.addItem (toggleSpectrogramId, "Toggle Spectrogram", true, showSpectrogram);
    menu.addSeparator();
    menu.addSectionHeader ("Zoom");
    menu.addItem (zoomToFitId, "Zoom to Fit");
    menu.addItem (zoomInId, "Zoom In");
    menu.addItem (zoomOutId, "Zoom Out");
    return menu;
}

void WaveformView::showViewMenu (int x)
{
    // The time is taken when the menu opens, so the chosen item acts at the clicked place.
    const auto clickTime = menuClickTime (x);
    juce::Component::SafePointer<WaveformView> safeThis (this);

    createViewMenu().showMenuAsync (juce::PopupMenu::Options(),
                                    [safeThis, clickTime] (int result)
                                    {
                                        if (auto* view = safeThis.getComponent())
                                            view->handleViewMenuResult (result, clickTime);
                                    });
}

void WaveformView::handleViewMenuResult (int menuId, double clickTime)
{
    switch (menuId)
    {
        case addSliceHereId:    addSlice (clickTime, {}); break;
        case clearAllSlicesId:  clearAllSlices(); break;
        // This gives 8 equal slices made by 7 cuts.
        case uniform8Id:        autoSlice (3, 8); break;
        case uniform16Id:       autoSlice (3, 16); break;
        // This gives 8 evenly spaced cuts dividing the file into 9 parts.
        case transientId:       autoSlice (1, 8); break;

        case toggleSpectrogramId:
            showSpectrogram = ! showSpectrogram;

            // A build already under way for this file is not started over.
            if (showSpectrogram && fileLoaded && ! spectrogramReady && ! spectrogramBuilding)
                generateSpectrogram();

            repaint();
            break;

        case zoomToFitId:   zoomToFit(); break;
        case zoomInId:      zoomIn(); break;
        case zoomOutId:     zoomOut(); break;

        default:
            // Any id in the colour range picks a mode by its offset from the first colour id.
            if (menuId >= colourModeFirstId && menuId <= colourModeLastId)
            {
                colourMode = menuId - colourModeFirstId;
                repaint();
            }
            break;
    }
}
