/*
 * Checks PortableTypeface in two parts: readFontFileFacts, which reads family, style and header
 * metrics from raw sfnt font data, and the wrapper typeface, which reports those metrics while
 * drawing the platform typeface's glyphs. Damage cases copy an embedded file into a vector and
 * edit it in place with big-endian helpers that walk the table directory and the name table's
 * records. Glyph cases compare each wrapper with its own platform typeface at two point heights
 * through metrics, glyph positions, outline bounds and painted pixels, including one wrapper with
 * made-up metrics that forces rescaling.
 */
#include "editor/EmbeddedFonts.h"
#include "editor/FontSupport.h"
#include "editor/PortableTypeface.h"
#include "PaintProbe.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // face is the index passed to getEmbeddedTypeface, data and size are the raw file, and style
    // is the style name the file should yield.
    struct EmbeddedWeight
    {
        int face;
        const char* data;
        int size;
        const char* style;
    };

    const EmbeddedWeight embeddedWeights[] = {
        { 0, BinaryData::ReadexProExtraLight_ttf, BinaryData::ReadexProExtraLight_ttfSize, "ExtraLight" },
        { 1, BinaryData::ReadexProLight_ttf, BinaryData::ReadexProLight_ttfSize, "Light" },
        { 2, BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize, "Regular" },
        { 3, BinaryData::ReadexProMedium_ttf, BinaryData::ReadexProMedium_ttfSize, "Medium" },
    };

    // A writable copy, so a test can damage the bytes without touching the embedded data.
    std::vector<uint8_t> copyOf (const EmbeddedWeight& weight)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (weight.data);
        return { bytes, bytes + weight.size };
    }

    // Font files store integers big-endian. There is no bounds check, so the offset plus one must
    // lie inside the file.
    size_t u16At (const std::vector<uint8_t>& file, size_t offset)
    {
        return ((size_t) file[offset] << 8) | file[offset + 1];
    }

    size_t u32At (const std::vector<uint8_t>& file, size_t offset)
    {
        return (u16At (file, offset) << 16) | u16At (file, offset + 2);
    }

    // Only the low 16 bits of value are written, high byte first: 0xff06 becomes the bytes ff and
    // 06.
    void putU16 (std::vector<uint8_t>& file, size_t offset, int value)
    {
        file[offset] = (uint8_t) ((value >> 8) & 0xff);
        file[offset + 1] = (uint8_t) (value & 0xff);
    }

    /** Where the table of the tag starts in the file (0 when there is none),
        and the position of its record in the table directory. */
    std::pair<size_t, size_t> locateTable (const std::vector<uint8_t>& file, const char* tag)
    {
        // In the sfnt offset table, the table count is at byte 4 and the 16-byte directory records
        // start at byte 12: tag, checksum, offset, length.
        for (size_t i = 0; i < u16At (file, 4); ++i)
        {
            const auto record = 12 + 16 * i;

            if (std::memcmp (file.data() + record, tag, 4) == 0)
                return { u32At (file, record + 8), record };
        }

        // Callers here assume the table exists. A 0 offset would send the later reads into the
        // file's header.
        return { 0, 0 };
    }

    /** Renumbers every name record of one name id to another. */
    void renumberNames (std::vector<uint8_t>& file, int from, int to)
    {
        // The name table holds a format, a record count at offset 2 and a string offset at offset
        // 4, then 12-byte records whose name id is at offset 6.
        const auto name = locateTable (file, "name").first;

        for (size_t i = 0; i < u16At (file, name + 2); ++i)
        {
            const auto record = name + 6 + 12 * i;

            if ((int) u16At (file, record + 6) == from)
                putU16 (file, record + 6, to);
        }
    }

    // The size comes from the vector, so truncated copies are read only as far as they reach.
    std::optional<PortableTypeface::FontFileFacts> factsOf (const std::vector<uint8_t>& file)
    {
        return PortableTypeface::readFontFileFacts (file.data(), file.size());
    }
}

//==============================================================================
TEST (PortableTypeface, ReadsTheFamilyStyleAndHeaderMetricsOfTheEmbeddedFiles)
{
    for (const auto& weight : embeddedWeights)
    {
        SCOPED_TRACE (weight.style);
        const auto facts = PortableTypeface::readFontFileFacts (weight.data, (size_t) weight.size);
        ASSERT_TRUE (facts.has_value());
        // All weights share one family, with the weight carried in the style.
        EXPECT_EQ (facts->family, "Readex Pro");
        EXPECT_EQ (facts->style, weight.style);
        EXPECT_EQ (facts->unitsPerEm, 1000);
        EXPECT_EQ (facts->ascender, 1000);
        EXPECT_EQ (facts->descender, -250);
    }
}

