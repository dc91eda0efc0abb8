#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A rotary selector: a knob face pointing at one of several option labels
    set on an arc above it. A press on a label picks it, a press on the knob
    picks the next option, and a vertical drag steps through the options,
    one per 30 pixels, counted from the option the press picked. The owner
    shows the pick by writing selectedIndex.

    Every pick of one press, from the press to the release, belongs to one
    gesture: onGestureStart comes before its first pick and onGestureEnd at
    the release, so a host records a click or a drag as one touch. */
class SelectorSwitch : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    SelectorSwitch();
    ~SelectorSwitch() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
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
    std::function<void()> onGestureStart;
    std::function<void()> onGestureEnd;
    float knobRadius = 26.0f;

private:
    void select (int index);
    void endGesture();

    // The option the press picked (or, when it picked none, the one shown at
    // the press): the drag counts its steps from here, so movement of less
    // than a step keeps the pick.
    int dragStartIndex = 0;
    int lastPick = 0;
    bool inGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSwitch)
};
