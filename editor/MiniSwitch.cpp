/*
 * A two-position switch whose shown position comes only from its ParameterAttachment callback,
 * which maps values above 0.5 to the right position and repaints. mouseDown picks a target from
 * where the press lands and sends it as a complete gesture, and paint draws both labels, the track
 * outline and the thumb from state and active. The attachment is created only when the parameter
 * exists, so every use of it checks for null.
 */
#include "editor/MiniSwitch.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"

namespace
{
    // The track is 24 pixels of press band, centred in the switch.
    constexpr float trackHalfBand = 12.0f;
    constexpr float labelGap = 6.0f;
    // The right label starts 32 pixels past the track's left edge, which is 6.5 pixels beyond the
    // 25-pixel outline drawn in paint, close to labelGap on the left side.
    constexpr float rightLabelOffset = 32.0f;
    constexpr juce::uint8 trackAlpha = 0x4c;
    constexpr float thumbDiameter = 8.0f;
    // Thumb centres measured from the track's left edge; 7 and 19 both sit 6.5 pixels inside the
    // outline's ends at 0.5 and 25.5, so the two positions mirror each other.
    constexpr float thumbOffsetLeft = 7.0f;
    constexpr float thumbOffsetRight = 19.0f;
}

MiniSwitch::MiniSwitch (juce::AudioProcessorValueTreeState& treeState, const juce::String& parameterId,
                        juce::StringArray labels)
    : choices (std::move (labels))
{
    auto* parameter = treeState.getParameter (parameterId);

    // A wrong ID is a programming error; without a parameter the switch stays unbound.
    jassert (parameter != nullptr);

    if (parameter == nullptr)
        return;

    // The callback is where state changes, so a value set by host automation or a preset moves the
    // switch just as a press does.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value)
    {
        state = value > 0.5f ? 1 : 0;
        repaint();
    });

    // Pulls the parameter's current value through the callback, so state matches it before the
    // first paint.
    attachment->sendInitialUpdate();
}

MiniSwitch::~MiniSwitch() = default;

//==============================================================================
void MiniSwitch::mouseDown (const juce::MouseEvent& event)
{
    const auto x = event.position.x;
    const auto mid = (float) getWidth() * 0.5f;

    // A press within 12 pixels of the centre toggles. With a width of 100 the centre is 50: x 30
    // selects 0, x 70 selects 1, and x 45 flips the current state.
    int target = 1 - state;

    if (x < mid - trackHalfBand)
        target = 0;
    else if (x > mid + trackHalfBand)
        target = 1;

    // The switch moves only when the parameter reports the change back, so it
    // never shows a position the parameter does not hold.
    if (target != state && attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) target);
}

void MiniSwitch::paint (juce::Graphics& g)
{
    const auto cy = (float) getHeight() * 0.5f;
    const auto trackX = (float) getWidth() * 0.5f - trackHalfBand;
    const auto baseline = cy + 3.0f;
    const auto selectedFont = makeFont (9.69f, 3, 0.027999999f);

    const juce::Colour accent (EditorColours::accentColour);
    const juce::Colour cream (EditorColours::cream);
    // Only the selected label is bright, in the accent when active and cream otherwise; the other
    // label is dimmed.
    const auto labelColour = [&] (int index)
    {
        if (index == state)
            return active ? accent : cream;

        return juce::Colour (EditorColours::dimText);
    };

    g.setColour (labelColour (0));
    // The left label always uses the selected font; only the right label changes to the smaller
    // font when it is not selected.
    drawTrackedText (g, choices[0], selectedFont, trackX - labelGap, baseline, juce::Justification::right);

    g.setColour (labelColour (1));
    drawTrackedText (g, choices[1], state == 1 ? selectedFont : makeFont (8.5f, 2, 0.0f),
                     trackX + rightLabelOffset, baseline, juce::Justification::left);

    g.setColour (cream.withAlpha (trackAlpha));
    // The 25 by 13 outline is offset by half a pixel so the 1-pixel stroke covers whole pixels,
    // and its 6.5 corner radius, half its height, makes round ends.
    g.drawRoundedRectangle (trackX + 0.5f, cy - 6.5f, 25.0f, 13.0f, 6.5f, 1.0f);

    const auto thumbX = trackX + (state == 1 ? thumbOffsetRight : thumbOffsetLeft);
    g.setColour (active ? accent : cream);
    g.fillEllipse (thumbX - thumbDiameter * 0.5f, cy - thumbDiameter * 0.5f, thumbDiameter, thumbDiameter);
}
