/*
 * Checks both directions of the tempo box's text. tempoText turns a BPM into display text: a whole
 * number unless rounding would be more than 1 % off. typedTempo turns what was typed into an
 * optional tempo within the bounds it is given. The second test shows that typedTempo accepts a
 * number typed into the "---" placeholder but refuses signs, exponents, extra dots, inner spaces
 * and anything out of range.
 */
#include <gtest/gtest.h>

#include "main/tempo/TempoText.h"

#include <optional>

namespace tempo_text_test
{

// For example, 127.5 rounds to 128, only 0.4 % off, so it reads "128". But 12.4 would round to 12,
// which is 3.2 % off, so it keeps "12.4". For 0.255, even "0.26" is about 2 % off, so all three
// decimals stay.
TEST (TempoText, WholeNumbersUnlessThatIsMoreThanOnePercentOff)
{
    struct Case { float bpm; const char* text; };
    const Case cases[] = {
        { 120.0f, "120" }, { 127.5f, "128" }, { 120.6f, "121" }, { 99.4f, "99" }, { 400.0f, "400" },
        // Whole numbers would read 0, 0, 0, 3 and 12 here.
        { 0.25f, "0.25" }, { 0.3f, "0.3" }, { 0.4f, "0.4" }, { 2.5f, "2.5" }, { 12.4f, "12.4" },
        { 0.255f, "0.255" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tempo::tempoText (c.bpm), c.text) << c.bpm;

    // Every tempo the box takes reads as a number within 1 % of itself, never "0".
    for (float bpm = 0.25f; bpm <= 400.0f; bpm += 0.0137f)
    {
        const auto shown = tempo::tempoText (bpm).getFloatValue();
        // Parsing the text back must land within 1 % of the tempo. The extra 1e-5 absorbs float
        // error near the 0.25 floor. The 0.0137 step visits about 29,000 uneven values.
        ASSERT_NEAR (shown, bpm, 0.01f * bpm + 1.0e-5f) << bpm;
    }
}

TEST (TempoText, OnlyPlainNumbersInRangeAreTempi)
{
    struct Case { const char* typed; std::optional<float> tempo; };
    const Case cases[] = {
        { "120", 120.0f }, { "0.25", 0.25f }, { "0.3", 0.3f }, { "400", 400.0f }, { " 98.5 ", 98.5f }, { ".5", 0.5f },
        { "-128--", 128.0f },   // typed into the placeholder "---" with the caret inside it
        { "-5", std::nullopt }, { "1e9", std::nullopt }, { "0", std::nullopt }, { "0.2", std::nullopt },
        { "999", std::nullopt }, { "400.5", std::nullopt }, { "1.2.3", std::nullopt }, { "abc", std::nullopt },
        { "", std::nullopt }, { "---", std::nullopt }, { "+90", std::nullopt }, { "12 0", std::nullopt },
        { "0.25-400", std::nullopt }, { "5-", std::nullopt },
    };

    // The bounds 0.25 and 400 are what make "0", "0.2" and "400.5" fail, even though they are
    // plain numbers.
    for (const auto& c : cases)
        EXPECT_EQ (tempo::typedTempo (c.typed, 0.25f, 400.0f), c.tempo) << "\"" << c.typed << "\"";
}
}  // namespace tempo_text_test