TEST (PortableTypeface, FallsBackToTheLegacyNamesWithoutTypographicOnes)
{
    // The Light file is used because its legacy names, unlike its typographic ones, fold the
    // weight into the family.
    auto file = copyOf (embeddedWeights[1]);
    // Moving name ids 16 and 17 (typographic family and subfamily) to unused ids hides them
    // without changing any size or offset, so the reader must fall back to ids 1 and 2.
    renumberNames (file, 16, 256);
    renumberNames (file, 17, 257);

    const auto facts = factsOf (file);
    ASSERT_TRUE (facts.has_value());
    EXPECT_EQ (facts->family, "Readex Pro Light");
    EXPECT_EQ (facts->style, "Regular");
}

TEST (PortableTypeface, RefusesDataWhoseHeaderMetricsCannotBeRead)
{
    const auto original = copyOf (embeddedWeights[2]);
    // first is each table's offset in the file, which locates its fields; second is its directory
    // record, which lets a case break the tag or the offset.
    const auto head = locateTable (original, "head");
    const auto hhea = locateTable (original, "hhea");

    struct Case { const char* what; std::function<void (std::vector<uint8_t>&)> damage; };
    // "directory cut short" keeps only three records, and "no hhea table" changes the first byte
    // of that table's tag. The head case overwrites the high half of the table's 32-bit offset,
    // moving it past 0xffff0000. The units-per-em field lies at byte 18 of head and the ascender
    // at byte 4 of hhea. 0xff06 read as a signed 16-bit value is −250, equal to the descender.
    const Case cases[] = {
        { "empty", [] (std::vector<uint8_t>& f) { f.clear(); } },
        { "shorter than the offset table", [] (std::vector<uint8_t>& f) { f.resize (11); } },
        { "directory only", [] (std::vector<uint8_t>& f) { f.resize (12 + 16 * u16At (f, 4)); } },
        { "directory cut short", [] (std::vector<uint8_t>& f) { f.resize (12 + 16 * 3); } },
        { "no hhea table", [&] (std::vector<uint8_t>& f) { f[hhea.second] = 'x'; } },
        { "head table beyond the end", [&] (std::vector<uint8_t>& f) { putU16 (f, head.second + 8, 0xffff); } },
        { "units per em of 0", [&] (std::vector<uint8_t>& f) { putU16 (f, head.first + 18, 0); } },
        { "ascender at the descender", [&] (std::vector<uint8_t>& f) { putU16 (f, hhea.first + 4, 0xff06); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto file = original;
        c.damage (file);
        EXPECT_FALSE (factsOf (file).has_value());
    }

    // A null pointer is refused even with a nonzero size.
    EXPECT_FALSE (PortableTypeface::readFontFileFacts (nullptr, 1000).has_value());
}

TEST (PortableTypeface, NamesStayEmptyWhenTheNameTableIsUnusable)
{
    struct Case { const char* what; std::function<void (std::vector<uint8_t>&, size_t name, size_t record)> damage; };
    // The last case raises the record count to 65535 but shrinks the table's directory length to
    // 30 bytes: a 6-byte header plus two 12-byte records.
    const Case cases[] = {
        { "no name table", [] (std::vector<uint8_t>& f, size_t, size_t record) { f[record] = 'x'; } },
        { "strings beyond the table", [] (std::vector<uint8_t>& f, size_t name, size_t) { putU16 (f, name + 4, 0xfff0); } },
        { "more records than the table holds", [] (std::vector<uint8_t>& f, size_t name, size_t record)
          {
              putU16 (f, name + 2, 0xffff);
              putU16 (f, record + 12, 0);
              putU16 (f, record + 14, 6 + 12 * 2); // room for two records; nothing past them is read
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto file = copyOf (embeddedWeights[0]);
        const auto [name, record] = locateTable (file, "name");
        c.damage (file, name, record);

        const auto facts = factsOf (file);
        ASSERT_TRUE (facts.has_value());
        // A broken name table loses only the names: the header metrics are still read.
        EXPECT_EQ (facts->unitsPerEm, 1000);
        EXPECT_TRUE (facts->family.isEmpty());
        EXPECT_TRUE (facts->style.isEmpty());
    }
}

//==============================================================================
TEST (PortableTypeface, EmbeddedTypefacesReportTheFilesOwnMetricsOnEveryPlatform)
{
    for (const auto& weight : embeddedWeights)
    {
        SCOPED_TRACE (weight.style);
        const auto typeface = getEmbeddedTypeface (weight.face);
        // getEmbeddedTypeface must hand back the wrapper, or the metric checks below would test
        // the platform's own values.
        const auto* portable = dynamic_cast<const PortableTypeface*> (typeface.get());
        ASSERT_NE (portable, nullptr);
        ASSERT_NE (portable->getPlatformTypeface(), nullptr);

        // 1000 units above the baseline and 250 below, on 1000 units per em.
        EXPECT_FLOAT_EQ (typeface->getAscent(), 0.8f);
        // Both are normalised by ascender plus descender, 1250 units: 1000 / 1250 = 0.8 and 250 /
        // 1250 = 0.2.
        EXPECT_FLOAT_EQ (typeface->getDescent(), 0.2f);
        EXPECT_FLOAT_EQ (typeface->getHeightToPointsFactor(), 0.8f);
        EXPECT_EQ (typeface->getName(), "Readex Pro");
        EXPECT_EQ (typeface->getStyle(), weight.style);
    }
}

TEST (PortableTypeface, WrappingFallsBackToThePlatformTypefacesNames)
{
    const auto platform = juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProMedium_ttf,
                                                                   (size_t) BinaryData::ReadexProMedium_ttfSize);
    // The fields run family, style, units per em, ascender, descender. Empty names make the
    // wrapper take the platform typeface's names.
    const PortableTypeface::FontFileFacts unnamed { {}, {}, 1000, 1000, -250 };
    const juce::Typeface::Ptr wrapped = new PortableTypeface (platform, unnamed);

    EXPECT_EQ (wrapped->getName(), platform->getName());
    EXPECT_EQ (wrapped->getStyle(), platform->getStyle());
}

TEST (PortableTypeface, TextLayoutLinesFollowThePointHeight)
{
    // The character description is a wrapped TextLayout: its first baseline
    // sits at the ascent and each further one a font height lower.
    juce::AttributedString text;
    text.append ("SOFT WARM GLOW", makeFont (9.0f, 2, 0.01f), juce::Colours::white);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (text, 40.0f);

    ASSERT_GE (layout.getNumLines(), 2);
    // At 9 points the first baseline is at 9, the ascent of 1000 units on 1000 per em.
    EXPECT_NEAR (layout.getLine (0).lineOrigin.y, 9.0f, 1.0e-4f);
    // Line height is 9 × 1250 / 1000 = 11.25, so the second baseline is at 20.25.
    EXPECT_NEAR (layout.getLine (1).lineOrigin.y, 9.0f + 11.25f, 1.0e-4f);
    EXPECT_NEAR (layout.getLine (0).ascent, 9.0f, 1.0e-4f);
    // The descent is 11.25 × 0.2 = 2.25.
    EXPECT_NEAR (layout.getLine (0).descent, 2.25f, 1.0e-4f);
}

//==============================================================================
namespace
{
    struct GlyphCase
    {
        const char* what;
        juce::Typeface::Ptr typeface;
    };

    /** The embedded typefaces, and the Regular platform typeface wrapped with
        made-up metrics (taller, deeper) so that its glyphs must be rescaled
        whatever the platform reports. */
    std::vector<GlyphCase> glyphCases()
    {
        std::vector<GlyphCase> cases;

        for (const auto& weight : embeddedWeights)
            cases.push_back ({ weight.style, getEmbeddedTypeface (weight.face) });

        // Face 2 is the Regular weight. The cast relies on the embedded faces being
        // PortableTypeface, which the metrics test checks.
        const auto regular = dynamic_cast<PortableTypeface*> (getEmbeddedTypeface (2).get());
        // Named apart from the embedded faces: the renderer caches glyphs by
        // font name, style and height, not by typeface.
        const PortableTypeface::FontFileFacts taller { "Readex Pro Rescaled", "Regular", 1000, 900, -300 };
        cases.push_back ({ "rescaled", new PortableTypeface (regular->getPlatformTypeface(), taller) });
        return cases;
    }

    juce::Image paintLine (const juce::Font& font, const juce::String& text)
    {
        return paintprobe::paint (360, 60, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            juce::GlyphArrangement glyphs;
            // Glyphs start at x 10.25 on baseline 45, which leaves room above for tall glyphs in
            // the 60-pixel-high image.
            glyphs.addLineOfText (font, text, 10.25f, 45.0f);
            glyphs.draw (g);
        });
    }

    /** How much the alpha of two paintings differs in all, as a fraction of
        the first one's ink. */
    double alphaDifferenceRatio (const juce::Image& a, const juce::Image& b)
    {
        double difference = 0.0, ink = 0.0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                difference += std::abs (paintprobe::alphaAt (a, x, y) - paintprobe::alphaAt (b, x, y));
                ink += paintprobe::alphaAt (a, x, y);
            }

        // If the first painting has no ink, the ratio is 1, which fails the check against 1.0e-3.
        return ink > 0.0 ? difference / ink : 1.0;
    }

    juce::Rectangle<float> outlineBounds (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        // Laid out at the origin, the bounds are relative to the start of the baseline.
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds();
    }
}

TEST (PortableTypeface, GlyphsKeepTheSizeAndBaselineOfThePlatformTypeface)
{
    const juce::String text ("CORVANE Tessel 0.3");

    for (const auto& c : glyphCases())
    {
        const auto* portable = dynamic_cast<const PortableTypeface*> (c.typeface.get());
        ASSERT_NE (portable, nullptr);

        for (const float pointHeight : { 9.5f, 34.0f })
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (pointHeight));
            const auto font = makeFontAtPointHeight (c.typeface, pointHeight);
            const auto platformFont = makeFontAtPointHeight (portable->getPlatformTypeface(), pointHeight);
            // The tolerance scales with the size: 9.5 points allows 0.00095 pixels.
            const auto tolerance = 1.0e-4f * pointHeight;

            // The font's ascent fraction must be the wrapper's own, even for the rescaled case.
            EXPECT_NEAR (font.getAscent() / font.getHeight(), portable->getAscent(), 1.0e-6f);
            // Advance widths stay the platform's, within ten times the tolerance.
            EXPECT_NEAR (font.getStringWidthFloat (text), platformFont.getStringWidthFloat (text), tolerance * 10.0f);

            juce::Array<int> glyphs, platformGlyphs;
            juce::Array<float> offsets, platformOffsets;
            font.getGlyphPositions (text, glyphs, offsets);
            platformFont.getGlyphPositions (text, platformGlyphs, platformOffsets);
            EXPECT_EQ (glyphs, platformGlyphs);
            ASSERT_EQ (offsets.size(), platformOffsets.size());

            for (int i = 0; i < offsets.size(); ++i)
                EXPECT_NEAR (offsets[i], platformOffsets[i], tolerance * 10.0f) << i;

            const auto bounds = outlineBounds (font, text);
            const auto platformBounds = outlineBounds (platformFont, text);
            // Guards against outlines that collapse to nearly nothing, which would match each
            // other trivially.
            EXPECT_GT (bounds.getHeight(), 0.6f * pointHeight);
            EXPECT_NEAR (bounds.getX(), platformBounds.getX(), tolerance);
            EXPECT_NEAR (bounds.getY(), platformBounds.getY(), tolerance);
            EXPECT_NEAR (bounds.getRight(), platformBounds.getRight(), tolerance * 10.0f);
            EXPECT_NEAR (bounds.getBottom(), platformBounds.getBottom(), tolerance);

            // Drawn on the same baseline, the two cover the same pixels (the
            // renderer's glyph cache and any hinting included); curves may be
            // flattened into slightly different polygons, nothing more.
            const auto image = paintLine (font, text);
            const auto platformImage = paintLine (platformFont, text);
            EXPECT_FALSE (paintprobe::inkBounds (image).isEmpty());
            // Alpha 64 ignores the faint anti-aliased fringe when comparing the two ink boxes.
            EXPECT_EQ (paintprobe::inkBounds (image, 64), paintprobe::inkBounds (platformImage, 64));
            EXPECT_LT (alphaDifferenceRatio (image, platformImage), 1.0e-3);
        }
    }
}

TEST (PortableTypeface, RescaledMetricsGiveTheirOwnHeightAndAscent)
{
    const auto cases = glyphCases();
    const auto& rescaled = cases.back();
    const auto font = makeFontAtPointHeight (rescaled.typeface, 20.0f);

    // 900 above and 300 below on 1000 units per em.
    EXPECT_NEAR (font.getHeight(), 24.0f, 1.0e-4f);
    EXPECT_NEAR (font.getAscent(), 18.0f, 1.0e-4f);
    EXPECT_NEAR (font.getHeightInPoints(), 20.0f, 1.0e-4f);
    // A scale other than 1 means this case really rescales glyphs, which the glyph test relies on.
    EXPECT_NE (dynamic_cast<const PortableTypeface*> (rescaled.typeface.get())->getPlatformToPortableScale(), 1.0f);
}
