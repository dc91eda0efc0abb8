/*
 * Checks that a wrapper built around a framework parameter answers as that parameter does, for a
 * choice parameter and a float parameter. The checks cover ID, version hint, names, attributes,
 * range, value, and text conversion both ways. Each case builds two identical parameters, wraps
 * one, and drives both with the same values and texts. The only case where they may differ is a
 * NaN or infinite value, where the wrapper keeps its last value.
 */
#include "engine/FiniteOnlyParameter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Framework parameters of both kinds the layout wraps, with attributes
    // away from the framework's defaults, so that each one shows if lost.
    std::unique_ptr<juce::RangedAudioParameter> makeChoice()
    {
        // The parameter has version hint 3, four choices, a default index of 2 and a label, so a
        // wrapper that fell back to the framework defaults would fail.
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "choice", 3 }, "Choice",
                                                             juce::StringArray { "One", "Two", "Three", "Four" }, 2,
                                                             juce::AudioParameterChoiceAttributes().withLabel ("pick"));
    }

    std::unique_ptr<juce::RangedAudioParameter> makeFloat()
    {
        // Every attribute is moved off its default, and the string function formats values to
        // three decimals, so text comparisons show whether the wrapper uses that function.
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel ("dB")
                                    .withCategory (juce::AudioProcessorParameter::outputGain)
                                    .withAutomatable (false)
                                    .withMeta (true)
                                    .withInverted (true)
                                    .withStringFromValueFunction ([] (float v, int) { return juce::String (v, 3); });
        // The skewed range from -18 to 12 with no interval, together with the default of 1.5,
        // checks that the range and the default are both forwarded unchanged.
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 2 }, "Gain",
                                                            juce::NormalisableRange<float> (-18.0f, 12.0f, 0.0f, 0.7f),
                                                            1.5f, attributes);
    }
}

TEST (FiniteOnlyParameter, AnswersAsTheFrameworksParameterButKeepsItsValueOnNonFiniteOnes)
{
    // The values include the ends, nearly equal neighbours near one sixth, a tiny value, values
    // below 0 and above 1, and the largest float. The wrapper must handle each one exactly as the
    // framework does.
    const float values[] { 0.0f, 1.0f, 0.2f, 0.5f, 1.0f / 6.0f, 0.5f / 3.0f + 1.0e-7f, 0.8333333f, 1.0e-30f,
                           -0.5f, 1.5f, -1.0e30f, std::numeric_limits<float>::max() };
    // The texts include an exact choice name, a choice name in the wrong case, an empty string,
    // nonsense, a number with a unit, an out-of-range number and a number too large for a float.
    const char* texts[] { "Two", "Four", "four", "", "x", "3.5 dB", "-30", "1e45" };

    for (auto make : { makeChoice, makeFloat })
    {
        auto reference = make();
        juce::AudioProcessorParameter& framework = *reference; // its value operations are private below this base
        // The second call to make gives a separate parameter with the same setup as the reference,
        // so the two start out equal.
        FiniteOnlyParameter parameter (make());
        SCOPED_TRACE (reference->paramID.toStdString());

        EXPECT_EQ (parameter.paramID, reference->paramID);
        EXPECT_EQ (parameter.getVersionHint(), reference->getVersionHint());
        // Asking for names at two length limits checks that the limit is passed through and not
        // ignored.
        EXPECT_EQ (parameter.getName (3), framework.getName (3));
        EXPECT_EQ (parameter.getName (100), framework.getName (100));
        EXPECT_EQ (parameter.getLabel(), framework.getLabel());
        EXPECT_EQ (parameter.getCategory(), framework.getCategory());
        EXPECT_EQ (parameter.isAutomatable(), framework.isAutomatable());
        EXPECT_EQ (parameter.isMetaParameter(), framework.isMetaParameter());
        EXPECT_EQ (parameter.isOrientationInverted(), framework.isOrientationInverted());
        EXPECT_EQ (parameter.getNumSteps(), framework.getNumSteps());
        EXPECT_EQ (parameter.isDiscrete(), framework.isDiscrete());
        EXPECT_EQ (parameter.isBoolean(), framework.isBoolean());
        EXPECT_EQ (parameter.getDefaultValue(), framework.getDefaultValue());
        EXPECT_EQ (parameter.getValue(), framework.getValue());
        EXPECT_EQ (parameter.getAllValueStrings(), framework.getAllValueStrings());
        EXPECT_EQ (parameter.getNormalisableRange().getRange(), reference->getNormalisableRange().getRange());
        EXPECT_EQ (parameter.getNormalisableRange().interval, reference->getNormalisableRange().interval);
        EXPECT_EQ (parameter.getNormalisableRange().skew, reference->getNormalisableRange().skew);

        for (const float value : values)
        {
            // Both parameters are set in the same order, so each comparison also covers the state
            // left by the values before it.
            parameter.setValue (value);
            framework.setValue (value);
            EXPECT_EQ (parameter.getValue(), framework.getValue()) << value;
            EXPECT_EQ (parameter.getCurrentValueAsText(), framework.getCurrentValueAsText()) << value;
            EXPECT_EQ (parameter.getText (value, 5), framework.getText (value, 5)) << value;
            EXPECT_EQ (parameter.convertFrom0to1 (value), reference->convertFrom0to1 (value)) << value;
        }

        for (const auto* text : texts)
            EXPECT_EQ (parameter.getValueForText (text), framework.getValueForText (text)) << text;

        // Where the framework's parameter would move to an end or to NaN, this one stays.
        parameter.setValue (1.0f / 3.0f);
        // The kept value is read back rather than assumed to be 1/3, since the parameter's range
        // may snap it.
        const float kept = parameter.getValue();
        for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity() })
        {
            parameter.setValue (value);
            EXPECT_EQ (parameter.getValue(), kept) << value;
        }
    }
}
