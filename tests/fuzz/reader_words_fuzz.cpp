// The dictionary reader's split of a text into words, on whatever a paste or a document may
// hold: the first byte picks how the rest becomes text (its UTF-8 bytes unchecked, as the
// clipboard hands them over, or decoded as a file's text is). Every word the compact list makes
// must equal the word split the plain way, field by field, and so must the statistics.
#include "effects/dictionary/TokenizerLiteral.h"
#include "effects/dictionary/WordTokenizer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    bool same (const ReaderWord& a, const ReaderWord& b)
    {
        return a.text == b.text && a.normalized == b.normalized && a.prefix == b.prefix && a.root == b.root
            && a.suffix == b.suffix && a.partOfSpeech == b.partOfSpeech && a.length == b.length
            && a.syllables == b.syllables && a.maxRepeat == b.maxRepeat && a.caseClass == b.caseClass
            && a.prefixClass == b.prefixClass && a.suffixClass == b.suffixClass && a.hash == b.hash
            && a.hashNibble == b.hashNibble && a.hashBytes == b.hashBytes
            && a.startsWithVowel == b.startsWithVowel && a.endsWithVowel == b.endsWithVowel && a.allCaps == b.allCaps
            && a.negationPrefix == b.negationPrefix && a.intensifierPrefix == b.intensifierPrefix
            && a.hasDoubleLetter == b.hasDoubleLetter && a.hasDigit == b.hasDigit && a.hasHyphen == b.hasHyphen
            && a.hasApostrophe == b.hasApostrophe && a.hasX == b.hasX && a.hasQ == b.hasQ && a.hasZ == b.hasZ
            && a.hasY == b.hasY && a.hasW == b.hasW && a.hasV == b.hasV;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The plain split makes every string of every word: keep each run short.
    if (size == 0 || size > 64 * 1024)
        return 0;

    // A copy that ends in a zero byte, as every string's buffer does.
    const std::string bytes (reinterpret_cast<const char*> (data + 1), size - 1);
    const auto* first = bytes.c_str();
    const auto text = data[0] % 2 == 0 ? juce::String (juce::CharPointer_UTF8 (first), juce::CharPointer_UTF8 (first + bytes.size()))
                                       : juce::String::createStringFromData (first, (int) bytes.size());

    static const WordTokenizer tokenizer;
    const auto split = tokenizer.tokenize (text);
    const auto literal = tokenizer_literal::tokenize (tokenizer, text);

    require (split.words.size() == literal.words.size());
    size_t i = 0;
    for (const auto& word : split.words)
        require (same (word, literal.words[i++]));

    const auto& s = split.statistics;
    const auto& l = literal.statistics;
    require (sameBits (s.negationDensity, l.negationDensity) && sameBits (s.intensifierDensity, l.intensifierDensity)
             && sameBits (s.morphologicalComplexity, l.morphologicalComplexity) && sameBits (s.lengthVariance, l.lengthVariance));
    return 0;
}
