/*
 * Tests DeviceChoice, which opens an output on a RoadDeviceManager at open(), keeps the user's
 * choice in an XML file and reports trouble through notice() and noDeviceWords(). Each case builds
 * its own Settings folder, a StandInMachine whose jackOutputs, alsaOutputs and openErrors decide
 * which devices list and which refuse to open, and a Start that wires road, manager and choice
 * before opening. The test passes time to tick() itself, so retry intervals are checked on numbers
 * it picks rather than on the wall clock. Most cases save first, start, run pending messages so
 * queued writes happen, close, and then compare the file with its text from before the start.
 */
#include <gtest/gtest.h>

#include "main/device/DeviceChoice.h"
#include "main/device/DeviceStateFile.h"
#include "main/device/RoadDeviceManager.h"
#include "support/IoCounters.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"
#include "support/StandInDevices.h"

#include <sys/stat.h>
#include <unistd.h>

// Which device opens at a start, what the window is told, and what is kept of the user's choice,
// on stand-ins for ALSA and JACK (the real JACK server is in device_choice_jack_test.cpp).

namespace device_choice_test
{
    using test_support::StandInMachine;

    // Each instance owns a fresh folder that its destructor deletes recursively, so cases in a
    // loop never see one another's file.
    struct Settings
    {
        // createTempFile only yields a unique path; the constructor turns that path into a
        // directory.
        juce::File folder = juce::File::createTempFile ("settings");
        // The file sits one subfolder down and is not created here, so a case that saves nothing
        // starts with no file at all.
        juce::File file = folder.getChildFile ("TavroFx").getChildFile ("audio-device.xml");

        Settings() { folder.createDirectory(); }
        ~Settings() { folder.deleteRecursively(); }

        // A bufferSize of zero or less leaves the attribute out, so the framework's own size
        // applies. A failing ASSERT_TRUE inside this helper ends only the helper, not the test
        // that called it.
        void save (const juce::String& type, const juce::String& output, int bufferSize = 0) const
        {
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", type);
            state.setAttribute ("audioOutputDeviceName", output);
            state.setAttribute ("audioInputDeviceName", "");
            if (bufferSize > 0)
                state.setAttribute ("audioDeviceBufferSize", bufferSize);
            // The subfolder does not exist yet, so it is made before the write.
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (state.toString()));
        }

        // A missing file reads as empty text, so savedText taken before a start can be compared
        // whether or not anything was saved.
        juce::String text() const { return file.loadFileAsString(); }
    };

    /** One start of the program: a manager on the machine's types and the choice on the file. */
    struct Start
    {
        // The road is set and serverRate cleared before open(), because open() makes the first
        // choice of device and reads both.
        Start (StandInMachine& machine, const Settings& settings)
            : manager (test_support::standInTypes (machine)), choice (manager, settings.file)
        {
            manager.setRoad (&road);
            choice.serverRate = nullptr;   // the machine's own server stays out of these starts
            choice.open();
        }

        // Closing in the destructor body means the device is released before the members, manager
        // included, are destroyed.
        ~Start() { choice.close(); }

        // An empty string when nothing is open, which is what a case's "" for openedType expects.
        juce::String openedType() const
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr ? device->getTypeName() : juce::String();
        }

        juce::String openedName() const
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr ? device->getName() : juce::String();
        }

        // Declared first, so it is built before the manager that points at it and destroyed after
        // it.
        test_support::SilentRoad road;

        // Must stay declared before choice: choice's initializer takes the manager by reference.
        RoadDeviceManager manager;
        DeviceChoice choice;
    };
}

