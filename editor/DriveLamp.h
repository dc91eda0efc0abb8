#pragma once

#include <juce_graphics/juce_graphics.h>

/** Paints the drive lamp centred in b: a ring, a halo that grows with the
    level and a core that brightens with it. sizzle (0 to 1) tints the lamp
    toward the Sizzle red. */
void drawDriveLamp (juce::Graphics& g, juce::Rectangle<float> b, float level, float sizzle);
