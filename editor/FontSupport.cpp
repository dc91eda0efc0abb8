#include "editor/FontSupport.h"

juce::Font makeFontAtPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    // The framework's height-to-points factor is the em as a fraction of the
    // font height; the embedded typefaces take it from their files (units per
    // em over ascender minus descender), so on every platform the point
    // height of this font is exactly the pixel em size we ask for.
    return juce::Font (typeface).withPointHeight (pointHeight);
}