// The order under test: a saved device that lists, then a JACK server that lists "system", then
// ALSA's "default", then nothing.
TEST (DeviceChoice, TheSavedDeviceOpensElseAJackServerThatAnswersElseAlsasDefault)
{
    // Appended to every notice that reports no output at all.
    const juce::String noOutputAdvice = ". Click this line to choose a device; nothing can play until one opens.";

    struct Case
    {
        const char* what;
        const char* savedType;      // nullptr: nothing saved
        const char* savedOutput;
        // Whether JACK lists "system"; false leaves JACK with no outputs.
        bool jackServer;
        // Whether ALSA lists "default" and "hw:Card"; false leaves ALSA empty.
        bool alsaDevices;
        const char* busy;           // a device that will not open: another program holds it
        const char* openedType;     // "": no output
        const char* openedName;
        juce::String notice;
    };

    // For example, "the saved device is gone, a server answers": hw:USB is not among ALSA's listed
    // devices, JACK lists "system", so JACK "system" opens and the notice names both the choice
    // and the fallback. Where nothing was saved, any fallback opens silently, as in "the server
    // answers but its device will not open".
    const Case cases[] = {
        { "nothing saved, a JACK server answers", nullptr, nullptr, true, true, nullptr, "JACK", "system", "" },
        { "nothing saved, no server", nullptr, nullptr, false, true, nullptr, "ALSA", "default", "" },
        { "the saved device, though a server answers", "ALSA", "hw:Card", true, true, nullptr, "ALSA", "hw:Card", "" },
        { "the saved device is gone, a server answers", "ALSA", "hw:USB", true, true, nullptr, "JACK", "system",
          "Audio: ALSA \"hw:USB\" is not available, so TavroFx plays through JACK \"system\"." },
        { "the saved server is gone", "JACK", "system", false, true, nullptr, "ALSA", "default",
          "Audio: JACK \"system\" is not available, so TavroFx plays through ALSA \"default\"." },
        { "the server answers but its device will not open", nullptr, nullptr, true, true, "system", "ALSA", "default", "" },
        { "no server, no card", nullptr, nullptr, false, false, nullptr, "", "",
          "No audio output: no sound card or sound server was found" + noOutputAdvice },
        { "the saved server is gone and there is no card", "JACK", "system", false, false, nullptr, "", "",
          "No audio output: the JACK server is not running" + noOutputAdvice },
        { "ALSA's default is held by another program", nullptr, nullptr, false, true, "default", "", "",
          "No audio output: another program is using the device" + noOutputAdvice },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        // With no saved type the file is never written, and the last check of the loop expects it
        // to stay missing.
        if (c.savedType != nullptr)
            settings.save (c.savedType, c.savedOutput);
        const auto savedText = settings.text();

        test_support::StandInMachine machine;
        // A single-element array makes "system" the only JACK output; an empty one means no server
        // lists anything.
        machine.jackOutputs = c.jackServer ? juce::StringArray ("system") : juce::StringArray();
        machine.alsaOutputs = c.alsaDevices ? juce::StringArray ("default", "hw:Card") : juce::StringArray();
        // openErrors is keyed by device name; the value is the error text returned when that
        // device is opened.
        if (c.busy != nullptr)
            machine.openErrors[c.busy] = "Device or resource busy";

        device_choice_test::Start start (machine, settings);
        EXPECT_EQ (start.openedType(), c.openedType);
        EXPECT_EQ (start.openedName(), c.openedName);
        // Both are checked because they are not always opposite: after close() both read false.
        EXPECT_EQ (start.choice.hasOutput(), juce::String (c.openedType).isNotEmpty());
        EXPECT_EQ (start.choice.lacksOutput(), juce::String (c.openedType).isEmpty());
        EXPECT_EQ (start.choice.notice(), c.notice);

        // A fallback is not the user's choice: the file keeps what it held, or stays missing.
        ASSERT_TRUE (test_support::runPendingMessages());
        // Closing before reading the file makes any write done on close show up in the comparison.
        start.choice.close();
        EXPECT_EQ (settings.text(), savedText);
        EXPECT_EQ (settings.file.existsAsFile(), c.savedType != nullptr);
    }
}

