#pragma once

#include <juce_graphics/juce_graphics.h>

// The JUCE version we build against has no font-options builder; this gives
// the font it would make for a typeface and a point height.

/** A font of the typeface with the given point height (em size) in pixels,
    its own name and style, horizontal scale 1 and no extra kerning. */
juce::Font makeFontAtPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight);
