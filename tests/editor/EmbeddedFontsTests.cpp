/*
 * Tests the embedded font layer. A small big-endian sfnt reader checks that the four bundled font
 * files have the expected units per em, vertical metrics and weight class. The tests then check
 * getEmbeddedTypeface, makeFont, measureLineWidth, drawTrackedText and drawTitleRuns, either by
 * measuring widths or by painting into images through paintprobe. The embeddedFiles table is
 * shared by several tests: its order is the face index that getEmbeddedTypeface and makeFont take,
 * and its style names are what the typefaces must report. The rendering tests compare pixel for
 * pixel against the same text drawn left-aligned at an offset computed from measureLineWidth, so
 * justification and tracking are tied to the measured widths.
 */
#include "editor/EmbeddedFonts.h"
#include "editor/FontSupport.h"
#include "textmetrics/TextMetrics.h"
#include "PaintProbe.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
    //==============================================================================
    // A minimal reader of the sfnt tables the editor's layout depends on.
    struct FontFileMetrics
    {
        // Read from the head table at byte 18. With 1000 here, the ascender and descender values
        // below are in thousandths of an em.
        int unitsPerEm = 0;
        // Read from hhea at bytes 4 and 6 as signed values, so a descender below the baseline
        // comes back negative, for example -250.
        int hheaAscender = 0, hheaDescender = 0;
        // Read from OS/2 at bytes 68 and 70, also signed.
        int typoAscender = 0, typoDescender = 0;
        // Read from OS/2 at byte 4 and compared with the weight listed for each file in
        // embeddedFiles.
        int weightClass = 0;
        // Set only when an fvar table is present; the table's contents are not read.
        bool variable = false;
    };

    // Big-endian, as sfnt stores its integers: the bytes 0x01 0xF4 give 500.
    int readU16 (const uint8_t* p) { return (p[0] << 8) | p[1]; }
    // Reinterprets the 16 bits as two's complement, so 0xFF06 becomes -250 rather than 65286.
    int readS16 (const uint8_t* p) { return (int16_t) (uint16_t) readU16 (p); }
    // Joins two big-endian halves, high word first.
    uint32_t readU32 (const uint8_t* p) { return ((uint32_t) readU16 (p) << 16) | (uint32_t) readU16 (p + 2); }

    // Walks the table directory and fills whichever of the four known tables it finds. A missing
    // table leaves its fields at zero or false, and the checks then report that as a mismatch.
    FontFileMetrics readMetrics (const char* data, int size)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (data);
        FontFileMetrics m;
        // numTables sits at byte 4 of the sfnt header, right after the 4-byte version.
        const auto numTables = readU16 (bytes + 4);

        for (int i = 0; i < numTables; ++i)
        {
            // The directory starts after the 12-byte header and has 16 bytes per entry: tag,
            // checksum, offset and length.
            const auto* entry = bytes + 12 + 16 * i;
            const juce::String tag (reinterpret_cast<const char*> (entry), 4);
            // The table offset is at byte 8 of the entry, after the tag and the checksum.
            const auto offset = readU32 (entry + 8);

            // Skips any table whose first 80 bytes would run past the end of the file. 80 bytes
            // cover the furthest field read here, the OS/2 descender at bytes 70 and 71.
            if (offset + 80 > (uint32_t) size)
                continue;

            const auto* table = bytes + offset;

            if (tag == "head")
                m.unitsPerEm = readU16 (table + 18);
            else if (tag == "hhea")
            {
                m.hheaAscender = readS16 (table + 4);
                m.hheaDescender = readS16 (table + 6);
            }
            else if (tag == "OS/2")
            {
                m.weightClass = readU16 (table + 4);
                m.typoAscender = readS16 (table + 68);
                m.typoDescender = readS16 (table + 70);
            }
            else if (tag == "fvar")
                m.variable = true;
        }

        return m;
    }

    // One bundled font file, with the weight class it must carry and the style name its typeface
    // must report.
    struct EmbeddedFile
    {
        const char* data;
        int size;
        int weightClass;
        const char* style;
    };

    // The array index is the face index: getEmbeddedTypeface (i) must report
    // embeddedFiles[i].style. The entries run from lightest to heaviest, which the ink test below
    // relies on.
    const EmbeddedFile embeddedFiles[] = {
        { BinaryData::ReadexProExtraLight_ttf, BinaryData::ReadexProExtraLight_ttfSize, 250, "ExtraLight" },
        { BinaryData::ReadexProLight_ttf, BinaryData::ReadexProLight_ttfSize, 300, "Light" },
        { BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize, 400, "Regular" },
        { BinaryData::ReadexProMedium_ttf, BinaryData::ReadexProMedium_ttfSize, 500, "Medium" },
    };
}