// Covers the full round trip: a change made through the manager is written, and the next start
// opens it even though the earlier fallback still answers.
TEST (DeviceChoice, TheChoiceMadeInTheSettingsIsKeptAndOpensAtTheNextStart)
{
    device_choice_test::Settings settings;
    test_support::StandInMachine machine;
    machine.jackOutputs = { "system" };

    {
        // Nothing saved and JACK lists "system", so the first start opens JACK.
        device_choice_test::Start first (machine, settings);
        ASSERT_EQ (first.openedType(), "JACK");

        // What the settings window does when the user picks another type, device and buffer.
        first.manager.closeAudioDevice();
        // The true argument asks the manager to treat the new type as the chosen one, as the
        // settings window does.
        first.manager.setCurrentAudioDeviceType ("ALSA", true);
        auto setup = first.manager.getAudioDeviceSetup();
        setup.outputDeviceName = "hw:Card";
        setup.bufferSize = 256;
        // An empty returned string means the setup was applied without error.
        ASSERT_TRUE (first.manager.setAudioDeviceSetup (setup, true).isEmpty());

        // The write happens through the message loop, so messages are pumped until the file
        // appears.
        ASSERT_TRUE (test_support::pumpUntil ([&] { return settings.file.existsAsFile(); }));
        const auto kept = juce::parseXML (settings.text());
        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (kept->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "hw:Card");
        EXPECT_EQ (kept->getIntAttribute ("audioDeviceBufferSize"), 256);

        // Written whole through a hidden file renamed over it: nothing else is left beside it.
        EXPECT_EQ (settings.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                              | juce::File::ignoreHiddenFiles, "*"), 1);
        // A pattern of ".*" counts hidden files, so zero proves no temporary file was left behind.
        EXPECT_EQ (settings.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
    }

    {
        // The next start: the choice is back although the JACK server still answers.
        device_choice_test::Start second (machine, settings);
        // The kept ALSA choice wins over JACK, which still lists "system".
        EXPECT_EQ (second.openedType(), "ALSA");
        EXPECT_EQ (second.openedName(), "hw:Card");
        ASSERT_NE (second.manager.getCurrentAudioDevice(), nullptr);
        // The buffer size is restored along with the device, not only its name.
        EXPECT_EQ (second.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
        EXPECT_EQ (second.choice.notice(), "");

        // A change just before the program closes is kept too, message or not.
        auto setup = second.manager.getAudioDeviceSetup();
        // Set without pumping messages afterwards, so only close() can have written 1024.
        setup.bufferSize = 1024;
        ASSERT_TRUE (second.manager.setAudioDeviceSetup (setup, true).isEmpty());
        second.choice.close();
        EXPECT_EQ (juce::parseXML (settings.text())->getIntAttribute ("audioDeviceBufferSize"), 1024);
    }

    // A file that is not the framework's state counts as nothing saved.
    ASSERT_TRUE (settings.file.replaceWithText ("<PRESET/>"));
    // Built after the two scoped starts are destroyed, so only the file links it to them.
    device_choice_test::Start third (machine, settings);
    EXPECT_EQ (third.openedType(), "JACK");
}

// Every broken shape must start exactly as if nothing were saved, with one notice, and leave the
// file byte for byte and time for time as it was.
TEST (DeviceChoice, ASavedFileThatCannotBeReadStartsAsNothingSavedIsToldOnceAndIsLeftAlone)
{
    juce::XmlElement good ("DEVICESETUP");
    good.setAttribute ("deviceType", "ALSA");
    good.setAttribute ("audioOutputDeviceName", "hw:Card");
    const auto goodText = good.toString();

    // bytes writes the case's bytes, folder puts a directory at the path, danglingLink points the
    // path at a missing file, and noPermission writes good text then removes all permissions.
    enum class Shape { bytes, folder, danglingLink, noPermission };
    struct Case { const char* what; Shape shape; std::string bytes; };
    // The 10 MB case is the only one larger than devicestate::maxBytes, if that limit is below 10
    // MB; the check on bytes read applies only to cases above the limit.
    const Case cases[] = {
        { "empty", Shape::bytes, "" },
        { "cut short", Shape::bytes, goodText.substring (0, goodText.length() / 2).toStdString() },
        { "10 MB", Shape::bytes, std::string (10 * 1024 * 1024, ' ') + goodText.toStdString() },
        { "not text", Shape::bytes, std::string ("<DEVICESETUP deviceType=\"\xff\xfe\"/>") },
        { "another program's XML", Shape::bytes, "<PRESET/>" },
        { "an overlong form, which the framework's strings copy past their end", Shape::bytes,
          std::string ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw\xc0\xba" "Card\"/>") },
        { "an instruction before text, which the XML parser goes round on for ever", Shape::bytes,
          "<DEVICESETUP deviceType=\"ALSA\"><?x?>t</DEVICESETUP>" },
        { "a folder in its place", Shape::folder, "" },
        { "a link to nothing", Shape::danglingLink, "" },
        { "no permission to read it", Shape::noPermission, goodText.toStdString() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Whoever runs as root reads any file.
        if (c.shape == Shape::noPermission && ::geteuid() == 0)
            continue;

        device_choice_test::Settings settings;
        settings.file.getParentDirectory().createDirectory();

        // The parent folder is made first, since the link and the folder need it to exist.
        if (c.shape == Shape::folder)
            ASSERT_TRUE (settings.file.createDirectory());
        else if (c.shape == Shape::danglingLink)
            ASSERT_EQ (::symlink ("nowhere.xml", settings.file.getFullPathName().toRawUTF8()), 0);
        else if (c.bytes.empty())
            ASSERT_TRUE (settings.file.create().wasOk());   // writing no bytes would delete it
        else
            ASSERT_TRUE (settings.file.replaceWithData (c.bytes.data(), c.bytes.size()));

        // Permissions are removed after the write, which needed them.
        if (c.shape == Shape::noPermission)
            ::chmod (settings.file.getFullPathName().toRawUTF8(), 0);

        // Taken before the start so any later write or touch shows up as a changed time.
        const auto modified = settings.file.getLastModificationTime();
        test_support::StandInMachine machine;
        machine.jackOutputs = { "system" };

        // The bytes read by this thread across the constructor measure how much of the file open()
        // read.
        const auto readBefore = test_support::bytesReadByThisThread();
        device_choice_test::Start start (machine, settings);
        const auto readDuring = test_support::bytesReadByThisThread() - readBefore;

        // As if nothing were saved, and said so.
        EXPECT_EQ (start.openedType(), "JACK");
        // The notice gives the file's full path, so the user can find it.
        EXPECT_EQ (start.choice.notice(), "Audio: the saved device choice (" + settings.file.getFullPathName()
                                              + ") could not be read, so TavroFx plays through JACK \"system\".");

        // Far too large is refused by its size, not read.
        if (c.bytes.size() > devicestate::maxBytes)
        {
            // Fewer bytes read than the limit proves the file was judged by its size before being
            // read.
            EXPECT_LT (readDuring, (std::int64_t) devicestate::maxBytes);
        }

        // Once: the note's time runs out, and the looks that follow a stopped server find the
        // same file without saying it again.
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        // One millisecond past unreadableNoticeMs, the unreadable note has expired and the notice
        // is empty.
        start.choice.tick (t0 + DeviceChoice::unreadableNoticeMs + 1.0);
        EXPECT_EQ (start.choice.notice(), "");
        // The output stops, then comes back one retry interval later; the look that reopens it
        // reads the same broken file and must not raise the note again.
        machine.takeDeviceAway();
        start.choice.tick (t0 + DeviceChoice::unreadableNoticeMs + 2.0);
        machine.jackOutputs = { "system" };
        // retryIntervalMs plus one after the tick that lost the output, so exactly one retry has
        // fallen due.
        start.choice.tick (t0 + DeviceChoice::unreadableNoticeMs + DeviceChoice::retryIntervalMs + 3.0);
        EXPECT_TRUE (start.choice.hasOutput());
        EXPECT_EQ (start.choice.notice(), "");

        // Left as it was, through the whole run and its end.
        ASSERT_TRUE (test_support::runPendingMessages());
        start.choice.close();

        // Only shapes with written bytes are compared; read permission is restored first so the
        // noPermission file can be loaded.
        if (c.shape == Shape::bytes || c.shape == Shape::noPermission)
        {
            ::chmod (settings.file.getFullPathName().toRawUTF8(), 0600);
            juce::MemoryBlock after;
            ASSERT_TRUE (settings.file.loadFileAsData (after));
            EXPECT_TRUE (after.matches (c.bytes.data(), c.bytes.size()));
        }

        EXPECT_EQ (settings.file.isDirectory(), c.shape == Shape::folder);
        EXPECT_EQ (settings.file.isSymbolicLink(), c.shape == Shape::danglingLink);
        // An unchanged time shows the file was never rewritten, not even with the same bytes.
        EXPECT_EQ (settings.file.getLastModificationTime(), modified);
    }
}

// An empty file is unreadable, and the default machine has no JACK outputs; with ALSA cleared too,
// nothing opens, and both facts are joined in one notice with "; ".
TEST (DeviceChoice, NoOutputAndAnUnreadableChoiceAreToldTogether)
{
    device_choice_test::Settings settings;
    settings.file.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.file.create().wasOk());

    test_support::StandInMachine machine;
    machine.alsaOutputs.clear();
    device_choice_test::Start start (machine, settings);

    EXPECT_EQ (start.choice.notice(), "No audio output: no sound card or sound server was found; the saved device "
                                      "choice could not be read. Click this line to choose a device; nothing can "
                                      "play until one opens.");
}

