/*
 * Pins the display texts the parameters show, the readers that turn typed text back into values,
 * and the mapping from the three raw selector values to a character and its variant. The last test
 * builds a whole processor and checks each parameter's framework class and version hint.
 */
#include "engine/CorvaneTesselProcessor.h"
#include "engine/ParameterLayout.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ValueTexts, Percent)
{
    struct Case { float value; const char* text; };
    // The value times 100 is rounded to a whole percent, halves to the even neighbour: 0.125 gives
    // 12.5 and so 12, and 0.375 gives 37.5 and so 38.
    const Case cases[] {
        { 0.0f, "0%" }, { 0.3f, "30%" }, { 1.0f, "100%" },
        { 0.005f, "0%" },   // 0.5 exactly: the half goes to the even 0
        { 0.015f, "2%" }, { 0.125f, "12%" }, { 0.375f, "38%" },
        { 0.994f, "99%" }, { 0.995f, "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percentText (c.value, 10), c.text) << c.value;
}

TEST (ValueTexts, Tone)
{
    struct Case { float value; const char* text; };
    // Magnitudes below 0.0125 read Flat. Above that, the value times 4 is shown in dB with one
    // decimal, Bright for positive and Dark for negative, so 0.2 gives +0.8 dB.
    const Case cases[] {
        { 0.0f, "Flat" }, { 0.01f, "Flat" }, { 0.0124f, "Flat" },
        { 0.0125f, "Bright +0.1 dB" },   // exactly at the threshold, which is not below it
        { -0.0125f, "Dark -0.1 dB" },
        { 0.2f, "Bright +0.8 dB" }, { 0.5f, "Bright +2.0 dB" }, { -0.5f, "Dark -2.0 dB" },
        { 1.0f, "Bright +4.0 dB" }, { -1.0f, "Dark -4.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (toneText (c.value, 10), c.text) << c.value;
}

TEST (ValueTexts, Output)
{
    struct Case { float value; const char* text; };
    // One decimal in dB; the cases pin which values that show as 0.0 carry a sign and which do
    // not.
    const Case cases[] {
        { 0.0f, "0.0 dB" }, { 0.04f, "0.0 dB" }, { 0.045f, "+0.0 dB" }, { 0.05f, "+0.1 dB" },
        { -0.02f, "-0.0 dB" }, { -0.05f, "-0.1 dB" }, { 3.14f, "+3.1 dB" },
        { 12.0f, "+12.0 dB" }, { -18.0f, "-18.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (outputText (c.value, 10), c.text) << c.value;
}

TEST (ValueTexts, PercentReaderReadsAnyTextAsPercent)
{
    struct Case { const char* text; float value; };
    // The leading number is always taken as a percent, with or without the sign, so "0.3" gives
    // 0.003. Text with no finite number gives 0, and 1e45 is held to the largest float before the
    // division by 100.
    const Case cases[] {
        { "30%", 0.3f }, { "30", 0.3f }, { "   45 %", 0.45f }, { "0.3", 0.003f },
        { "abc", 0.0f }, { "", 0.0f }, { "150%", 1.5f }, { "-20%", -0.2f },
        { "nan%", 0.0f }, { "inf", 0.0f }, { "-inf", 0.0f }, { "1e400", 0.0f }, { "5e09999099900", 0.0f },
        { "1e45", std::numeric_limits<float>::max() / 100.0f }, { "-1e45", -std::numeric_limits<float>::max() / 100.0f },
    };
    for (const auto& c : cases)
    {
        const float value = percentValue (c.text);
        EXPECT_FLOAT_EQ (value, c.value) << "'" << c.text << "'";
    }
}

TEST (ValueTexts, PlainReaderReadsTheLeadingNumber)
{
    // Tone and output: the typed number is the plain value, as the framework
    // reads a float; a text with no finite number gives 0, never NaN or an
    // infinity, and a huge number stays finite for the range to limit.
    struct Case { const char* text; float value; };
    // A text that starts with a word, such as "Bright +2.0 dB", has no leading number and so reads
    // as 0.
    const Case cases[] {
        { "+3.0 dB", 3.0f }, { "-6", -6.0f }, { "0.5", 0.5f }, { "Bright +2.0 dB", 0.0f }, { "", 0.0f },
        { "nan", 0.0f }, { "inf", 0.0f }, { "-inf dB", 0.0f }, { "1e400", 0.0f },
        { "1e45", std::numeric_limits<float>::max() }, { "-1e45", -std::numeric_limits<float>::max() },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (plainValue (c.text), c.value) << "'" << c.text << "'";
}

TEST (CharacterSelection, ChoicesAreTheFourCharacters)
{
    EXPECT_EQ (makeCharacterChoices(), juce::StringArray ({ "Tube", "Tape", "Iron", "Sizzle" }));
}

TEST (CharacterSelection, IndexTruncatesTowardZeroAndClamps)
{
    struct Case { float raw; int index; };
    // 2.99 truncates to 2, anything above 3 gives 3, and negatives and NaN give 0.
    const Case cases[] {
        { 0.0f, 0 }, { 1.0f, 1 }, { 2.0f, 2 }, { 3.0f, 3 }, { 2.99f, 2 }, { 3.7f, 3 }, { 5.0f, 3 },
        { -0.5f, 0 }, { -2.0f, 0 }, { 1.0e30f, 3 }, { -1.0e30f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (characterIndexFromRaw (c.raw), c.index) << c.raw;
}

TEST (CharacterSelection, EachCharacterReadsOnlyItsOwnVariant)
{
    struct Case { float character, tubeType, tapeSpeed; int index; bool variant; };
    // The tube type counts only for index 0 and the tape speed only for index 1, each as a variant
    // when above 0.5; a raw 7 clamps to Sizzle with no variant.
    const Case cases[] {
        { 0, 0, 0, 0, false }, { 0, 1, 0, 0, true }, { 0, 0, 1, 0, false },   // Tube ignores tape speed
        { 1, 0, 1, 1, true }, { 1, 1, 0, 1, false },                          // Tape ignores tube type
        { 2, 1, 1, 2, false }, { 3, 1, 1, 3, false },                         // Iron and Sizzle have none
        { 0, 0.5f, 0, 0, false }, { 0, 0.50001f, 0, 0, true },                // strictly above one half
        { 7, 1, 1, 3, false },
    };
    for (const auto& c : cases)
    {
        const auto selection = selectCharacter (c.character, c.tubeType, c.tapeSpeed);
        EXPECT_EQ (selection.characterIndex, c.index) << c.character << " " << c.tubeType << " " << c.tapeSpeed;
        EXPECT_EQ (selection.variant, c.variant) << c.character << " " << c.tubeType << " " << c.tapeSpeed;
    }
}

TEST (ParameterLayout, ParametersAreTheFrameworksOwnClasses)
{
    // Hosts' wrappers and the framework's attachments may cast to these.
    CorvaneTesselProcessor processor;
    struct Case { const char* id; bool isChoice; };
    const Case cases[] { { "drive", false }, { "character", true }, { "tubetype", true }, { "tapespeed", true },
                         { "tone", false }, { "mix", false }, { "output", false } };

    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr, c.isChoice) << c.id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr, ! c.isChoice) << c.id;
        // Every parameter carries version hint 1.
        EXPECT_EQ (parameter->getVersionHint(), 1) << c.id;
    }
}
