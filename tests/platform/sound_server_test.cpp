#include <gtest/gtest.h>

#include "platform/SoundServer.h"
#include "support/MessagePump.h"

#include <sys/stat.h>

// What the sound server says it runs at, asked through its own tools: the answers in their
// words, the order of the questions, and a tool that never answers.

TEST (SoundServerRate, TheToolsAnswersAreReadInTheirOwnWords)
{
    struct Case { const char* text; double pipeWire; };
    const Case cases[] = {
        { "Found \"settings\" metadata 31\n"
          "update: id:0 key:'log.level' value:'2' type:''\n"
          "update: id:0 key:'clock.rate' value:'44100' type:''\n"
          "update: id:0 key:'clock.allowed-rates' value:'[ 44100 ]' type:''\n"
          "update: id:0 key:'clock.force-rate' value:'0' type:''\n", 44100.0 },
        { "update: id:0 key:'clock.rate' value:'48000' type:''\n"
          "update: id:0 key:'clock.force-rate' value:'96000' type:''\n", 96000.0 },
        { "update: id:0 key:'clock.rate' value:'4.8e4' type:''\n", 0.0 },
        { "update: id:0 key:'clock.rate' value:'99999999' type:''\n", 0.0 },
        { "update: id:0 key:'clock.rate' value:'", 0.0 },
        { "", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::rateInPipeWireSettings (c.text), c.pipeWire) << c.text;

    EXPECT_EQ (platform::defaultSinkInPulseInfo ("Server Name: PulseAudio (on PipeWire 1.0.5)\n"
                                                 "Default Sink: alsa_output.pci.analog-stereo\r\n"
                                                 "Default Source: alsa_input.pci.analog-stereo\n"),
               "alsa_output.pci.analog-stereo");
    EXPECT_EQ (platform::defaultSinkInPulseInfo ("Standard-Ziel: alsa_output.pci.analog-stereo\n"), "");

    const char* sinks = "47\talsa_output.usb.analog-stereo\tPipeWire\ts24le 2ch 96000Hz\tSUSPENDED\n"
                        "52\talsa_output.pci.analog-stereo\tPipeWire\tfloat32le 2ch 44100Hz\tRUNNING\n"
                        "60\tbroken\tPipeWire\ts16le 2ch\tIDLE\n";

    struct SinkCase { const char* sink; double rate; };
    const SinkCase sinkCases[] = {
        { "alsa_output.pci.analog-stereo", 44100.0 },
        { "alsa_output.usb.analog-stereo", 96000.0 },
        { "broken", 0.0 },
        { "alsa_output.pci", 0.0 },
        { "", 0.0 },
    };

    for (const auto& c : sinkCases)
        EXPECT_EQ (platform::sinkRateInPulseList (sinks, c.sink), c.rate) << c.sink;
}

namespace sound_server_test
{
    /** A folder of stand-ins for the servers' tools: shell scripts that print what they are given. */
    struct Tools
    {
        juce::File folder = juce::File::createTempFile ("tools");
        juce::File noCards = folder.getChildFile ("no-cards");

        Tools() { folder.createDirectory(); }
        ~Tools() { folder.deleteRecursively(); }

        void add (const char* name, const juce::String& script) const
        {
            const auto file = folder.getChildFile (name);
            ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n"));
            ::chmod (file.getFullPathName().toRawUTF8(), 0755);
        }

        platform::ServerRateSources sources (bool pipeWire) const
        {
            platform::ServerRateSources s;
            s.cards = noCards;
            s.searchPath = folder.getFullPathName().toStdString();
            s.pipeWire = pipeWire;
            s.toolBudget = std::chrono::milliseconds (1500);
            return s;
        }
    };
}

TEST (SoundServerRate, TheServerIsAskedAndFortyEightKilohertzIsOnlyTheLastGuess)
{
    const juce::String pipeWire44k = "printf \"update: id:0 key:'clock.rate' value:'44100' type:''\\n\"";
    const juce::String pulse96k = "case \"$1\" in\n"
                                  "  info) echo \"Default Sink: out\" ;;\n"
                                  "  list) printf '3\\tmonitor\\tPipeWire\\ts16le 2ch 44100Hz\\tIDLE\\n4\\tout\\tPipeWire\\ts16le 2ch 96000Hz\\tIDLE\\n' ;;\n"
                                  "esac";

    struct Case { const char* what; bool pipeWireRuns; const char* pwMetadata; const char* pactl; double rate; };
    const Case cases[] = {
        { "PipeWire set to 44.1 kHz, idle", true, pipeWire44k.toRawUTF8(), nullptr, 44100.0 },
        { "PulseAudio at 96 kHz", false, nullptr, pulse96k.toRawUTF8(), 96000.0 },
        { "PipeWire whose tool says nothing, its Pulse face answers", true, "exit 1", pulse96k.toRawUTF8(), 96000.0 },
        { "PipeWire, no tool answers", true, nullptr, nullptr, 48000.0 },
        { "no server at all", false, nullptr, nullptr, 0.0 },
        { "a tool that never ends", true, "sleep 30", nullptr, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sound_server_test::Tools tools;
        if (c.pwMetadata != nullptr)
            tools.add ("pw-metadata", c.pwMetadata);
        if (c.pactl != nullptr)
            tools.add ("pactl", c.pactl);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (platform::lookUpServerRate ({}, tools.sources (c.pipeWireRuns)), c.rate);
        // Short of the 30 s a tool that never ends takes: it was ended at its budget (1.5 s a
        // tool), with room for a busy machine's starts of the tools.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0) << "a tool is ended at its budget";
    }

    // A card that runs says more than the server's settings.
    sound_server_test::Tools tools;
    tools.add ("pw-metadata", pipeWire44k);
    auto sources = tools.sources (true);
    sources.cards = tools.folder.getChildFile ("asound");
    ASSERT_TRUE (sources.cards.getChildFile ("card0/pcm0p/sub0/hw_params").create().wasOk());
    ASSERT_TRUE (sources.cards.getChildFile ("card0/pcm0p/sub0/hw_params").replaceWithText ("rate: 48000 (48000/1)\n"));
    EXPECT_EQ (platform::lookUpServerRate ({}, sources), 48000.0);
}

TEST (SoundServerRate, AWatchAsksOnItsOwnThreadAndALookThatHangsCanBeStopped)
{
    // The answer comes on the message thread, once, and not again within its age.
    std::atomic<int> looks { 0 };
    platform::ServerRateWatch watch ([&looks] (const platform::StopCheck&) { ++looks; return 44100.0; });
    std::vector<double> told;
    watch.onChange = [&told] (double rate) { told.push_back (rate); };

    EXPECT_EQ (watch.latest(), 0.0);
    watch.refresh (1000.0);
    watch.refresh (1001.0);   // one look at a time
    ASSERT_TRUE (test_support::pumpUntil ([&] { return watch.latest() != 0.0; }));
    EXPECT_EQ (watch.latest(), 44100.0);
    EXPECT_EQ (told, std::vector<double> { 44100.0 });
    watch.refresh (1000.0 + platform::ServerRateWatch::maxAgeMs / 2);
    test_support::pumpFor (50);
    EXPECT_EQ (looks.load(), 1);

    // A look whose tool hangs ends when its watch goes, without waiting for the tool.
    sound_server_test::Tools tools;
    tools.add ("pw-metadata", "sleep 30");
    auto sources = tools.sources (true);
    sources.toolBudget = std::chrono::milliseconds (60000);
    const auto ended = std::make_shared<std::atomic<bool>> (false);   // the look may outlive a failed test
    const auto begun = juce::Time::getMillisecondCounterHiRes();
    {
        platform::ServerRateWatch hanging ([sources, ended] (const platform::StopCheck& stop)
        {
            const auto rate = platform::lookUpServerRate (stop, sources);
            *ended = true;
            return rate;
        });
        hanging.refresh (0.0);
        test_support::pumpFor (100);
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - begun, 10000.0) << "the watch waited for its 30-second tool";
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ended->load(); }, 2000)) << "stopped, its tool ended";
}
