#include "editor/FontSupport.h"

juce::Font makeFontAtPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    // The embedded faces have their ascender at the em size, so the point
    // height of this font is exactly the pixel em size we ask for.
    return juce::Font (typeface).withPointHeight (pointHeight);
}

float measureLineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
