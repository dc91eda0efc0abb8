/*
 * Draws the editor's buttons and rotary knobs from the shared painting routines with the palette
 * colours. The whole button rectangle becomes a plate coloured by the accent and the toggle state,
 * and its caption is centred in the area right of the indicator dot. A knob takes its accent from
 * the slider's "accent" property when present, and otherwise the palette's default.
 */
#include "editor/CorvaneLookAndFeel.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"
#include "editor/PaintingRoutines.h"

namespace
{
    // Translucent white in ARGB, passed to drawKnobFace as the track and body colours.
    constexpr juce::uint32 knobTrackColour = 0x1affffff;
    constexpr juce::uint32 knobBodyColour = 0x0effffff;

    // Button captions sit in the area right of the indicator dot.
    constexpr float buttonCaptionMargin = 14.0f;
    // Added to half the height to give the caption baseline: a 24-pixel button puts it at 12 +
    // 3.06 = 15.06.
    constexpr float buttonCaptionBaselineOffset = 3.0600002f;
}

// The text-box outline colour has zero alpha, so it draws nothing.
CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    setColour (juce::Label::textColourId, juce::Colour (EditorColours::cream));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

CorvaneLookAndFeel::~CorvaneLookAndFeel() = default;

//==============================================================================
void CorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The backgroundColour argument is ignored; the plate always uses the palette accent.
    drawButtonPlate (g, { 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight() },
                     button.getToggleState(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown,
                     juce::Colour (EditorColours::accentColour), -1.0f);
}

void CorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colour (button.getToggleState() ? EditorColours::lightText : EditorColours::dimText));

    const auto width = (float) button.getWidth();
    // x is the centre of the width left after the margin: for a width of 100, (100 − 14) × 0.5 +
    // 14 = 57.
    drawTrackedText (g, button.getButtonText().toUpperCase(), makeFont (9.69f, 3, 0.07f),
                     (width - buttonCaptionMargin) * 0.5f + buttonCaptionMargin,
                     (float) button.getHeight() * 0.5f + buttonCaptionBaselineOffset,
                     juce::Justification::horizontallyCentred);
}

juce::Font CorvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    // Hands back each label's own font rather than a font from this look-and-feel.
    return label.getFont();
}

void CorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Identifier accentProperty ("accent");
    const auto& properties = slider.getProperties();
    // The property holds a var; casting it to int and then to uint32 keeps all 32 ARGB bits, so a
    // value stored as a negative int still gives an opaque colour.
    const auto accent = properties.contains (accentProperty)
                            ? juce::Colour ((juce::uint32) (int) properties[accentProperty])
                            : juce::Colour (EditorColours::accentColour);

    drawKnobFace (g, { (float) x, (float) y, (float) width, (float) height }, sliderPosProportional,
                  rotaryStartAngle, rotaryEndAngle, accent,
                  { juce::Colour (knobTrackColour), juce::Colour (knobBodyColour) }, 1.0f);
}
