/*
 * A juce::Typeface wrapper whose metrics come from the font file's own tables rather than from the
 * platform. readFontFileFacts checks the sfnt offset table through the bounds-checked FontBytes
 * and findTable, then reads unitsPerEm, the hhea ascender and descender, and the best-suited
 * family and style names. createFromFontData first loads a platform typeface from the same bytes
 * and wraps it only when those facts can be read. The wrapper reports ascent and heightToPoints
 * from the file and forwards widths, glyph offsets, outlines and edge tables to the platform
 * typeface, rescaled by platformToPortable. All three derived values are fixed in the constructor.
 */
#include "editor/PortableTypeface.h"

#include <cmath>
#include <cstring>

namespace
{
    // sfnt layout: a 12-byte offset table, then 16-byte table records.
    constexpr size_t offsetTableSize = 12;
    constexpr size_t tableRecordSize = 16;
    // Byte offsets of unitsPerEm in head and of the ascender and descender in hhea, with each
    // table's fixed size as the OpenType layout gives it.
    constexpr size_t headUnitsPerEmOffset = 18;
    constexpr size_t headMinimumSize = 54;
    constexpr size_t hheaAscenderOffset = 4;
    constexpr size_t hheaDescenderOffset = 6;
    constexpr size_t hheaMinimumSize = 36;
    constexpr size_t nameHeaderSize = 6;
    constexpr size_t nameRecordSize = 12;

    // The valid range of head.unitsPerEm.
    constexpr int smallestUnitsPerEm = 16;
    constexpr int largestUnitsPerEm = 16384;

    // The typographic family and subfamily ids are read first, and the legacy ids 1 and 2 are the
    // fallback.
    constexpr int familyNameId = 1;
    constexpr int subfamilyNameId = 2;
    constexpr int typographicFamilyNameId = 16;
    constexpr int typographicSubfamilyNameId = 17;

    constexpr int unicodePlatform = 0;
    constexpr int macintoshPlatform = 1;
    constexpr int windowsPlatform = 3;
    constexpr int windowsEnglishUnitedStates = 0x409;

    /** A bounds-checked view of big-endian font data. */
    struct FontBytes
    {
        const uint8_t* data = nullptr;
        size_t size = 0;

        bool holds (size_t offset, size_t length) const noexcept
        {
            // Checking offset first and then comparing length with size - offset avoids the
            // overflow that offset + length could cause. With size 100, offset 90 and length 20,
            // 20 exceeds 10, so the check fails.
            return offset <= size && length <= size - offset;
        }

        int u16 (size_t offset) const noexcept
        {
            // Big-endian: the first byte is the high one. Callers must confirm with holds before
            // reading.
            return (data[offset] << 8) | data[offset + 1];
        }

        int s16 (size_t offset) const noexcept
        {
            // The 16 bits are reinterpreted as signed, so 0xFFF0 reads as -16, as a descender
            // usually is.
            return (int) (int16_t) (uint16_t) u16 (offset);
        }

        size_t u32 (size_t offset) const noexcept
        {
            return ((size_t) u16 (offset) << 16) | (size_t) u16 (offset + 2);
        }
    };

    struct TableSpan
    {
        size_t offset = 0, length = 0;
    };

    /** The table with the tag, if its record lies inside the data, the table
        does too and it is at least minimumLength long. */
    std::optional<TableSpan> findTable (const FontBytes& bytes, const char* tag, size_t minimumLength)
    {
        // numTables is the u16 at byte 4 of the 12-byte offset table, which is why the whole table
        // must fit.
        if (! bytes.holds (0, offsetTableSize))
            return {};

        const auto numTables = (size_t) bytes.u16 (4);

        for (size_t i = 0; i < numTables; ++i)
        {
            const auto record = offsetTableSize + i * tableRecordSize;

            // A record outside the data ends the search at once, so a truncated directory fails
            // instead of skipping entries.
            if (! bytes.holds (record, tableRecordSize))
                return {};

            // The tag is compared as four raw bytes; every tag passed here is exactly four
            // characters.
            if (std::memcmp (bytes.data + record, tag, 4) != 0)
                continue;

            // A record holds the tag, a checksum, the table offset at +8 and its length at +12.
            const TableSpan span { bytes.u32 (record + 8), bytes.u32 (record + 12) };

            // The first record with the tag decides the result; a short or out-of-bounds table
            // fails even if a later record has the same tag.
            if (span.length < minimumLength || ! bytes.holds (span.offset, span.length))
                return {};

            return span;
        }

        return {};
    }