//==============================================================================
TEST (EmbeddedFontFiles, AreTheStaticWeightsWithTheExpectedVerticalMetrics)
{
    for (const auto& file : embeddedFiles)
    {
        SCOPED_TRACE (file.style);
        // A floor on the size, so that an empty or truncated resource stops here before
        // readMetrics reads its header.
        ASSERT_GT (file.size, 50000);
        const auto m = readMetrics (file.data, file.size);
        // An ascender of 1000 and a descender of -250 at 1000 units per em give an ascent of one
        // em and a descent of a quarter em. That is why makeFont's full height is 1.25 times its
        // point height further down.
        EXPECT_EQ (m.unitsPerEm, 1000);
        EXPECT_EQ (m.hheaAscender, 1000);
        EXPECT_EQ (m.hheaDescender, -250);
        EXPECT_EQ (m.typoAscender, 1000);
        EXPECT_EQ (m.typoDescender, -250);
        EXPECT_EQ (m.weightClass, file.weightClass);
        // Each file must be a static instance, not a variable font.
        EXPECT_FALSE (m.variable);
    }
}

// Faces 0 to 3 pick their own weight. Negative or too-large indices fall back to face 3 and must
// return the very object that face 3 returns.
TEST (EmbeddedTypeface, FaceIndexSelectsTheWeightAndOtherIndicesMeanMedium)
{
    struct Case { int face; int expected; };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { -1, 3 }, { 4, 3 }, { 100, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.face);
        const auto typeface = getEmbeddedTypeface (c.face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Readex Pro");
        EXPECT_EQ (typeface->getStyle(), embeddedFiles[c.expected].style);
        // Compares pointers, not names, so a fallback that builds a second typeface with the same
        // style would fail.
        EXPECT_EQ (typeface.get(), getEmbeddedTypeface (c.expected).get());
    }
}

TEST (EmbeddedTypeface, EveryCallSharesOneTypefacePerWeight)
{
    const auto first = getEmbeddedTypeface (1);
    const auto second = getEmbeddedTypeface (1);
    // Repeated calls for one weight must hand back the same object.
    EXPECT_EQ (first.get(), second.get());

    // Fonts share the slot's typeface rather than making their own.
    EXPECT_EQ (makeFont (12.0f, 1, 0.0f).getTypefacePtr().get(), first.get());
}

// Face 0 is compared against a previous ink of zero, so it only has to draw something.
TEST (EmbeddedTypeface, EachWeightDrawsItsOwnStrokes)
{
    // The platform finds the glyphs of each weight by name among the fonts
    // loaded from memory; heavier weights must cover more of the same text.
    double previousInk = 0.0;

    for (int face = 0; face < 4; ++face)
    {
        SCOPED_TRACE (face);
        const auto image = paintprobe::paint (240, 40, [face] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            drawTrackedText (g, "CORVANE", makeFont (24.0f, face, 0.0f), 10.0f, 30.0f, 1);
        });

        double ink = 0.0;

        // Sums alpha over every pixel as a measure of how much of the canvas the strokes cover.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += paintprobe::alphaAt (image, x, y);

        // Each heavier face must cover at least 5% more than the face before it.
        EXPECT_GT (ink, previousInk * 1.05);
        previousInk = ink;
    }
}

