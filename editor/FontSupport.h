#pragma once

#include <juce_graphics/juce_graphics.h>

// Small font helpers for the JUCE version we build against, which has no
// font-options builder and no single-line width query on GlyphArrangement.

/** A font of the typeface with the given point height (em size) in pixels,
    its own name and style, horizontal scale 1 and no extra kerning. */
juce::Font makeFontAtPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight);

/** The width of the text laid out as one line in the font: the bounding box
    of all its glyphs, blanks included, so a tracked font's trailing spacing
    after the last character counts. */
float measureLineWidth (const juce::Font& font, const juce::String& text);
