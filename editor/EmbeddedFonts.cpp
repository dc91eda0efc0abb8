#include "editor/EmbeddedFonts.h"
#include "editor/FontSupport.h"
#include "editor/PortableTypeface.h"
#include "textmetrics/TextMetrics.h"

#include <BinaryData.h>

namespace
{
    constexpr float titleTracking = 0.42f;
    constexpr float titleGapFactor = 0.41f;

    enum Face
    {
        extraLightFace = 0,
        lightFace = 1,
        regularFace = 2
    };

    /** The spacing tracking adds after every character of the font. */
    float letterSpacingOf (const juce::Font& font)
    {
        return font.getExtraKerningFactor() * font.getHeight();
    }

    /** The one-line layout of the text at the origin, and its visible extent:
        the glyphs' bounding box less the trailing letter spacing. */
    float layOutLine (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font)
    {
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        const auto width = glyphs.getBoundingBox (0, -1, true).getWidth() - letterSpacingOf (font);
        return juce::jmax (0.0f, width);
    }
}

juce::Typeface::Ptr getEmbeddedTypeface (int face)
{
    // Function-local statics: created once, in this order, on the first call
    // from any thread, and released in reverse order when the module unloads.
    // A slot whose creation throws stays empty and is tried again next time.
    // Each typeface reports its file's own metrics and names, so that text
    // is laid out alike whichever font engine the platform has.
    static const juce::Typeface::Ptr extraLight = PortableTypeface::createFromFontData (
        BinaryData::ReadexProExtraLight_ttf, (size_t) BinaryData::ReadexProExtraLight_ttfSize);
    static const juce::Typeface::Ptr light = PortableTypeface::createFromFontData (
        BinaryData::ReadexProLight_ttf, (size_t) BinaryData::ReadexProLight_ttfSize);
    static const juce::Typeface::Ptr regular = PortableTypeface::createFromFontData (
        BinaryData::ReadexProRegular_ttf, (size_t) BinaryData::ReadexProRegular_ttfSize);
    static const juce::Typeface::Ptr medium = PortableTypeface::createFromFontData (
        BinaryData::ReadexProMedium_ttf, (size_t) BinaryData::ReadexProMedium_ttfSize);

    switch (face)
    {
        case extraLightFace: return extraLight;
        case lightFace:      return light;
        case regularFace:    return regular;
        default:             return medium;
    }
}

juce::Font makeFont (float height, int face, float tracking)
{
    auto font = makeFontAtPointHeight (getEmbeddedTypeface (face), height);

    // The framework's kerning factor is a fraction of the font height (ascent
    // plus descent), which is larger than the em size for these faces;
    // convert so that each character gains exactly height x tracking pixels.
    if (tracking != 0.0f)
        font.setExtraKerningFactor (height * tracking / font.getHeight());

    return font;
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, int justification)
{
    juce::GlyphArrangement glyphs;
    const auto width = layOutLine (glyphs, text, font);

    auto start = x;

    if ((justification & juce::Justification::horizontallyCentred) != 0)
        start = x - width * 0.5f;
    else if ((justification & juce::Justification::right) != 0)
        start = x - width;

    glyphs.moveRangeOfGlyphs (0, -1, start, baseline);
    glyphs.draw (g);
}

float drawTitleRuns (juce::Graphics& g, float x, float baseline,
                     const std::vector<TitleRun>& runs, float height)
{
    const auto font = makeFont (height, extraLightFace, titleTracking);
    const auto gap = titleGapFactor * height;
    const auto spacing = letterSpacingOf (font);

    for (size_t i = 0; i < runs.size(); ++i)
    {
        g.setColour (runs[i].colour);
        drawTrackedText (g, runs[i].text, font, x, baseline, juce::Justification::left);

        x = x + juce::jmax (0.0f, measureLineWidth (font, runs[i].text) - spacing) + spacing;

        if (i + 1 < runs.size())
            x = x + gap;
    }

    return x;
}