// onScan runs inside open() at each scan, so it sees what notice() and noDeviceWords() return
// while the first look is still under way.
TEST (DeviceChoice, WhileTheFirstLookRunsNothingHalfSaidIsShown)
{
    // What the window reads while the first look still runs: a server's probe can take seconds.
    device_choice_test::Settings settings;
    test_support::StandInMachine machine;
    machine.alsaOutputs.clear();

    RoadDeviceManager manager (test_support::standInTypes (machine));
    test_support::SilentRoad road;
    manager.setRoad (&road);
    DeviceChoice choice (manager, settings.file);
    choice.serverRate = nullptr;

    juce::StringArray notices, recordWords;
    machine.onScan = [&] (const juce::String&)
    {
        notices.add (choice.notice());
        recordWords.add (choice.noDeviceWords());
    };

    choice.open();
    // A non-empty list proves at least one scan ran inside open(), so the loops below are not
    // vacuous.
    ASSERT_FALSE (notices.isEmpty());

    for (const auto& notice : notices)
        EXPECT_EQ (notice, "");
    for (const auto& words : recordWords)
        EXPECT_EQ (words, "No audio device is open yet: the first look for one is still running.");

    EXPECT_TRUE (choice.notice().startsWith ("No audio output: no sound card or sound server was found.")) << choice.notice();
    EXPECT_EQ (choice.noDeviceWords(), "No audio device is open: no sound card or sound server was found.");

    // Cleared before close so the callback, which holds references to choice and the lists, is not
    // run past this point.
    machine.onScan = nullptr;
    choice.close();
}

