/*
 * Wraps a framework parameter and forwards every value, default, step and text question to it,
 * except that setValue drops a value that is not finite. A dropped value only raises an atomic
 * flag on the calling thread. A message-thread timer, running from construction until destruction,
 * clears that flag and reports the kept value to listeners. The wrapper's ID, version hint, name
 * and attributes are copied from the wrapped parameter when it is built.
 */
#include "engine/FiniteOnlyParameter.h"

#include <cmath>

namespace
{
    // How often the message thread looks for a dropped value to correct in the host.
    constexpr int hostCorrectionHz = 10;

    // Only these flags reach the base; value and text conversions stay with the wrapped parameter,
    // which answers them through forwarding.
    juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& parameter)
    {
        return juce::AudioProcessorParameterWithIDAttributes()
            .withLabel (parameter.label)
            .withCategory (parameter.category)
            .withMeta (parameter.isMetaParameter())
            .withAutomatable (parameter.isAutomatable())
            .withInverted (parameter.isOrientationInverted());
    }
}

// The base is built first and reads frameworkParameter before owned takes it over; framework binds
// after owned only because it is declared after it.
FiniteOnlyParameter::FiniteOnlyParameter (std::unique_ptr<juce::RangedAudioParameter> frameworkParameter)
    : juce::RangedAudioParameter ({ frameworkParameter->paramID, frameworkParameter->getVersionHint() },
                                  frameworkParameter->name, attributesOf (*frameworkParameter))
    , owned (std::move (frameworkParameter))
{
    startTimerHz (hostCorrectionHz);
}

FiniteOnlyParameter::~FiniteOnlyParameter()
{
    // Stopped first, so no tick runs while the members are being torn down.
    stopTimer();
}

//==============================================================================
float FiniteOnlyParameter::getValue() const { return framework.getValue(); }

void FiniteOnlyParameter::setValue (float newValue)
{
    // A store here and the timer's exchange mean that several drops between two ticks give a
    // single message.
    if (std::isfinite (newValue))
        framework.setValue (newValue);
    else
        keptValueUnsent.store (true);
}

float FiniteOnlyParameter::getDefaultValue() const { return framework.getDefaultValue(); }
int FiniteOnlyParameter::getNumSteps() const { return framework.getNumSteps(); }
bool FiniteOnlyParameter::isDiscrete() const { return framework.isDiscrete(); }
bool FiniteOnlyParameter::isBoolean() const { return framework.isBoolean(); }

juce::String FiniteOnlyParameter::getText (float normalisedValue, int maximumLength) const
{
    return framework.getText (normalisedValue, maximumLength);
}

float FiniteOnlyParameter::getValueForText (const juce::String& text) const { return framework.getValueForText (text); }
juce::String FiniteOnlyParameter::getCurrentValueAsText() const { return framework.getCurrentValueAsText(); }
juce::StringArray FiniteOnlyParameter::getAllValueStrings() const { return framework.getAllValueStrings(); }

const juce::NormalisableRange<float>& FiniteOnlyParameter::getNormalisableRange() const
{
    return owned->getNormalisableRange();
}

//==============================================================================
void FiniteOnlyParameter::timerCallback()
{
    // Outside the host's own call the plug-in's wrapper passes this on to the
    // host as an edit, so that the host holds the kept value again.
    if (keptValueUnsent.exchange (false))
        sendValueChangedMessageToListeners (getValue());
}
