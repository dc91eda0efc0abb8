#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: rotary sliders as the product's knob face,
    text buttons as a rounded plate with an indicator dot and an upper-case
    caption. Everything else is LookAndFeel_V4's.

    A slider may carry its own accent colour in the component property
    "accent": an integer whose 32 bits are an ARGB value. */
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CorvaneLookAndFeel();
    ~CorvaneLookAndFeel() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLookAndFeel)
};
