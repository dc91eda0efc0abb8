/*
 * Paints the option labels on an arc above a knob face and turns presses and vertical drags into
 * picks. Every pick goes through select, which opens a gesture on its first pick and reports the
 * index through onSelect, while endGesture closes it at the release, at the next press or on
 * destruction. The owner shows a pick by writing selectedIndex, and a drag compares against
 * lastPick rather than that field.
 */
#include "editor/SelectorSwitch.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"
#include "editor/PaintingRoutines.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr float centreHeightFraction = 0.62f;
    constexpr float faceScale = 1.42f;
    constexpr float labelArcGap = 16.0f;
    constexpr float labelWidth = 52.0f;
    constexpr float labelHeight = 14.0f;
    constexpr float labelHitMargin = 4.0f;

    // Labels further than this from the top are set beside their anchor.
    constexpr float sideLabelAngle = 0.5f;
    constexpr float pixelsPerStep = 30.0f;

    // Four options sit in two pairs either side of the top.
    constexpr float fourOptionDegrees[] = { -80.0f, -32.0f, 32.0f, 80.0f };

    // The face sweeps 270 degrees through the top.
    constexpr float faceStart = -2.3561945f;
    constexpr float faceEnd = 2.3561945f;
    constexpr float faceSweep = 4.712389f;
    constexpr juce::uint32 knobTrackColour = 0x1affffff;
    constexpr juce::uint32 knobBodyColour = 0x0effffff;
}

SelectorSwitch::SelectorSwitch() = default;

SelectorSwitch::~SelectorSwitch()
{
    // A window closed with the button held must not leave the host's touch open.
    endGesture();
}

//==============================================================================
juce::Point<float> SelectorSwitch::getCentre() const
{
    return { (float) getWidth() * 0.5f, (float) getHeight() * centreHeightFraction };
}

float SelectorSwitch::getOptionAngle (int index) const
{
    // At least two, so n - 1 is never zero; with one option or none, index 0 still lands at -80
    // degrees.
    const auto n = juce::jmax (options.size(), 2);

    // Other counts spread evenly from -80 to +80 degrees: with three options, 0 gives -80, 1 gives
    // 0 and 2 gives 80. Four options read the table, with the index clamped to 0..3.
    const auto degrees = n == 4 ? fourOptionDegrees[juce::jlimit (0, 3, index)]
                                : (float) index * 160.0f / (float) (n - 1) - 80.0f;

    return juce::degreesToRadians (degrees);
}

juce::Rectangle<float> SelectorSwitch::getLabelBounds (int index) const
{
    const auto angle = getOptionAngle (index);
    // With the default knobRadius of 26, the labels sit 26 * 1.42 + 16 = 52.92 pixels from the
    // centre.
    const auto radius = knobRadius * faceScale + labelArcGap;
    const auto centre = getCentre();

    const auto anchorX = centre.x + std::sin (angle) * radius;
    const auto anchorY = centre.y - std::cos (angle) * radius;

    auto left = anchorX - labelWidth * 0.5f;

    // A label more than 0.5 radians from the top ends at its anchor on the left and starts there
    // on the right. The inner pair of four options, at 32 degrees (about 0.56 radians), is set
    // beside its anchor too.
    if (angle < -sideLabelAngle)
        left = anchorX - labelWidth;
    else if (angle > sideLabelAngle)
        left = anchorX;

    return { left, anchorY - labelHeight * 0.5f, labelWidth, labelHeight };
}

//==============================================================================
void SelectorSwitch::mouseDown (const juce::MouseEvent& event)
{
    // Closes any gesture still open from a release that never arrived, before this press starts
    // its own.
    endGesture();

    dragStartIndex = selectedIndex;
    lastPick = selectedIndex;

    const auto numOptions = options.size();

    if (numOptions == 0)
        return;

    for (int i = 0; i < numOptions; ++i)
    {
        // Labels are tested before the knob, each widened by 4 pixels, so a press near both picks
        // the label.
        if (getLabelBounds (i).expanded (labelHitMargin).contains (event.position))
        {
            dragStartIndex = i;
            select (i);
            return;
        }
    }

    const auto offset = event.position - getCentre();

    // A press that hits neither a label nor the knob picks nothing and opens no gesture.
    if (std::hypot (offset.x, offset.y) < knobRadius)
    {
        // The double modulo keeps the result in range for a negative selectedIndex; with three
        // options, 2 wraps to 0.
        dragStartIndex = ((selectedIndex + 1) % numOptions + numOptions) % numOptions;
        select (dragStartIndex);
    }
}

void SelectorSwitch::mouseDrag (const juce::MouseEvent& event)
{
    const auto numOptions = options.size();

    if (numOptions == 0)
        return;

    const auto travel = juce::roundToInt (event.position.y - event.mouseDownPosition.y);
    // Upward travel counts as forward steps, rounded half away from zero: 44 pixels up gives 1.47,
    // so one step, and 45 pixels gives two.
    const auto steps = (int) std::round (-(float) travel / pixelsPerStep);
    const auto index = juce::jlimit (0, numOptions - 1, dragStartIndex + steps);

    // Compared with this gesture's own last pick, not with what the owner
    // shows yet: each new option is picked once, however many events come.
    if (index != lastPick)
        select (index);
}

void SelectorSwitch::mouseUp (const juce::MouseEvent&)
{
    endGesture();
}

void SelectorSwitch::paint (juce::Graphics& g)
{
    const auto centre = getCentre();
    const auto font = makeFont (10.26f, 3, 0.055999998f);

    for (int i = 0; i < options.size(); ++i)
    {
        const auto angle = getOptionAngle (i);
        const auto bounds = getLabelBounds (i);
        const auto baseline = bounds.getY() + labelHeight * 0.5f + 3.0f;

        g.setColour (juce::Colour (i == selectedIndex ? EditorColours::accentColour : EditorColours::dimText));

        const auto text = options[i].toUpperCase();

        if (angle < -sideLabelAngle)
            drawTrackedText (g, text, font, bounds.getRight(), baseline, juce::Justification::right);
        else if (angle > sideLabelAngle)
            drawTrackedText (g, text, font, bounds.getX(), baseline, juce::Justification::left);
        else
            drawTrackedText (g, text, font, bounds.getCentreX(), baseline, juce::Justification::horizontallyCentred);
    }

    // The face's diameter plus two pixels, 75.84 with the default radius.
    const auto side = knobRadius * faceScale * 2.0f + 2.0f;
    const auto angle = getOptionAngle (selectedIndex);

    // The selected angle becomes a fraction of the sweep: the top gives 0.5, and -80 degrees gives
    // about 0.204.
    drawKnobFace (g, { centre.x - side * 0.5f, centre.y - side * 0.5f, side, side },
                  (angle - faceStart) / faceSweep, faceStart, faceEnd,
                  juce::Colour (EditorColours::accentColour),
                  { juce::Colour (knobTrackColour), juce::Colour (knobBodyColour) }, 1.0f);
}

void SelectorSwitch::select (int index)
{
    // With no onSelect, no gesture opens either, so the host never gets a start without an end.
    if (onSelect == nullptr)
        return;

    if (! inGesture)
    {
        inGesture = true;

        if (onGestureStart != nullptr)
            onGestureStart();
    }

    lastPick = index;
    onSelect (index);
}

void SelectorSwitch::endGesture()
{
    // std::exchange clears the flag and returns the old value, so onGestureEnd fires once per
    // gesture even when mouseUp and the destructor both call this.
    if (! std::exchange (inGesture, false))
        return;

    if (onGestureEnd != nullptr)
        onGestureEnd();
}
