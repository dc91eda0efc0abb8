/*
 * Paints the drive lamp from two values the caller keeps between frames: a level that sets the
 * halo's opacity and the core's brightness, and a sizzle amount that shifts the lamp's colour from
 * amber toward red.
 */
#include "editor/DriveLamp.h"

#include "editor/EditorPalette.h"

namespace
{
    const juce::Colour accentColour { EditorColours::accentColour };
    const juce::Colour sizzleRed { EditorColours::sizzleRed };

    // Even at full tint the lamp keeps some of its warm amber.
    constexpr float maximumTint = 0.6f;
}

void drawDriveLamp (juce::Graphics& g, juce::Rectangle<float> b, float level, float sizzle)
{
    // Sizzle is clamped to 0 to 1 and scaled, so a sizzle of 1 moves the colour 60% of the way to
    // red.
    const auto lampColour = accentColour.interpolatedWith (sizzleRed, maximumTint * juce::jlimit (0.0f, 1.0f, sizzle));
    const auto l = juce::jlimit (0.0f, 1.0f, level);
    const auto cx = b.getX() + b.getWidth() * 0.5f;
    const auto cy = b.getY() + b.getHeight() * 0.5f;

    g.setColour (lampColour.withAlpha (static_cast<juce::uint8> (89)));
    g.drawEllipse ({ cx - 9.0f, cy - 9.0f, 18.0f, 18.0f }, 1.0f);

    // At level 0 the halo is skipped, but the ring and a core at 35% alpha still show.
    if (l > 0.0f)
    {
        g.setColour (lampColour.withAlpha (0.18f * l));
        g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    }

    g.setColour (lampColour.withMultipliedAlpha (0.35f + 0.65f * l));
    g.fillEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f);
}