//==============================================================================
TEST (MakeFont, HeightIsThePointHeightAndTheAscent)
{
    // Mixes the faces and sizes that the editor's labels and titles use.
    struct Case { float height; int face; };
    const Case cases[] = { { 9.5f, 2 }, { 9.69f, 3 }, { 13.68f, 3 }, { 34.0f, 0 }, { 8.5f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto font = makeFont (c.height, c.face, 0.0f);
        EXPECT_NEAR (font.getHeightInPoints(), c.height, 1.0e-4f);
        EXPECT_NEAR (font.getAscent(), c.height, 1.0e-4f);
        // The full height adds the quarter-em descent to the ascent: 9.5 gives 9.5 * 1.25 =
        // 11.875.
        EXPECT_NEAR (font.getHeight(), c.height * 1.25f, 1.0e-4f);
    }

    // The guard on the point-height helper: 9.5 points is 11.875 pixels of
    // ascent plus descent.
    EXPECT_NEAR (makeFontAtPointHeight (getEmbeddedTypeface (2), 9.5f).getHeight(), 11.875f, 1.0e-4f);
}

TEST (MakeFont, ZeroTrackingLeavesTheKerningFactorAtExactlyZero)
{
    // Exact comparison: zero tracking must give a factor of exactly zero, not just a value near
    // it.
    EXPECT_EQ (makeFont (9.5f, 2, 0.0f).getExtraKerningFactor(), 0.0f);
    EXPECT_NE (makeFont (9.5f, 2, 0.28f).getExtraKerningFactor(), 0.0f);
}

TEST (MakeFont, TrackingAddsHeightTimesTrackingAfterEveryCharacter)
{
    struct Case { float height; int face; float tracking; const char* text; };
    const Case cases[] = {
        { 9.5f, 2, 0.28f, "A" },
        { 9.5f, 2, 0.28f, "KESTWOLD" },
        { 9.5f, 1, 0.28f, "AUDIO 15" },
        { 34.0f, 0, 0.42f, "CORVANE" },
        { 10.26f, 3, 0.055999998f, "SIZZLE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        const auto plain = measureLineWidth (makeFont (c.height, c.face, 0.0f), text);
        const auto tracked = makeFont (c.height, c.face, c.tracking);
        const auto extra = measureLineWidth (tracked, text) - plain;

        // Tracking is added after every character, the last one included, so the extra width is
        // length * height * tracking. For the eight letters at 9.5 and 0.28 that is 8 * 2.66 =
        // 21.28.
        EXPECT_NEAR (extra, (float) text.length() * c.height * c.tracking, 1.0e-3f);
        // The kerning factor is relative to the font's full height of 1.25 times the point height,
        // so factor times getHeight must come back to height times tracking.
        EXPECT_NEAR (tracked.getExtraKerningFactor() * tracked.getHeight(), c.height * c.tracking, 1.0e-5f);
    }

    // The maker word's worked number: 2.66 pixels after each character.
    const auto font = makeFont (9.5f, 2, 0.28f);
    EXPECT_NEAR (font.getExtraKerningFactor() * font.getHeight(), 2.66f, 1.0e-5f);
}

TEST (MeasureLineWidth, MatchesTheFontsOwnStringWidth)
{
    const auto font = makeFont (9.5f, 2, 0.28f);

    // The empty string is included, and the two measurements must agree on it as well.
    for (const auto* text : { "KESTWOLD", "A", "two words", "" })
        EXPECT_NEAR (measureLineWidth (font, text), font.getStringWidthFloat (text), 1.0e-3f) << text;
}

//==============================================================================
namespace
{
    // The anchor at 120 is the canvas's horizontal middle, so text aligned right or centred on it
    // still lands inside the 240-pixel width.
    constexpr int canvasWidth = 240;
    constexpr int canvasHeight = 40;
    constexpr float anchorX = 120.0f;
    // Leaves room above for the ascent of the 20-point fonts used below.
    constexpr float baseline = 28.0f;

    // Paints in white at the shared baseline, so two such images can differ only through the text,
    // font, x or justification.
    juce::Image paintText (const juce::String& text, const juce::Font& font, float x, int justification)
    {
        return paintprobe::paint (canvasWidth, canvasHeight, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            drawTrackedText (g, text, font, x, baseline, justification);
        });
    }
}

TEST (DrawTrackedText, JustificationUsesOnlyTheCentredAndRightBits)
{
    const auto font = makeFont (20.0f, 3, 0.1f);
    const juce::String text ("CORVANE");
    // The drawn extent leaves out the spacing after the last character, so it is the measured
    // width minus one character's spacing. Right alignment therefore puts the last glyph's
    // advance, not a trailing gap, at the anchor.
    const auto extent = measureLineWidth (font, text) - font.getExtraKerningFactor() * font.getHeight();

    struct Case { int justification; float startOffset; };
    // Only the right bit (2) and the centred bit (4) move the text. When both are set, centring
    // wins. Other bits, such as 32, change nothing.
    const Case cases[] = {
        { 0, 0.0f },                 // no flag: left
        { 1, 0.0f },                 // left
        { 2, -extent },              // right
        { 4, -extent * 0.5f },       // centred
        { 6, -extent * 0.5f },       // centred wins over right
        { 34, -extent },             // centred vertically and right
        { 36, -extent * 0.5f },      // centred
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.justification);

        // The same text drawn left-aligned at the start the justification
        // implies must give the very same pixels.
        const auto justified = paintText (text, font, anchorX, c.justification);
        // The reference is drawn with plain left justification at the start offset that the case
        // predicts.
        const auto expected = paintText (text, font, anchorX + c.startOffset, 1);

        // Makes sure the two images being compared are not both blank.
        EXPECT_FALSE (paintprobe::inkBounds (justified).isEmpty());
        EXPECT_TRUE (paintprobe::imagesEqual (justified, expected));
    }
}

