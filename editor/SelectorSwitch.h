#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A rotary selector: a knob face pointing at one of several option labels
    set on an arc above it. A press on a label picks it, a press on the knob
    picks the next option, and a vertical drag steps through the options,
    one per 30 pixels. The owner shows the pick by writing selectedIndex. */
class SelectorSwitch : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    SelectorSwitch();
    ~SelectorSwitch() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The centre of the knob and of the label arc. */
    juce::Point<float> getCentre() const;

    /** The option's angle in radians, clockwise from 12 o'clock. */
    float getOptionAngle (int index) const;

    /** The option's label rectangle, used for painting and for presses. */
    juce::Rectangle<float> getLabelBounds (int index) const;

    //==============================================================================
    juce::StringArray options;
    int selectedIndex = 0;
    std::function<void (int)> onSelect;
    float knobRadius = 26.0f;

private:
    void select (int index);

    int dragStartIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSwitch)
};