// tick() returns true on the ticks where output is lost or comes back, and false on ticks that
// change nothing, as this test checks tick by tick.
TEST (DeviceChoice, AnOutputThatStopsIsToldAndOneThatComesBackPlaysWithoutARestart)
{
    device_choice_test::Settings settings;
    test_support::StandInMachine machine;
    machine.jackOutputs = { "system" };
    machine.alsaOutputs.clear();

    device_choice_test::Start start (machine, settings);
    ASSERT_EQ (start.openedType(), "JACK");
    const double t0 = 1.0e9;
    // The first tick only records the running device, so it reports no change.
    EXPECT_FALSE (start.choice.tick (t0));

    // The server quits: the next tick says so.
    machine.takeDeviceAway();
    // 33 ms later the next tick sees the lost device.
    EXPECT_TRUE (start.choice.tick (t0 + 33.0));
    EXPECT_TRUE (start.choice.lacksOutput());
    EXPECT_TRUE (start.choice.notice().startsWith ("No audio output: the JACK server stopped.")) << start.choice.notice();

    // Looked for again only every few seconds, not at every tick.
    const auto made = machine.devicesMade;
    // Within the retry interval no device is made, so the count stays as it was.
    EXPECT_FALSE (start.choice.tick (t0 + 66.0));
    EXPECT_EQ (machine.devicesMade, made);
    // The first retry falls due here, finds nothing, and returns false because the state did not
    // change.
    EXPECT_FALSE (start.choice.tick (t0 + 33.0 + DeviceChoice::retryIntervalMs + 1.0));
    EXPECT_TRUE (start.choice.lacksOutput());
    EXPECT_TRUE (start.choice.notice().startsWith ("No audio output: the JACK server stopped."));

    // The server is back: the next look opens it, and the notice goes.
    machine.jackOutputs = { "system" };
    // Two intervals after the loss the second retry falls due and opens JACK again, which is a
    // change.
    EXPECT_TRUE (start.choice.tick (t0 + 33.0 + 2.0 * DeviceChoice::retryIntervalMs + 2.0));
    EXPECT_TRUE (start.choice.hasOutput());
    EXPECT_EQ (start.openedType(), "JACK");
    EXPECT_EQ (start.choice.notice(), "");

    // Closed on purpose, nothing is looked for and nothing is said.
    start.choice.close();
    // After a deliberate close the choice reports no lack and a far later tick still returns false
    // without opening anything.
    EXPECT_FALSE (start.choice.lacksOutput());
    EXPECT_FALSE (start.choice.tick (t0 + 1.0e6));
    EXPECT_EQ (start.manager.getCurrentAudioDevice(), nullptr);
}

