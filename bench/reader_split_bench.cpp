// The dictionary reader's split of a whole text into words, as its worker does it for a
// document or a paste: a generated 64 MiB document (the largest the reader accepts) of short
// words with punctuation, line breaks and some non-ASCII words, and 10 MB of one-letter words
// pasted. Reports the split's time on one core (split_s), the words, and the resident memory:
// the peak while splitting (peak_mib, VmHWM), what the words held afterwards add to the
// resident size before (held_mib), and the peak above that size (peak_delta_mib). The load
// row takes the document the user's way: a .txt file chosen in the reader, read and split on
// its threads while the message loop turns, until its words are in place (load_s).

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "effects/dictionary/DictionaryReader.h"
#include "effects/dictionary/WordTokenizer.h"
#include "platform/Locale.h"

#include <cstring>
#include <initializer_list>
#include <memory>

namespace
{
    constexpr double mib = 1024.0 * 1024.0;

    /** About 5.4 bytes a word, as in ordinary prose: mostly short words, some long ones. */
    juce::String documentText (size_t bytes)
    {
        static const char* const words[] = {
            "the", "a", "of", "and", "to", "in", "is", "it", "was", "he", "she", "we", "on", "at", "by",
            "not", "but", "or", "as", "so", "if", "be", "do", "my", "an", "up", "no", "go", "me", "us",
            "red", "sky", "sea", "run", "day", "cat", "dog", "I", "NASA", "Hello", "world", "quickly",
            "unkindness", "overpaid", "running", "replay", "don't", "well-known", "2024", "\xc3\x84rger",
            "\xd0\xbc\xd0\xb8\xd1\x80", "caf\xc3\xa9", "rhythm", "bright", "singer", "hopeful", "transport",
        };
        static const char* const breaks[] = { " ", " ", " ", " ", " ", " ", ", ", ". ", "\n", "; ", " (", ") ", "\r\n", "\t" };

        juce::MemoryOutputStream out (bytes + 64);
        juce::Random random (64);
        while (out.getDataSize() < bytes)
        {
            for (auto* piece : { words[random.nextInt ((int) std::size (words))], breaks[random.nextInt ((int) std::size (breaks))] })
                out.write (piece, std::strlen (piece));
        }

        return out.toUTF8();
    }

    juce::String oneLetterWords (size_t bytes)
    {
        juce::MemoryOutputStream out (bytes + 2);
        for (size_t i = 0; out.getDataSize() < bytes; ++i)
            out << (char) ('a' + i % 26) << ' ';
        return out.toUTF8();
    }

    const juce::String& textFor (int kind)
    {
        // Made once and kept: the rows measure the split, not the making of its input.
        static const juce::String document = documentText ((size_t) 64 * 1024 * 1024 - 1024);
        static const juce::String paste = oneLetterWords ((size_t) 10 * 1000 * 1000);
        return kind == 0 ? document : paste;
    }

    void runSplit (benchmark::State& state, int kind)
    {
        // Case and white space follow the wide-character classification the application sets.
        platform::initialiseLocale();
        const auto& text = textFor (kind);
        bench::pinToOneCore();
        const WordTokenizer tokenizer;

        double seconds = 0.0, peak = 0.0, before = 0.0, held = 0.0;
        size_t words = 0;

        for (auto _ : state)
        {
            before = bench::statusMib ("VmRSS");
            bench::resetPeak();

            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto result = std::make_unique<WordTokenizer::Result> (tokenizer.tokenize (text));
            seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
            state.SetIterationTime (seconds);

            peak = bench::statusMib ("VmHWM");
            held = bench::statusMib ("VmRSS") - before;
            words = result->words.size();
            benchmark::DoNotOptimize (result.get());
        }

        state.counters["text_mib"] = (double) text.getNumBytesAsUTF8() / mib;
        state.counters["words"] = (double) words;
        state.counters["split_s"] = seconds;
        state.counters["peak_mib"] = peak;
        state.counters["peak_delta_mib"] = peak - before;
        state.counters["held_mib"] = held;
    }

    void runLoad (benchmark::State& state)
    {
        platform::initialiseLocale();
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TavroFxBench_reader.txt");
        if (! file.replaceWithText (textFor (0), false, false, "\n"))
        {
            state.SkipWithError ("could not write the document");
            return;
        }

        // Reading and splitting run on the reader's threads, which take this thread's mask.
        bench::unpin();

        double seconds = 0.0, peak = 0.0, before = 0.0;
        size_t words = 0;

        for (auto _ : state)
        {
            auto reader = std::make_unique<DictionaryReader> (nullptr);
            before = bench::statusMib ("VmRSS");
            bench::resetPeak();

            const auto start = juce::Time::getMillisecondCounterHiRes();
            reader->loadDocument (file);
            while (reader->documentLoadsFinished == 0 && juce::Time::getMillisecondCounterHiRes() - start < 600000.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
            state.SetIterationTime (seconds);

            peak = bench::statusMib ("VmHWM");
            words = reader->words.size();
        }

        file.deleteFile();
        state.counters["words"] = (double) words;
        state.counters["load_s"] = seconds;
        state.counters["peak_mib"] = peak;
        state.counters["peak_delta_mib"] = peak - before;
    }
}

BENCHMARK_CAPTURE (runSplit, Reader_Split_Document64MiB, 0)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runSplit, Reader_Split_Paste10MB, 1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (runLoad)->Name ("Reader_Load_Document64MiB")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
