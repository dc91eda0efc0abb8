#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** Keeps its value when a host sends NaN or an infinity, which a framework parameter turns into an end or a NaN. */
class FiniteOnlyParameter : public juce::RangedAudioParameter,
                            private juce::Timer
{
public:
    /** Takes over a framework parameter and answers every question with it, so
        the host sees the same ID, name, texts and steps, and every finite
        value behaves exactly as the framework's class makes it. */
    explicit FiniteOnlyParameter (std::unique_ptr<juce::RangedAudioParameter> frameworkParameter);
    ~FiniteOnlyParameter() override;

    //==============================================================================
    float getValue() const override;

    /** Drops a value that is not finite. The host then still holds that value,
        so the message thread tells it the kept one shortly after. Real-time
        safe: called by the host's audio thread. */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    void timerCallback() override;

    std::unique_ptr<juce::RangedAudioParameter> owned;
    // The framework's value operations are public only through this base.
    juce::AudioProcessorParameter& framework = *owned;
    std::atomic<bool> keptValueUnsent { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteOnlyParameter)
};