TEST (DrawTrackedText, TrailingSpacingDoesNotShiftRightOrCentredText)
{
    // One character: its tracked extent is its own advance, so right- and
    // centre-aligned it lands where the untracked character does.
    const auto plain = makeFont (20.0f, 2, 0.0f);
    // 0.5 tracking at 20 adds 10 pixels after the letter. Because a single character's extent
    // excludes its trailing spacing, the right- and centre-aligned images must match the untracked
    // ones exactly.
    const auto tracked = makeFont (20.0f, 2, 0.5f);

    for (const int justification : { 2, 4 })
    {
        SCOPED_TRACE (justification);
        EXPECT_TRUE (paintprobe::imagesEqual (paintText ("H", tracked, anchorX, justification),
                                              paintText ("H", plain, anchorX, justification)));
    }
}

TEST (DrawTrackedText, TextSitsOnTheBaselineInTheCurrentColour)
{
    const auto image = paintprobe::paint (canvasWidth, canvasHeight, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xffd4845f));
        // The text is drawn in a non-white colour so that the colour check below can tell it
        // apart.
        drawTrackedText (g, "HE", makeFont (20.0f, 3, 0.0f), 10.0f, baseline, 1);
    });

    const auto ink = paintprobe::inkBounds (image, 128);
    EXPECT_EQ (ink.getBottom(), (int) baseline);           // capitals stand on the baseline
    EXPECT_NEAR ((float) ink.getY(), baseline - 14.0f, 1.5f); // cap height of about 0.7 em
    EXPECT_GE (ink.getX(), 10);
    EXPECT_LE (ink.getX(), 13);
    // Checked again by colour, so the glyphs must use the colour set on the Graphics.
    EXPECT_EQ (paintprobe::inkBoundsOfColour (image, juce::Colour (0xffd4845f)).getBottom(), (int) baseline);
}

