#pragma once

#include <juce_graphics/juce_graphics.h>

// Text measurement shared by the editor and the version label. The JUCE
// version we build against has no single-line width query on
// GlyphArrangement; this gives its result.

/** The width of the text laid out as one line in the font: the bounding box
    of all its glyphs, blanks included, so a tracked font's trailing spacing
    after the last character counts. */
float measureLineWidth (const juce::Font& font, const juce::String& text);
