#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A small two-position switch bound to a choice parameter of two choices:
    a rounded track with a thumb between two labels. A press left of the
    track selects the left position, right of it the right one, and a press
    on the track toggles; the switch shows the parameter, never the press. */
class MiniSwitch : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** The ID must name a parameter of the state tree. */
    MiniSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                juce::StringArray choices);
    ~MiniSwitch() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The position shown: 0 left, 1 right, as the parameter last reported. */
    int getState() const noexcept { return state; }

private:
    juce::StringArray choices;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int state = 0;

public:
    /** Whether the switch belongs to the current character; set by the owner,
        who repaints the switch when it changes. */
    bool active = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniSwitch)
};