TEST (DrawTrackedText, EmptyTextDrawsNothing)
{
    // Empty text must leave the canvas blank for left, right and centre alignment, even with
    // nonzero tracking.
    for (const int justification : { 1, 2, 4 })
        EXPECT_TRUE (paintprobe::inkBounds (paintText ({}, makeFont (20.0f, 3, 0.5f), anchorX, justification)).isEmpty());
}

//==============================================================================
TEST (DrawTitleRuns, ReturnsTheEndOfTheLastRunWithGapsBetweenRuns)
{
    constexpr float height = 34.0f;
    const auto font = makeFont (height, 0, 0.42f);
    const auto width = [&] (const char* text) { return measureLineWidth (font, text); };
    // The gap between runs is 0.41 of the title height, 13.94 pixels at 34.
    const auto gap = 0.41f * height;

    // expectedAdvance is measured from the start x. It adds each run's tracked width, trailing
    // spacing included, plus one gap between each pair of runs. No gap follows the last run, and
    // an empty list returns the start x unchanged.
    struct Case { std::vector<TitleRun> runs; float expectedAdvance; };
    const Case cases[] = {
        { {}, 0.0f },
        { { { "CORVANE", juce::Colours::white } }, width ("CORVANE") },
        { { { "CORVANE", juce::Colours::white }, { "TESSEL", juce::Colours::red } },
          width ("CORVANE") + gap + width ("TESSEL") },
        { { { "A", juce::Colours::white }, { "B", juce::Colours::white }, { "C", juce::Colours::white } },
          width ("A") + gap + width ("B") + gap + width ("C") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.runs.size());
        juce::Image image (juce::Image::ARGB, 600, 60, true);
        juce::Graphics g (image);
        // drawTitleRuns returns the x where the last run ends, here counted from the start at 20.
        EXPECT_NEAR (drawTitleRuns (g, 20.0f, 45.0f, c.runs, height), 20.0f + c.expectedAdvance, 1.0e-3f);
    }

    // Between the end of the first word's last advance and the start of the
    // second word lie one letter spacing and one gap.
    EXPECT_NEAR (0.42f * height + gap, 28.22f, 1.0e-4f);
}

TEST (DrawTitleRuns, EachRunIsDrawnInItsOwnColourFromWhereThePreviousEnded)
{
    const juce::Colour first (0xffeee7e3), second (0xffd4845f);
    const std::vector<TitleRun> runs { { "CORVANE", first }, { "TESSEL", second } };
    const auto font = makeFont (34.0f, 0, 0.42f);
    float end = 0.0f;

    const auto image = paintprobe::paint (600, 60, [&] (juce::Graphics& g)
    {
        end = drawTitleRuns (g, 20.0f, 45.0f, runs, 34.0f);
    });

    const auto firstInk = paintprobe::inkBoundsOfColour (image, first);
    const auto secondInk = paintprobe::inkBoundsOfColour (image, second);
    // The second run should start at the first run's tracked width plus one gap, counted from the
    // start at 20.
    const auto secondStart = 20.0f + measureLineWidth (font, "CORVANE") + 0.41f * 34.0f;

    ASSERT_FALSE (firstInk.isEmpty());
    ASSERT_FALSE (secondInk.isEmpty());
    // The first run's ink must end before that point, and the second run's ink must begin within 4
    // pixels after it.
    EXPECT_LT (firstInk.getRight(), (int) secondStart);
    EXPECT_GE (secondInk.getX(), (int) secondStart);
    EXPECT_LE (secondInk.getX(), (int) secondStart + 4);
    // The returned end must lie at or beyond the last inked pixel.
    EXPECT_LE ((float) secondInk.getRight(), end);
}
