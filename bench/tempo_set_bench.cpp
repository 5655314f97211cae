// Tempo detection on a folder of tracks with a known tempo (tools/tempo_testset.py writes one),
// one row per item of the BPM menu. The folder is named by TAVRO_TEMPO_SET; without it the rows
// are not registered. Each row runs its item once over every track, as the detection thread
// does (decode, then the method), and reports:
//   accuracy1 - share of beat tracks within 4 % of the true tempo,
//   accuracy2 - the same, or within 4 % of its double, half, triple or third,
//   answered  - share of beat tracks with any answer (not "---"),
//   beatless_quiet - share of tracks without a beat that answer "---",
//   ms_per_track - wall time per track, decoding included.
// The drum analysis row adds, over the plain house_* and rock_* tracks, the mean ratio of found to
// played kick, snare and hat hits (each over the tracks where that drum was played) and the share
// whose style is right. TAVRO_TEMPO_SET_VERBOSE=1 prints one line per track to stderr, and for the
// drum analysis a line per group (rock, house) with its ratios and share of right styles.

#include "main/tempo/AnalysisSignal.h"
#include "main/tempo/DrumAnalysis.h"
#include "platform/AudioFormats.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    struct Track
    {
        juce::File file;
        double bpm = 0.0;
        juce::String style;
        int kicks = 0, snares = 0, hats = 0;
    };

    juce::File setFolder()
    {
        const char* path = std::getenv ("TAVRO_TEMPO_SET");
        return path != nullptr && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    std::vector<Track> loadTruth (const juce::File& folder)
    {
        std::vector<Track> tracks;
        juce::StringArray lines;
        folder.getChildFile ("truth.tsv").readLines (lines);

        for (const auto& line : lines)
        {
            const auto cols = juce::StringArray::fromTokens (line, "\t", "");

            if (cols.size() < 3)
                continue;

            Track t { folder.getChildFile (cols[0]), cols[1].getDoubleValue(), cols[2] };

            if (cols.size() >= 6)
            {
                t.kicks = cols[3].getIntValue();
                t.snares = cols[4].getIntValue();
                t.hats = cols[5].getIntValue();
            }

            tracks.push_back (t);
        }

        return tracks;
    }

    bool within (double found, double truth) { return std::abs (found - truth) <= 0.04 * truth; }

    bool withinRelated (double found, double truth)
    {
        for (const double k : { 1.0, 2.0, 0.5, 3.0, 1.0 / 3.0 })
            if (within (found, truth * k))
                return true;

        return false;
    }

    const char* expectedStyle (const juce::String& style)
    {
        if (style == "house") return "4/4 House";
        if (style == "rock")  return "Backbeat Rock/Pop";
        return nullptr;
    }

    void runItem (benchmark::State& state, int method)
    {
        const auto tracks = loadTruth (setFolder());
        juce::AudioFormatManager formats;
        platform::registerAudioFormats (formats);
        const bool verbose = std::getenv ("TAVRO_TEMPO_SET_VERBOSE") != nullptr;

        for (auto _ : state)
        {
            int beat = 0, beatless = 0, hit1 = 0, hit2 = 0, answered = 0, quiet = 0;
            int drumTracks = 0, styleRight = 0;
            double seconds = 0.0;
            // Found-to-played ratios summed per group (rock, house) and family (kick, snare, hat),
            // each over the tracks where that family was played.
            double ratioSum[2][3] {}, styleSum[2] {};
            int ratioTracks[2][3] {}, groupTracks[2] {};

            for (const auto& track : tracks)
            {
                const auto start = std::chrono::steady_clock::now();
                const auto signal = tempo::loadAnalysisSignal (formats, track.file);
                tempo::TempoDetector detector (signal.samples, signal.sampleRate);
                float found = 0.0f;
                juce::String style;

                if (method == tempo::drumAnalysis)
                {
                    const auto result = tempo::detectTempoDrumAnalysis (detector);
                    found = result.tempo;
                    style = result.style.has_value() ? result.style->name : juce::String ("-");
                }
                else
                {
                    found = detector.run (method);
                }

                seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

                if (track.bpm > 0.0)
                {
                    ++beat;
                    hit1 += within (found, track.bpm) ? 1 : 0;
                    hit2 += withinRelated (found, track.bpm) ? 1 : 0;
                    answered += found > 0.0f ? 1 : 0;
                }
                else
                {
                    ++beatless;
                    quiet += found > 0.0f ? 0 : 1;
                }

                juce::String counts;

                if (method == tempo::drumAnalysis && track.kicks + track.snares + track.hats > 0)
                {
                    int k = 0, s = 0, h = 0;

                    for (const auto& o : tempo::extractDrumOnsets (signal.samples, signal.sampleRate))
                    {
                        k += o.kind == tempo::DrumHitKind::Kick ? 1 : 0;
                        s += o.kind == tempo::DrumHitKind::Snare || o.kind == tempo::DrumHitKind::Clap ? 1 : 0;
                        h += o.kind == tempo::DrumHitKind::HiHat ? 1 : 0;
                    }

                    const bool right = expectedStyle (track.style) != nullptr && style == expectedStyle (track.style);
                    const auto name = track.file.getFileName();
                    const int group = name.startsWith ("rock_") ? 0 : name.startsWith ("house_") ? 1 : -1;
                    const int found[3] = { k, s, h }, played[3] = { track.kicks, track.snares, track.hats };

                    for (int f = 0; f < 3 && group >= 0; ++f)
                    {
                        if (played[f] > 0)
                        {
                            ratioSum[group][f] += (double) found[f] / played[f];
                            ++ratioTracks[group][f];
                        }
                    }

                    if (group >= 0)
                    {
                        ++drumTracks;
                        ++groupTracks[group];
                        styleSum[group] += right ? 1.0 : 0.0;
                        styleRight += right ? 1 : 0;
                    }
                    counts << " kick " << k << "/" << track.kicks << " snare " << s << "/" << track.snares
                           << " hat " << h << "/" << track.hats;
                }

                if (verbose)
                    std::fprintf (stderr, "%d %-26s true %6.1f found %6.1f %s%s\n", method,
                                  track.file.getFileName().toRawUTF8(), track.bpm, (double) found,
                                  style.toRawUTF8(), counts.toRawUTF8());
            }

            state.counters["accuracy1"] = beat > 0 ? (double) hit1 / beat : 0.0;
            state.counters["accuracy2"] = beat > 0 ? (double) hit2 / beat : 0.0;
            state.counters["answered"] = beat > 0 ? (double) answered / beat : 0.0;
            state.counters["beatless_quiet"] = beatless > 0 ? (double) quiet / beatless : 0.0;
            state.counters["ms_per_track"] = tracks.empty() ? 0.0 : 1000.0 * seconds / (double) tracks.size();

            if (drumTracks > 0)
            {
                const auto mean = [&] (int group, int family)
                {
                    const int n = group < 0 ? ratioTracks[0][family] + ratioTracks[1][family] : ratioTracks[group][family];
                    const double sum = group < 0 ? ratioSum[0][family] + ratioSum[1][family] : ratioSum[group][family];
                    return n > 0 ? sum / n : 0.0;
                };
                const auto shown = [&] (int group, int family)
                {
                    return ratioTracks[group][family] > 0 ? juce::String (mean (group, family), 2) : juce::String ("-");
                };

                state.counters["kick_ratio"] = mean (-1, 0);
                state.counters["snare_ratio"] = mean (-1, 1);
                state.counters["hat_ratio"] = mean (-1, 2);
                state.counters["style_right"] = (double) styleRight / drumTracks;

                if (verbose)
                    for (int g = 0; g < 2; ++g)
                        if (groupTracks[g] > 0)
                            std::fprintf (stderr, "drums %-6s tracks %d found/played kick %s snare %s hat %s, style right %.2f\n",
                                          g == 0 ? "rock_*" : "house_*", groupTracks[g], shown (g, 0).toRawUTF8(),
                                          shown (g, 1).toRawUTF8(), shown (g, 2).toRawUTF8(), styleSum[g] / groupTracks[g]);
            }
        }
    }

    const bool registered = []
    {
        if (! setFolder().getChildFile ("truth.tsv").existsAsFile())
            return false;

        const std::pair<int, const char*> items[] = {
            { tempo::energyDifference, "TempoSet/EnergyDifference" },
            { tempo::autocorrelation,  "TempoSet/Autocorrelation" },
            { tempo::spectralFlux,     "TempoSet/SpectralFlux" },
            { tempo::beatHistogram,    "TempoSet/BeatHistogram" },
            { tempo::consensus,        "TempoSet/Consensus" },
            { tempo::drumAnalysis,     "TempoSet/DrumAnalysis" },
        };

        for (const auto& [method, name] : items)
            benchmark::RegisterBenchmark (name, [m = method] (benchmark::State& s) { runItem (s, m); })
                ->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

        return true;
    }();
}
