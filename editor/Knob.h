#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A rotary control for one float parameter: a bound slider with its caption
    painted above it and the parameter's value text below. */
class Knob : public juce::Component
{
public:
    /** The ID must name a parameter of the state tree. */
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
          const juce::String& label, bool big);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Refreshes the value text from the slider and repaints. */
    void updateValueText();

    const juce::String& getLabelText() const noexcept { return labelText; }
    const juce::String& getValueText() const noexcept { return valueText; }

    juce::Slider slider;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String labelText;
    juce::String valueText;
    float sizeUnit = 16.0f;
    bool big = false;

    // Declared last so the binding ends before the slider goes away.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
