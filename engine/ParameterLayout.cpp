/*
 * Holds the parameters' text conversions, the rule that turns raw character and switch values into
 * a CharacterSelection, and the processor's parameter layout. Typed text passes through
 * readLeadingNumber and limitedToFloatRange, so every text gives a finite float for the
 * parameter's range to limit. The selection functions depend on their arguments alone, so the
 * audio thread and the editor read the same model from the same raw values.
 */
#include "engine/ParameterLayout.h"
#include "engine/CorvaneTesselProcessor.h"
#include "engine/NumberReader.h"

#include <cmath>

juce::StringArray makeCharacterChoices()
{
    // The index order is what characterIndexFromRaw and variantFlagFor rely on: 0 is Tube and 1 is
    // Tape.
    return { "Tube", "Tape", "Iron", "Sizzle" };
}

juce::String percentText (float value, int)
{
    const float percent = value * 100.0f;
    return juce::String (juce::roundToInt (percent)) + "%";
}

namespace
{
    /** The typed number as a float; 0 for a text that holds no finite number
        ("nan%", "inf", "abc"). A number beyond the float range saturates, so
        that the parameter's range limits it and no infinity is made. */
    float typedNumber (const juce::String& text)
    {
        // "abc" gives 0, and "1e39" gives the largest float instead of an infinity.
        return static_cast<float> (limitedToFloatRange (readLeadingNumber (text).value_or (0.0)));
    }
}

float percentValue (const juce::String& text)
{
    // Whatever is typed counts as percent: "30" gives 0.3, and "0.5" gives 0.005.
    return typedNumber (text) / 100.0f;
}

float plainValue (const juce::String& text)
{
    return typedNumber (text);
}

juce::String toneText (float value, int)
{
    // The processor splits its 8 dB tilt into halves, so this shows the upper half. Tone 0.5 gives
    // 2.0 dB, shown as "Bright +2.0 dB"; -0.5 keeps its own minus and shows as "Dark -2.0 dB".
    const float decibels = (value * 0.5f) * 8.0f;

    // Below 0.05 dB, the one-decimal text would read as 0.0 or -0.0.
    if (std::abs (decibels) < 0.05f)
        return "Flat";

    return juce::String (decibels > 0.0f ? "Bright +" : "Dark ")
         + juce::String (static_cast<double> (decibels), 1)
         + " dB";
}

juce::String outputText (float value, int)
{
    // 3.1 shows as "+3.1 dB", while 0 gets no sign and shows as "0.0 dB".
    return juce::String (value > 0.04f ? "+" : "")
         + juce::String (static_cast<double> (value), 1)
         + " dB";
}

// NaN fails the first test and gives 0, as does any negative value; 2.7 gives 2 and 5 gives 3.
int characterIndexFromRaw (float rawCharacter) noexcept
{
    // Compare in float first: a huge raw value must not overflow the conversion.
    if (! (rawCharacter > 0.0f))
        return 0;
    if (rawCharacter >= 3.0f)
        return 3;
    return static_cast<int> (rawCharacter);
}

bool variantFlagFor (int characterIndex, float rawTubeType, float rawTapeSpeed) noexcept
{
    switch (characterIndex)
    {
        // The switches are two-entry choices whose raw value is the index, so a value above 0.5
        // means the second entry: Pentode or 30 ips.
        case 0:  return rawTubeType > 0.5f;
        case 1:  return rawTapeSpeed > 0.5f;
        default: return false;
    }
}

CharacterSelection selectCharacter (float rawCharacter, float rawTubeType, float rawTapeSpeed) noexcept
{
    const int index = characterIndexFromRaw (rawCharacter);
    return { index, variantFlagFor (index, rawTubeType, rawTapeSpeed) };
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvaneTesselProcessor::createLayout()
{
    using Range = juce::NormalisableRange<float>;

    const auto percentAttributes = juce::AudioParameterFloatAttributes()
                                       .withStringFromValueFunction (percentText)
                                       .withValueFromStringFunction (percentValue);
    const auto toneAttributes = juce::AudioParameterFloatAttributes()
                                    .withStringFromValueFunction (toneText)
                                    .withValueFromStringFunction (plainValue);
    const auto outputAttributes = juce::AudioParameterFloatAttributes()
                                      .withLabel ("dB")
                                      .withStringFromValueFunction (outputText)
                                      .withValueFromStringFunction (plainValue);

    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each float range has interval 0 and skew 1, so it is continuous and linear. Drive defaults
    // to 0.3, shown as "30%".
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIds::drive, 1 }, "Drive",
                                         Range (0.0f, 1.0f, 0.0f, 1.0f), 0.3f, percentAttributes));
    layout.add (std::make_unique<Choice> (juce::ParameterID { ParameterIds::character, 1 }, "Character",
                                          makeCharacterChoices(), 0));
    layout.add (std::make_unique<Choice> (juce::ParameterID { ParameterIds::tubeType, 1 }, "Tube Type",
                                          juce::StringArray { "Triode", "Pentode" }, 0));
    layout.add (std::make_unique<Choice> (juce::ParameterID { ParameterIds::tapeSpeed, 1 }, "Tape Speed",
                                          juce::StringArray { "15 ips", "30 ips" }, 0,
                                          juce::AudioParameterChoiceAttributes()));
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIds::tone, 1 }, "Tone",
                                         Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f, toneAttributes));
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIds::mix, 1 }, "Mix",
                                         Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f, percentAttributes));
    // Output is in dB, from -18 to +12 with 0 as the default; the processor turns it into a gain.
    layout.add (std::make_unique<Float> (juce::ParameterID { ParameterIds::output, 1 }, "Output",
                                         Range (-18.0f, 12.0f, 0.0f, 1.0f), 0.0f, outputAttributes));
    return layout;
}
