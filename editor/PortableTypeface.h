#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** A typeface with the same vertical metrics, name and style on every
    platform, read from the font file itself.

    The framework makes a typeface from font data with the platform's font
    engine, and the engines disagree: FreeType reports the horizontal
    header's ascender and descender and the typographic family and style,
    while GDI reports its own text metrics (taller, with a different ascent)
    and the full name with no style. Everything laid out from a font's
    height and ascent (baselines, line spacing, vertical centring) would then
    move between platforms. This typeface reports the file's own header
    metrics and names, and leaves the glyphs to the platform's typeface,
    rescaled from its units into these so that every glyph keeps exactly the
    size and baseline it has at the same point height in the platform's
    typeface.
*/
class PortableTypeface : public juce::Typeface
{
public:
    /** What this typeface takes from a TrueType or OpenType font file. */
    struct FontFileFacts
    {
        juce::String family, style;  // typographic names where present, else the legacy ones
        int unitsPerEm = 0;          // head
        int ascender = 0;            // hhea, font units above the baseline
        int descender = 0;           // hhea, font units below the baseline (negative)
    };

    /** The facts of the font file, or nothing when the data lacks a readable
        head or hhea table or its metrics make no sense. The names are empty
        when the file has no usable name table. */
    static std::optional<FontFileFacts> readFontFileFacts (const void* fontFileData, size_t fontFileDataSize);

    /** The platform's typeface for the font data, wrapped in a portable one
        when the file's metrics can be read. Otherwise the platform's typeface
        as it is (which may be null). */
    static juce::Typeface::Ptr createFromFontData (const void* fontFileData, size_t fontFileDataSize);

    /** Wraps the platform's typeface of a font file (not null) with the
        file's facts (unitsPerEm > 0 and ascender > descender). Empty names
        fall back to the platform typeface's own. */
    PortableTypeface (juce::Typeface::Ptr platformTypeface, const FontFileFacts& facts);

    /** The typeface the platform made, which draws the glyphs. */
    const juce::Typeface::Ptr& getPlatformTypeface() const noexcept { return platform; }

    /** How many of the platform typeface's units make one of this one's. */
    float getPlatformToPortableScale() const noexcept { return platformToPortable; }

    //==============================================================================
    bool isSuitableForFont (const juce::Font&) const override;
    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    const juce::Typeface::Ptr platform;
    const float ascent;
    const float heightToPoints;
    const float platformToPortable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortableTypeface)
};