    /** How well a name record's platform, encoding and language suit us:
        Windows US English first, then other Windows languages, then Unicode,
        then Macintosh Roman; negative for encodings we do not decode. */
    int namePreference (int platform, int encoding, int language)
    {
        // These Windows encodings and the Unicode platform are decoded as UTF-16 big-endian. The
        // -1 for everything else never beats readName's starting bestPreference of -1, so such
        // records are skipped.
        if (platform == windowsPlatform && (encoding == 0 || encoding == 1 || encoding == 10))
            return language == windowsEnglishUnitedStates ? 3 : 2;

        if (platform == unicodePlatform)
            return 1;

        if (platform == macintoshPlatform && encoding == 0 && language == 0)
            return 0;

        return -1;
    }

    juce::String decodeUtf16BigEndian (const FontBytes& bytes, size_t offset, size_t length)
    {
        juce::String text;

        // i + 1 < length drops an odd trailing byte.
        for (size_t i = 0; i + 1 < length; i += 2)
        {
            auto unit = (juce::juce_wchar) bytes.u16 (offset + i);

            // A high surrogate followed by a low one becomes one code point: D83D then DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < length)
            {
                const auto low = (juce::juce_wchar) bytes.u16 (offset + i + 2);

                if (low >= 0xdc00 && low < 0xe000)
                {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }

            if (unit >= 0xd800 && unit < 0xe000)
                unit = 0xfffd; // an unpaired surrogate

            // NUL units are dropped rather than appended to the string.
            if (unit != 0)
                text += unit;
        }

        return text;
    }

    juce::String decodeMacRoman (const FontBytes& bytes, size_t offset, size_t length)
    {
        juce::String text;

        // Family and style names are ASCII in practice; anything else shows
        // as a replacement character rather than as a wrong letter.
        for (size_t i = 0; i < length; ++i)
        {
            const auto byte = bytes.data[offset + i];

            if (byte != 0)
                text += (juce::juce_wchar) (byte < 0x80 ? byte : 0xfffd);
        }

        return text;
    }

    /** The best-suited non-empty string of the name id, or an empty one. */
    juce::String readName (const FontBytes& bytes, const TableSpan& table, int nameId)
    {
        // The name header holds the count at +2 and the string storage offset at +4. Each 12-byte
        // record holds the platform, encoding, language, name id at +6, length at +8 and offset at
        // +10.
        const auto count = (size_t) bytes.u16 (table.offset + 2);
        const auto storage = table.offset + (size_t) bytes.u16 (table.offset + 4);
        const auto tableEnd = table.offset + table.length;

        juce::String best;
        int bestPreference = -1;

        for (size_t i = 0; i < count; ++i)
        {
            const auto record = table.offset + nameHeaderSize + i * nameRecordSize;

            // findTable guarantees only the 6-byte header, so records that run past the table end
            // stop the loop.
            if (record + nameRecordSize > tableEnd)
                break;

            if (bytes.u16 (record + 6) != nameId)
                continue;

            const auto platform = bytes.u16 (record);
            const auto preference = namePreference (platform, bytes.u16 (record + 2), bytes.u16 (record + 4));
            const auto length = (size_t) bytes.u16 (record + 8);
            const auto offset = storage + (size_t) bytes.u16 (record + 10);

            // The strict comparison keeps the first record among equals. The bounds check rejects
            // strings outside the table, and testing offset > tableEnd first keeps the subtraction
            // from wrapping.
            if (preference <= bestPreference || offset > tableEnd || length > tableEnd - offset)
                continue;

            auto text = platform == macintoshPlatform ? decodeMacRoman (bytes, offset, length)
                                                      : decodeUtf16BigEndian (bytes, offset, length);

            // An empty decode, for instance one made only of NUL bytes, does not raise
            // bestPreference, so a lower-ranked non-empty string can still win.
            if (text.isNotEmpty())
            {
                best = std::move (text);
                bestPreference = preference;
            }
        }

        return best;
    }

    juce::String readPreferredName (const FontBytes& bytes, int preferredId, int fallbackId)
    {
        const auto table = findTable (bytes, "name", nameHeaderSize);

        if (! table)
            return {};

        const auto preferred = readName (bytes, *table, preferredId);
        // The fallback id is read when the preferred name is missing or empty.
        return preferred.isNotEmpty() ? preferred : readName (bytes, *table, fallbackId);
    }

    float scaleBetween (float portableHeightToPoints, const juce::Typeface& platformTypeface)
    {
        // Both typefaces measure in units of their own height (ascent plus
        // descent = 1), and the em is heightToPoints of those units in each.
        const auto platformHeightToPoints = platformTypeface.getHeightToPointsFactor();

        // The negated comparison also rejects NaN, and 1 means no rescaling.
        if (! (platformHeightToPoints > 0.0f) || ! std::isfinite (platformHeightToPoints))
            return 1.0f;

        // With unitsPerEm 1000, ascender 800 and descender -200, the file gives heightToPoints
        // 1.0; if the platform reports 0.8, the scale is 1.25.
        return portableHeightToPoints / platformHeightToPoints;
    }
}

//==============================================================================
std::optional<PortableTypeface::FontFileFacts> PortableTypeface::readFontFileFacts (const void* fontFileData,
                                                                                    size_t fontFileDataSize)
{
    if (fontFileData == nullptr)
        return {};

    const FontBytes bytes { static_cast<const uint8_t*> (fontFileData), fontFileDataSize };
    const auto head = findTable (bytes, "head", headMinimumSize);
    const auto hhea = findTable (bytes, "hhea", hheaMinimumSize);

    if (! head || ! hhea)
        return {};

    FontFileFacts facts;
    // Requiring ascender > descender keeps the height ascender - descender positive, and the
    // constructor divides by it.
    facts.unitsPerEm = bytes.u16 (head->offset + headUnitsPerEmOffset);
    facts.ascender = bytes.s16 (hhea->offset + hheaAscenderOffset);
    facts.descender = bytes.s16 (hhea->offset + hheaDescenderOffset);

    if (facts.unitsPerEm < smallestUnitsPerEm || facts.unitsPerEm > largestUnitsPerEm
        || facts.ascender <= facts.descender)
        return {};

    facts.family = readPreferredName (bytes, typographicFamilyNameId, familyNameId);
    facts.style = readPreferredName (bytes, typographicSubfamilyNameId, subfamilyNameId);
    return facts;
}

juce::Typeface::Ptr PortableTypeface::createFromFontData (const void* fontFileData, size_t fontFileDataSize)
{
    // The platform typeface must load first; when it fails, the null pointer is returned
    // unchanged.
    auto platformTypeface = juce::Typeface::createSystemTypefaceFor (fontFileData, fontFileDataSize);

    if (platformTypeface == nullptr)
        return platformTypeface;

    // When the file's tables cannot be read, the plain platform typeface is used without
    // rescaling.
    if (const auto facts = readFontFileFacts (fontFileData, fontFileDataSize))
        return new PortableTypeface (std::move (platformTypeface), *facts);

    return platformTypeface;
}

//==============================================================================
PortableTypeface::PortableTypeface (juce::Typeface::Ptr platformTypeface, const FontFileFacts& facts)
    : juce::Typeface (facts.family.isNotEmpty() ? facts.family : platformTypeface->getName(),
                      facts.family.isNotEmpty() ? facts.style : platformTypeface->getStyle()),
      platform (std::move (platformTypeface)),
      ascent ((float) facts.ascender / (float) (facts.ascender - facts.descender)),
      heightToPoints ((float) facts.unitsPerEm / (float) (facts.ascender - facts.descender)),
      platformToPortable (scaleBetween (heightToPoints, *platform))
{
}

bool PortableTypeface::isSuitableForFont (const juce::Font& font) const
{
    return platform->isSuitableForFont (font);
}

float PortableTypeface::getAscent() const
{
    return ascent;
}

float PortableTypeface::getDescent() const
{
    return 1.0f - ascent;
}

float PortableTypeface::getHeightToPointsFactor() const
{
    return heightToPoints;
}

float PortableTypeface::getStringWidth (const juce::String& text)
{
    // The platform measures in its own height units, and the factor converts the result to this
    // typeface's units.
    return platform->getStringWidth (text) * platformToPortable;
}

void PortableTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Only the offsets this call appends are scaled; entries already in the array are left as they
    // are.
    const auto first = xOffsets.size();
    platform->getGlyphPositions (text, glyphs, xOffsets);

    for (int i = first; i < xOffsets.size(); ++i)
        xOffsets.getReference (i) *= platformToPortable;
}

bool PortableTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    juce::Path outline;
    const auto found = platform->getOutlineForGlyph (glyphNumber, outline);

    // The outline is scaled and swapped in even when no glyph was found, so path is replaced in
    // both cases.
    outline.applyTransform (juce::AffineTransform::scale (platformToPortable));
    path.swapWithPath (outline);
    return found;
}

juce::EdgeTable* PortableTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    // The platform typeface renders (and hints) the glyph at the height its
    // own font would have at this point height.
    return platform->getEdgeTableForGlyph (glyphNumber,
                                           juce::AffineTransform::scale (platformToPortable).followedBy (transform),
                                           fontHeight * platformToPortable);
}

bool PortableTypeface::isHinted() const
{
    return platform->isHinted();
}
