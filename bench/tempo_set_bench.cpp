// Tempo detection on a folder of tracks with a known tempo (tools/tempo_testset.py writes one),
// one row per item of the BPM menu. The folder is named by TAVRO_TEMPO_SET; without it the rows
// are not registered. Each row runs its item once over every track, as the detection thread
// does (decode, then the method), and reports:
//   accuracy1 - share of beat tracks within 4 % of the true tempo,
//   accuracy2 - the same, or within 4 % of its double, half, triple or third,
//   answered  - share of beat tracks with any answer (not "---"),
//   beatless_quiet - share of tracks without a beat that answer "---",
//   ms_per_track - wall time per track, decoding included.
// The drum analysis row adds, over the plain house and rock tracks, the mean ratio of found to
// played kick, snare and hat hits and the share whose style is right. TAVRO_TEMPO_SET_VERBOSE=1
// prints one line per track to stderr.

#include "main/tempo/AnalysisSignal.h"
#include "main/tempo/DrumAnalysis.h"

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
        formats.registerBasicFormats();
        const bool verbose = std::getenv ("TAVRO_TEMPO_SET_VERBOSE") != nullptr;

        for (auto _ : state)
        {
            int beat = 0, beatless = 0, hit1 = 0, hit2 = 0, answered = 0, quiet = 0;
            int drumTracks = 0, styleRight = 0;
            double kickRatio = 0.0, snareRatio = 0.0, hatRatio = 0.0, seconds = 0.0;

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

                if (method == tempo::drumAnalysis && expectedStyle (track.style) != nullptr && track.kicks > 0)
                {
                    int k = 0, s = 0, h = 0;

                    for (const auto& o : tempo::extractDrumOnsets (signal.samples, signal.sampleRate))
                    {
                        k += o.kind == tempo::DrumHitKind::Kick ? 1 : 0;
                        s += o.kind == tempo::DrumHitKind::Snare || o.kind == tempo::DrumHitKind::Clap ? 1 : 0;
                        h += o.kind == tempo::DrumHitKind::HiHat ? 1 : 0;
                    }

                    ++drumTracks;
                    kickRatio += (double) k / track.kicks;
                    snareRatio += (double) s / juce::jmax (1, track.snares);
                    hatRatio += (double) h / juce::jmax (1, track.hats);
                    styleRight += style == expectedStyle (track.style) ? 1 : 0;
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
                state.counters["kick_ratio"] = kickRatio / drumTracks;
                state.counters["snare_ratio"] = snareRatio / drumTracks;
                state.counters["hat_ratio"] = hatRatio / drumTracks;
                state.counters["style_right"] = (double) styleRight / drumTracks;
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
