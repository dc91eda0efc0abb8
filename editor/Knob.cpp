/*
 * A rotary knob bound to one parameter of the value tree state. An attachment keeps the slider and
 * the parameter in step, an upper-case caption is drawn above the slider's face, and the
 * parameter's value text is drawn below it. The slider sits in a square centred in the band left
 * between the caption and value bands. Each change of the slider's value refreshes the text and
 * repaints.
 */
#include "editor/Knob.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"

#include <cmath>

namespace
{
    // Radius units; the face's radius is this times faceScale, about 76.7 pixels for a big knob
    // and 22.7 for a small one.
    constexpr float bigSizeUnit = 54.0f;
    constexpr float smallSizeUnit = 16.0f;
    constexpr int bigCaptionBand = 20, smallCaptionBand = 17;
    constexpr int bigValueBand = 18, smallValueBand = 16;
    constexpr float bigTextSize = 12.0f, smallTextSize = 8.2f;

    // The face's radius unit relates to the slider's side as in the knob face.
    constexpr float faceScale = 1.42f;
    constexpr float captionGap = 8.0f;
    constexpr float valueGap = 15.0f;

    // 288 degrees of travel, from low on the left through the top to low on the right.
    constexpr float rotaryStart = 3.7699115f;
    constexpr float rotaryEnd = 8.796459f;
    // Dragging 220 pixels, horizontally or vertically, covers the whole range.
    constexpr int pixelsForFullRange = 220;
    constexpr int maximumValueTextLength = 32;
    // 0xe0 is 224 of 255, so the value text is drawn at about 88% opacity.
    constexpr juce::uint8 valueTextAlpha = 0xe0;
}

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& label, bool isBig)
    : parameter (state.getParameter (parameterId)),
      big (isBig)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // true stops rotation at the ends, so the knob does not wrap from maximum to minimum.
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    slider.setMouseDragSensitivity (pixelsForFullRange);
    slider.setVelocityBasedMode (false);

    // A wrong ID is a programming error; without a parameter the knob stays unbound.
    jassert (parameter != nullptr);

    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        // The default is normalised, so it is clamped, mapped into the real range and snapped to a
        // legal value; a double-click or an alt-click then returns the knob to it.
        const auto defaultValue = range.snapToLegalValue (
            range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));
        slider.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    }

    // The value is drawn under the knob by paint, so the slider's own popup stays off.
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);
    addAndMakeVisible (slider);

    sizeUnit = big ? bigSizeUnit : smallSizeUnit;
    labelText = label.toUpperCase();

    // The attachment brings the slider to the parameter's current value; the explicit
    // updateValueText call below then fills the text for it.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
    slider.onValueChange = [this] { updateValueText(); };
    updateValueText();
}

Knob::~Knob() = default;

//==============================================================================
void Knob::paint (juce::Graphics& g)
{
    const auto textSize = big ? bigTextSize : smallTextSize;
    const auto area = slider.getBounds().toFloat();
    const auto cx = area.getX() + area.getWidth() * 0.5f;
    const auto cy = area.getY() + area.getHeight() * 0.5f;

    g.setColour (juce::Colour (EditorColours::cream));
    // The caption's baseline sits captionGap above the face's top edge: 84.7 pixels above centre
    // for a big knob.
    drawTrackedText (g, labelText, makeFont (textSize * 1.14f, 3, 0.055999998f),
                     cx, cy - sizeUnit * faceScale - captionGap, juce::Justification::horizontallyCentred);

    g.setColour (juce::Colour (EditorColours::cream).withAlpha (valueTextAlpha));
    drawTrackedText (g, valueText, makeFont (textSize * 1.12f, 2, 0.0f),
                     cx, cy + sizeUnit * faceScale + valueGap, juce::Justification::horizontallyCentred);
}

void Knob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Both bands are capped so that a short knob gets a middle band of zero, never negative. A big
    // knob 300 tall gives top 20, rest 280, bottom 18, mid 262.
    const auto top = juce::jmin (h, big ? bigCaptionBand : smallCaptionBand);
    const auto rest = h - top;
    const auto bottom = juce::jmin (rest, big ? bigValueBand : smallValueBand);
    const auto mid = rest - bottom;

    // A big knob gives 2 x ceil(76.68) + 2 = 156, so on a 210-wide knob the slider sits at x 27, y
    // 73; a small knob gives 48.
    const auto side = 2.0f * std::ceil (sizeUnit * faceScale) + 2.0f;

    // roundToInt goes to the even neighbour on ties (25.5 gives 26, 24.5 gives 24).
    slider.setBounds (juce::roundToInt ((float) w * 0.5f - side * 0.5f),
                      juce::roundToInt ((float) mid * 0.5f + (float) top - side * 0.5f),
                      juce::roundToInt (side),
                      juce::roundToInt (side));
}

void Knob::updateValueText()
{
    // Without a parameter the value text keeps what it had, but the knob still repaints.
    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto value = (float) slider.getValue();
        // getText takes a normalised value, so the slider's value is snapped and converted first.
        valueText = parameter->getText (range.convertTo0to1 (range.snapToLegalValue (value)), maximumValueTextLength);
    }

    repaint();
}