// Three ways JACK goes: quitting, or freezing with the device still open, where deviceStalled()
// plays the device thread's watch and the cleared jackOutputs play the look that finds no port.
TEST (DeviceChoice, AJackServerThatDoesNotAnswerIsToldAsOneUntilItAnswers)
{
    // A JACK server frozen under its playing device: the device still says it plays and runs no
    // block, which the device thread's watch tells the choice; a look finds no port of it (its
    // call is left past its bound), and ALSA's default through the same server (PipeWire's JACK)
    // does not answer either. A server that quit stopped.
    struct Case { const char* what; bool quits; juce::StringArray alsa; const char* why; };
    const Case cases[] = {
        { "a JACK server that quit", true, {}, "the JACK server stopped" },
        { "a JACK server that does not answer", false, {}, "the JACK server does not answer" },
        { "PipeWire frozen under its JACK and ALSA's default", false, { "default" }, "the JACK server does not answer" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        test_support::StandInMachine machine;
        machine.jackOutputs = { "system" };
        machine.alsaOutputs = c.alsa;

        device_choice_test::Start start (machine, settings);
        ASSERT_EQ (start.openedType(), "JACK");
        const double t0 = 1.0e9;
        start.choice.tick (t0);

        // ALSA's default is made to fail as well, so in the third case the listed "default" cannot
        // take over and the JACK reason stays on the line.
        machine.openErrors["default"] = "The sound server does not answer";

        if (c.quits)
        {
            machine.takeDeviceAway();
        }
        else
        {
            machine.jackOutputs.clear();
            // Called before the next tick so that tick can tell a frozen server from one that
            // quit.
            start.choice.deviceStalled();
        }

        const auto says = [&] { return start.choice.notice().startsWith ("No audio output: " + juce::String (c.why) + "."); };
        start.choice.tick (t0 + 33.0);
        EXPECT_TRUE (says()) << start.choice.notice();

        // Look after look, for as long as it lasts.
        for (int look = 1; look <= 2; ++look)
        {
            // Ticks at one and two retry intervals after the loss, each just past the due time,
            // both still without JACK.
            start.choice.tick (t0 + 33.0 + look * DeviceChoice::retryIntervalMs + 1.0);
            EXPECT_TRUE (says()) << look << ": " << start.choice.notice();
        }

        // It answers: the next look plays through it again, and the line goes.
        machine.jackOutputs = { "system" };
        // Four intervals after the loss, past the next due retry, JACK lists "system" again and
        // reopens.
        start.choice.tick (t0 + 33.0 + 4.0 * DeviceChoice::retryIntervalMs);
        EXPECT_EQ (start.openedType(), "JACK");
        EXPECT_TRUE (start.choice.hasOutput());
        EXPECT_EQ (start.choice.notice(), "");
    }
}

// Picking JACK in the type box with no server leaves no device, yet the file must keep hw:Card, so
// both the retry and the next start go back to it.
TEST (DeviceChoice, JackChosenInTheSettingsWithNoServerIsToldAsNotRunningAndIsNotKeptAsSilence)
{
    device_choice_test::Settings settings;
    test_support::StandInMachine machine;   // ALSA's devices, no JACK server

    {
        device_choice_test::Start start (machine, settings);
        auto setup = start.manager.getAudioDeviceSetup();
        setup.outputDeviceName = "hw:Card";
        // A choice that differs from the fallback, so it is written to the file.
        ASSERT_TRUE (start.manager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_TRUE (test_support::runPendingMessages());
        const double t0 = 1.0e9;
        start.choice.tick (t0);
        const auto kept = settings.text();
        ASSERT_TRUE (kept.contains ("hw:Card")) << kept;

        // What the settings' type box does; JACK lists nothing, so nothing opens.
        start.manager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_TRUE (test_support::runPendingMessages());
        ASSERT_EQ (start.manager.getCurrentAudioDevice(), nullptr);
        // The tick after the type switch reports the change and the JACK-specific reason.
        EXPECT_TRUE (start.choice.tick (t0 + 33.0));
        EXPECT_TRUE (start.choice.notice().startsWith ("No audio output: the JACK server is not running."))
            << start.choice.notice();
        EXPECT_EQ (settings.text(), kept) << "a type with nothing in it is no choice to keep";

        // The retry goes back to the choice kept.
        start.choice.tick (t0 + 33.0 + DeviceChoice::retryIntervalMs + 1.0);
        EXPECT_TRUE (start.choice.hasOutput());
        EXPECT_EQ (start.openedName(), "hw:Card");
    }

    // So does the next start, where a kept switch would have read as a choice of no output.
    device_choice_test::Start next (machine, settings);
    EXPECT_TRUE (next.choice.hasOutput());
    EXPECT_EQ (next.openedName(), "hw:Card");
    EXPECT_EQ (next.choice.notice(), "");
}

// inPlainWords maps the framework's error and the device type to a reason. An unrecognised error
// keeps only its first line, in parentheses, as "Something else" shows, and an empty error gives
// the bare reason.
TEST (DeviceChoice, TheFrameworksReasonsInAUsersWords)
{
    struct Case { const char* error; const char* type; const char* words; };
    const Case cases[] = {
        { "No such device: system", "JACK", "the JACK server is not running" },
        { "No JACK client running", "JACK", "the JACK server is not running" },
        { "No such device: hw:9", "ALSA", "the device \"hw:9\" is not there" },
        { "Error opening pcm: Device or resource busy (-16)", "ALSA", "another program is using the device" },
        { "Can't open the audio device!\n\nThis may be because another application is currently using the same device",
          "ALSA", "the device would not open; another program may be using it" },
        { "Connection refused", "ALSA", "the sound server is not running" },
        { "Something else\nwith detail", "ALSA", "the device would not open (Something else)" },
        { "", "ALSA", "the device would not open" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceChoice::inPlainWords (c.error, c.type), c.words) << c.error;
}

// ALSA's default is kept as the default rather than by its description, so a changed description
// still opens it; a card chosen by name is matched by name and not marked.
TEST (DeviceChoice, AlsasDefaultChosenStaysTheDefaultWhenTheServerBehindItChanges)
{
    const juce::String underPipeWire = "Default ALSA Output (currently PipeWire Media Server)";
    const juce::String underPulse = "Default ALSA Output (currently PulseAudio Sound Server)";

    struct Case { const char* what; juce::String chosen, openedAfter; bool marked; };
    const Case cases[] = {
        { "the default", underPipeWire, underPulse, true },
        { "a card by name", "hw:Card", "hw:Card", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        test_support::StandInMachine machine;
        machine.alsaOutputs = { underPipeWire, "hw:Card" };

        {
            device_choice_test::Start first (machine, settings);
            auto setup = first.manager.getAudioDeviceSetup();
            setup.outputDeviceName = c.chosen;
            // The existing reason; without a difference from the fallback, nothing would be
            // written and there would be no mark to check.
            setup.bufferSize = 256;   // a choice that differs from the fallback, so it is kept
            ASSERT_TRUE (first.manager.setAudioDeviceSetup (setup, true).isEmpty());
            first.choice.close();

            const auto kept = juce::parseXML (settings.text());
            ASSERT_NE (kept, nullptr);
            // The mark is written only when the chosen name is ALSA's default description.
            EXPECT_EQ (kept->getBoolAttribute ("outputIsAlsaDefault"), c.marked);
        }

        // The desktop's server changed: ALSA's default has another description.
        machine.alsaOutputs = { underPulse, "hw:Card" };
        device_choice_test::Start second (machine, settings);
        EXPECT_EQ (second.openedType(), "ALSA");
        // For the default, the new description opens although the file holds the old one.
        EXPECT_EQ (second.openedName(), c.openedAfter);
        EXPECT_EQ (second.choice.notice(), "");

        // Kept as the default still, though nothing new was chosen.
        second.choice.close();
        // Close writes again, and the mark survives although nothing new was chosen.
        EXPECT_EQ (juce::parseXML (settings.text())->getBoolAttribute ("outputIsAlsaDefault"), c.marked);
    }
}

// The same "no channels" error reads as a stopped sound server on ALSA's default and as a card
// with no output channels on hw:Card.
TEST (DeviceChoice, ASoundServerThatStopsUnderAlsasDefaultIsToldAsOne)
{
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";

    // The framework's words when the server's device cannot be asked for its channels.
    struct Case { const char* what; juce::String device; juce::String whyAfter; };
    const Case cases[] = {
        { "the server's default", serversDefault, "the sound server stopped" },
        { "a card", "hw:Card", "the device has no output channels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        test_support::StandInMachine machine;
        machine.alsaOutputs = { c.device };

        device_choice_test::Start start (machine, settings);
        ASSERT_TRUE (start.choice.hasOutput());
        const double t0 = 1.0e9;
        start.choice.tick (t0);

        machine.takeDeviceAway();
        machine.openErrors[c.device] = "no channels";
        start.choice.tick (t0 + 33.0);
        // The look at the retry fails with "no channels", and its reason is what the line then
        // shows.
        start.choice.tick (t0 + 33.0 + DeviceChoice::retryIntervalMs + 1.0);   // looked for again, in vain
        EXPECT_TRUE (start.choice.notice().startsWith ("No audio output: " + c.whyAfter + ".")) << start.choice.notice();
    }

    // A start with the server already gone.
    EXPECT_EQ (DeviceChoice::inPlainWords ("no channels", "ALSA", true), "the sound server is not running");
    EXPECT_EQ (DeviceChoice::inPlainWords ("no channels", "ALSA", false), "the device has no output channels");
}

// No road is set on this manager; only the rate chosen at open() is checked, and nothing is saved.
TEST (DeviceChoice, AlsasDefaultUnderASoundServerOpensAtTheServersRate)
{
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";

    // The stand-in devices offer 44.1 and 48 kHz; the framework alone picks 44.1.
    struct Case { const char* what; juce::String device; double serverRate, opened; };
    // A server rate of 96000, which the device does not offer, or of 0 falls back to the
    // framework's 44100; a card named directly ignores the server's rate.
    const Case cases[] = {
        { "a 48 kHz server", serversDefault, 48000.0, 48000.0 },
        { "a 44.1 kHz server", serversDefault, 44100.0, 44100.0 },
        { "a rate the device does not offer", serversDefault, 96000.0, 44100.0 },
        { "nothing tells the server's rate", serversDefault, 0.0, 44100.0 },
        { "a card by name", "hw:Card", 48000.0, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        test_support::StandInMachine machine;
        machine.alsaOutputs = { c.device };

        RoadDeviceManager manager (test_support::standInTypes (machine));
        DeviceChoice choice (manager, settings.file);
        // The lambda captures the case by reference, so it must not outlive the loop's iteration;
        // close() comes before the iteration ends.
        choice.serverRate = [&c] { return c.serverRate; };
        choice.open();

        ASSERT_TRUE (choice.hasOutput());
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), c.opened);
        choice.close();
        // A missing file shows that the rate picked at open() was not saved as a choice.
        EXPECT_FALSE (settings.file.exists()) << "a rate picked for the user is not their choice";
    }
}

// noDeviceWords() separates a device that runs, a chosen device that fails, nothing found, and a
// saved type with an empty output name, which reads as no device selected even though a card is
// there.
TEST (DeviceChoice, AUserWhoWantsToRecordIsToldWhetherTheirDeviceDoesNotOpenOrNoneWasChosen)
{
    struct Case
    {
        const char* what;
        const char* savedType;     // nullptr: nothing saved
        const char* savedOutput;
        bool card;
        juce::String words;
    };
    const Case cases[] = {
        { "a device runs", nullptr, nullptr, true, "" },
        { "the chosen card is gone and nothing else plays", "ALSA", "hw:USB", false,
          "The audio device you chose (ALSA \"hw:USB\") does not open: the device \"hw:USB\" is not there." },
        { "nothing chosen, nothing there", nullptr, nullptr, false,
          "No audio device is open: no sound card or sound server was found." },
        { "no output chosen in the settings", "ALSA", "", true, "No audio device is selected." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        if (c.savedType != nullptr)
            settings.save (c.savedType, c.savedOutput);
        test_support::StandInMachine machine;
        if (! c.card)
            machine.alsaOutputs.clear();

        device_choice_test::Start start (machine, settings);
        EXPECT_EQ (start.choice.noDeviceWords(), c.words);
    }
}

// JACK is saved but no JACK outputs are set, so JACK fails first and ALSA's "default" is tried
// next and fails with the case's error; the notice gives the choice's reason, then the fallback's.
TEST (DeviceChoice, TheRedLineGivesTheChosenDevicesReasonFirstThenTheFallbacks)
{
    const juce::String advice = ". Click this line to choose a device; nothing can play until one opens.";

    struct Case { const char* what; const char* fallbackError; juce::String notice; };
    const Case cases[] = {
        { "no sound server behind ALSA's default", "Connection refused",
          "No audio output: the JACK server is not running; the fallback, ALSA \"default\", did not open either: "
          "the sound server is not running" + advice },
        { "the sound server does not answer", "The sound server does not answer",
          "No audio output: the JACK server is not running; the fallback, ALSA \"default\", did not open either: "
          "the sound server does not answer" + advice },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_choice_test::Settings settings;
        settings.save ("JACK", "system");

        test_support::StandInMachine machine;
        machine.alsaOutputs = { "default" };
        machine.openErrors["default"] = c.fallbackError;

        device_choice_test::Start start (machine, settings);
        EXPECT_TRUE (start.choice.lacksOutput());
        EXPECT_EQ (start.choice.notice(), c.notice);
        // The record words reuse the notice's reasons: for the first case, "the JACK server is not
        // running; the fallback, ALSA \"default\", did not open either: the sound server is not
        // running", cut after the "No audio output: " prefix and before the advice, then closed
        // with a period.
        EXPECT_EQ (start.choice.noDeviceWords(),
                   "The audio device you chose (JACK \"system\") does not open: " + c.notice.fromFirstOccurrenceOf ("No audio output: ", false, false)
                                                                                     .upToLastOccurrenceOf (advice, false, false) + ".");
        start.choice.close();
    }
}
