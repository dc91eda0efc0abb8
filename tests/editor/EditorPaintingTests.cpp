/*
 * Tests of the editor's painting that open it through EditorHarness and check both the resulting
 * pixels and what the DrawingLog renderer was asked to draw: each fill's bounds, colour and clip,
 * and each glyph's position, font and colour. Most tests build a fresh harness, set parameters and
 * the input level before open(), then paint with LoggedPaint (the editor's own layer, no children)
 * or LoggedRepaint (a window repaint of a region at a display scale). Expected geometry is in
 * window coordinates at the fixed layout. The curve's expected rows come from a SaturationStage
 * set up the same way. The last test writes a PNG of the opened window when an environment
 * variable names a file.
 */
#include "editor/EditorHarness.h"
#include "PaintProbe.h"

#include "editor/DriveLamp.h"
#include "editor/EmbeddedFonts.h"
#include "engine/SaturationStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
    using editortest::DrawingLog;
    using editortest::EditorHarness;
    using editortest::LoggedPaint;
    using editortest::LoggedRepaint;

    // Compared with EXPECT_EQ against logged fill and glyph colours, so any change to the editor's
    // palette must be repeated here exactly.
    const juce::Colour accentColour { 0xffd4845f };
    const juce::Colour lightText { 0xfff1e3dc };
    const juce::Colour cream { 0xffeee7e3 };
    const juce::Colour dimText { 0xffa0959f };
    const juce::Colour sizzleRed { 0xffcc5750 };

    // The plot at the fixed layout.
    const juce::Rectangle<int> well { 276, 128, 270, 202 };
    // Derived from the grid: centre x 411 = 276 + 270 / 2 and centre y 229 = 128 + 202 / 2; the
    // grid runs from x 290 to 532 (half 121) and y 140 to 318 (half 89). A value u maps to x = 411
    // + 121u and v to y = 229 − 89v, so v = 1 lands on the top grid line at 140.
    constexpr float plotCentreX = 411.0f, plotCentreY = 229.0f, halfWidth = 121.0f, halfHeight = 89.0f;

    // Checks all four channels, alpha included, each within the tolerance, so rounding in
    // gradients and antialiasing does not fail a test.
    bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
            && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
    }

    // Matches the clip exactly, which picks out the fills drawn while the well's clip was in
    // force; anything drawn under a different clip is left out.
    std::vector<DrawingLog::Fill> fillsClippedTo (const DrawingLog& log, juce::Rectangle<int> clip)
    {
        std::vector<DrawingLog::Fill> found;

        for (const auto& fill : log.fills)
            if (fill.clip == clip)
                found.push_back (fill);

        return found;
    }

    /** A stage set up as the editor's own, to know where the curve must lie. */
    SaturationStage referenceStage (int character, float drive, int variant)
    {
        // Returned by value, so each test holds its own stage and calls transfer on it to find
        // where the curve must lie.
        SaturationStage stage;
        stage.prepare (192000.0f);
        stage.setParameters (character, drive, variant);
        return stage;
    }

    /** The glyphs of the description: the cream text below the panel's rows. */
    std::vector<DrawingLog::Glyph> descriptionGlyphs (const DrawingLog& log)
    {
        std::vector<DrawingLog::Glyph> found;

        // Filters by colour and by the description's box, below y 362 and between x 600 and 776,
        // so only glyphs inside that box count.
        for (const auto& glyph : log.glyphs)
            if (glyph.colour == cream && glyph.position.y > 362.0f && glyph.position.x >= 600.0f && glyph.position.x < 776.0f)
                found.push_back (glyph);

        return found;
    }
}

//==============================================================================
TEST (EditorPainting, BackgroundAndRules)
{
    // Parameters are left at their defaults, so this checks the window as it first opens.
    EditorHarness harness;
    auto& editor = harness.open();
    LoggedPaint painted (editor);

    // A vertical gradient from the top colour to the darkened base colour.
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (10, 0), juce::Colour (0xff2b1e1a), 1));
    // The bottom row, 509 of a 510-pixel window, has the same colour at x 10 and x 810, which
    // shows the gradient runs vertically.
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (10, 509), juce::Colour (0xff110c0a), 1));
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (810, 509), juce::Colour (0xff110c0a), 1));

    // Several fills may share the window's bounds; front() is the first drawn and must be the
    // gradient.
    const auto background = painted.log.fillsAt ({ 0.0f, 0.0f, 820.0f, 510.0f });
    ASSERT_FALSE (background.empty());
    EXPECT_TRUE (background.front().isGradient);

    const auto headerRule = painted.log.fillsAt ({ 0.0f, 84.0f, 820.0f, 1.0f });
    ASSERT_EQ (headerRule.size(), 1u);
    EXPECT_EQ (headerRule.front().colour, juce::Colour (0x59d4845f));

    // 89 x 0.5 = 44.5 rounds to the even 44.
    const auto curveRule = painted.log.fillsAt ({ 262.0f, 356.0f, 298.0f, 1.0f });
    ASSERT_EQ (curveRule.size(), 1u);
    EXPECT_EQ (curveRule.front().colour, juce::Colour (0x2cd4845f));

    // The rules land on whole pixel rows: the rows either side stay background.
    const auto above = painted.image.getPixelAt (600, 83), rule = painted.image.getPixelAt (600, 84),
               below = painted.image.getPixelAt (600, 85);
    EXPECT_TRUE (coloursClose (above, below, 1));
    EXPECT_GT (rule.getRed(), above.getRed() + 40);
    EXPECT_GT (painted.image.getPixelAt (400, 356).getRed(), painted.image.getPixelAt (400, 355).getRed() + 20);
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (400, 355), painted.image.getPixelAt (400, 357), 1));

    // The footer is laid out over the whole window: its rule runs at y 476.
    EXPECT_EQ (painted.log.fillsAt ({ 36.0f, 476.0f, 748.0f, 1.0f }).size(), 1u);
}

TEST (EditorPainting, PanelsWellAndGrid)
{
    EditorHarness harness;
    auto& editor = harness.open();
    LoggedPaint painted (editor);

    // The two cards, each with its gradient body.
    for (const auto panel : { juce::Rectangle<float> (262, 104, 298, 238), juce::Rectangle<float> (584, 104, 204, 340) })
    {
        // More than one fill may have a card's bounds; the test only needs one gradient among
        // them.
        bool hasBody = false;

        for (const auto& fill : painted.log.fillsAt (panel))
            hasBody = hasBody || fill.isGradient;

        EXPECT_TRUE (hasBody) << panel.toString();
    }

    // Exactly one fill has the well's bounds, and it carries the well's translucent dark colour.
    const auto wellFills = painted.log.fillsAt (well.toFloat());
    ASSERT_EQ (wellFills.size(), 1u);
    EXPECT_EQ (wellFills.front().colour, juce::Colour (0x5c000000));

    // Five lines each way, horizontal then vertical for each step, each centred on its position.
    std::vector<juce::Rectangle<float>> expectedGrid;

    // Worked numbers: horizontals at y = 139.5 + 44.5k give 139.5 to 317.5, so the one-pixel lines
    // are centred on 140 to 318; verticals at x = 289.5 + 60.5k give 289.5 to 531.5, centred on
    // 290 to 532. Vector equality also fixes the drawing order.
    for (int k = 0; k < 5; ++k)
    {
        expectedGrid.push_back ({ 290.0f, 139.5f + 44.5f * (float) k, 242.0f, 1.0f });
        expectedGrid.push_back ({ 289.5f + 60.5f * (float) k, 140.0f, 1.0f, 178.0f });
    }

    std::vector<juce::Rectangle<float>> grid;

    // Grid lines are told apart only by their colour, so any other fill in that colour would break
    // the equality below.
    for (const auto& fill : painted.log.fills)
        if (fill.colour == juce::Colour (0x0dffffff))
            grid.push_back (fill.area);

    EXPECT_EQ (grid, expectedGrid);

    // The quarter lines fall on whole pixels: column 350 and row 184.
    const auto inWell = painted.image.getPixelAt (360, 200);
    // Step k = 1 gives x = 289.5 + 60.5 = 350 and y = 139.5 + 44.5 = 184, whole pixels, so only
    // column 350 and row 184 brighten while their neighbours stay at the well's colour.
    EXPECT_GT (painted.image.getPixelAt (350, 200).getGreen(), inWell.getGreen());
    EXPECT_GT (painted.image.getPixelAt (360, 184).getGreen(), inWell.getGreen());
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (349, 200), inWell, 1));
    EXPECT_TRUE (coloursClose (painted.image.getPixelAt (351, 200), inWell, 1));

    // The dashed unity line from (290, 318) to (532, 140), faint cream.
    bool foundDiagonal = false;

    // Dashed path fills in the faint cream are checked loosely at the top-right end, since a dash
    // pattern can stop before the line's end.
    for (const auto& fill : painted.log.fills)
        if (fill.isPath && fill.colour == juce::Colour (0x2eeee7e3))
        {
            foundDiagonal = true;
            EXPECT_NEAR (fill.area.getX(), 290.0f, 0.5f);
            EXPECT_NEAR (fill.area.getBottom(), 318.0f, 0.5f);
            EXPECT_NEAR (fill.area.getRight(), 532.0f, 4.5f); // the pattern may end in a gap
            EXPECT_NEAR (fill.area.getY(), 140.0f, 4.5f);
        }

    EXPECT_TRUE (foundDiagonal);
}

//==============================================================================
TEST (EditorPainting, CurveFollowsTheTransferCurve)
{
    struct Case { int character; float drive; int variant; };
    // The first two cases are at drive 0, where the test expects the straight diagonal; the others
    // bend the curve.
    const Case cases[] { { 0, 0.0f, 0 }, { 3, 0.0f, 0 }, { 0, 1.0f, 1 }, { 1, 1.0f, 0 }, { 3, 0.6f, 0 } };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        // Set before open(), so the editor's first paint already shows these values.
        harness.setParameter (ParameterIds::character, (float) c.character);
        harness.setParameter (ParameterIds::drive, c.drive);
        // The variant goes to tubeType for character 0 and to tapeSpeed for every other character.
        harness.setParameter (c.character == 0 ? ParameterIds::tubeType : ParameterIds::tapeSpeed, (float) c.variant);
        auto& editor = harness.open();
        const auto image = harness.paintEditorLayer();
        const auto stage = referenceStage (c.character, c.drive, c.variant);

        // Columns 296 to 526 in steps of 10 stay inside the grid's span of 290 to 532.
        for (int x = 296; x <= 526; x += 10)
        {
            // The curve is the most saturated red-orange pixel of its column.
            int peakRow = -1, peakScore = -1000;

            for (int y = well.getY(); y < well.getBottom(); ++y)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Red minus blue scores the curve's red-orange above the dark well and the grid;
                // the strict comparison keeps the first row when scores tie.
                const int score = (int) pixel.getRed() - (int) pixel.getBlue();

                if (score > peakScore)
                {
                    peakScore = score;
                    peakRow = y;
                }
            }

            // The pixel's centre is mapped to u: for column 296, (296.5 − 411) / 121 ≈ −0.946.
            const auto u = ((float) x + 0.5f - plotCentreX) / halfWidth;
            // At drive 0 the stage is dry: the curve is the diagonal itself.
            const auto v = c.drive == 0.0f ? u : juce::jlimit (-1.08f, 1.08f, stage.transfer (u));
            // The peak row's centre must lie within a pixel of 229 − 89v; with v clamped to ±1.08
            // the row stays between 132.88 and 325.12.
            EXPECT_NEAR ((float) peakRow + 0.5f, plotCentreY - v * halfHeight, 1.0f)
                << "character " << c.character << " drive " << c.drive << " column " << x;
        }

        // The editor is only opened here; painting goes through the harness.
        juce::ignoreUnused (editor);
    }
}

TEST (EditorPainting, CurveColourAndClip)
{
    // Each character at full drive with an input level of 0.4, so the level dot is drawn too.
    for (int character = 0; character < 4; ++character)
    {
        EditorHarness harness;
        harness.setParameter (ParameterIds::character, (float) character);
        harness.setParameter (ParameterIds::drive, 1.0f);
        harness.setInputLevel (0.4f);
        auto& editor = harness.open();
        LoggedPaint painted (editor);

        // Only the curve, the dot's halo and the dot are clipped to the well.
        const auto clipped = fillsClippedTo (painted.log, well);
        // The three clipped fills come in drawing order: curve, halo, dot; the halo takes the
        // curve's colour at alpha 51.
        ASSERT_EQ (clipped.size(), 3u) << "character " << character;

        const auto curveColour = character == 3 ? sizzleRed : accentColour;
        EXPECT_EQ (clipped[0].colour, curveColour) << "character " << character;
        EXPECT_EQ (clipped[1].colour, curveColour.withAlpha ((juce::uint8) 51)) << "character " << character;
        EXPECT_EQ (clipped[2].colour, curveColour) << "character " << character;

        // However far the curve bends, it is drawn within 1.08 of the centre line.
        const auto curve = clipped[0].area;
        // The curve's bounds reach 0.85 past the grid's ends at 290 and 532; vertically they stay
        // within 229 ∓ 1.08 × 89, that is 132.88 to 325.12, with a similar margin.
        EXPECT_NEAR (curve.getX(), 290.0f - 0.85f, 0.1f);
        EXPECT_NEAR (curve.getRight(), 532.0f + 0.85f, 0.1f);
        EXPECT_GE (curve.getY(), 132.88f - 0.86f);
        EXPECT_LE (curve.getBottom(), 325.12f + 0.86f);
    }
}

TEST (EditorPainting, LevelDotSitsOnTheCurve)
{
    struct Case { float inputLevel; bool drawn; float shownLevel; };
    // The dot appears between levels 0.003 and 0.0031, and levels beyond 1 are shown at 1.
    const Case cases[] {
        { 0.0f, false, 0.0f },
        { 0.003f, false, 0.0f },
        { 0.0031f, true, 0.0031f },
        { 0.5f, true, 0.5f },
        { 7.0f, true, 1.0f }, // beyond full scale the dot stays at the right edge
    };

    // The harness leaves character, drive and variant at their defaults, which this reference
    // stage takes to be character 0, drive 0.3, variant 0.
    const auto stage = referenceStage (0, 0.3f, 0);

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.setInputLevel (c.inputLevel);
        auto& editor = harness.open();
        LoggedPaint painted (editor);

        const auto clipped = fillsClippedTo (painted.log, well);
        // With no dot only the curve is clipped to the well; with it, the halo and dot follow.
        ASSERT_EQ (clipped.size(), c.drawn ? 3u : 1u) << "level " << c.inputLevel;

        if (! c.drawn)
            continue;

        // For level 0.5 the centre's x is 411 + 0.5 × 121 = 471.5; its y follows the clamped
        // transfer curve.
        const juce::Point<float> centre { plotCentreX + c.shownLevel * halfWidth,
                                          plotCentreY - juce::jlimit (-1.08f, 1.08f, stage.transfer (c.shownLevel)) * halfHeight };
        // The halo is a 14-pixel square and the dot a 6-pixel one, both centred on the curve
        // point.
        EXPECT_EQ (clipped[1].area, juce::Rectangle<float> (centre.x - 7.0f, centre.y - 7.0f, 14.0f, 14.0f)) << "level " << c.inputLevel;
        EXPECT_EQ (clipped[2].area, juce::Rectangle<float> (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f)) << "level " << c.inputLevel;

        // The dot is opaque over its centre.
        EXPECT_TRUE (coloursClose (painted.image.getPixelAt ((int) centre.x, (int) centre.y), accentColour, 2)) << "level " << c.inputLevel;
    }
}

//==============================================================================
TEST (EditorPainting, DriveLampRingHaloAndCore)
{
    // A halo alpha of −1 means no halo is drawn. The cases show negative inputs drawn as zero,
    // level clamped at 1 (core alpha 89 at 0, 172 at 0.5, 255 at 1) and tint of 0.6 × sizzle
    // clamped to 0.6.
    struct Case { float level; float sizzle; int haloAlpha; int coreAlpha; float tint; };
    const Case cases[] {
        { 0.0f, 0.0f, -1, 89, 0.0f },
        { -0.5f, -1.0f, -1, 89, 0.0f },
        { 0.5f, 0.0f, 23, 172, 0.0f },
        { 1.0f, 0.0f, 46, 255, 0.0f },
        { 3.0f, 1.0f, 46, 255, 0.6f },
        { 1.0f, 5.0f, 46, 255, 0.6f },
        { 1.0f, 0.5f, 46, 255, 0.3f },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
        DrawingLog log (image);
        {
            juce::Graphics g (log);
            // The lamp's square spans 8 to 32, so every part is centred on (20, 20).
            drawDriveLamp (g, { 8.0f, 8.0f, 24.0f, 24.0f }, c.level, c.sizzle);
        }

        const auto lampColour = accentColour.interpolatedWith (sizzleRed, c.tint);
        const auto where = ::testing::Message() << "level " << c.level << " sizzle " << c.sizzle;

        ASSERT_EQ (log.fills.size(), c.haloAlpha < 0 ? 2u : 3u) << where;

        // The ring: an 18-pixel circle around (20, 20), one pixel wide.
        const auto& ring = log.fills.front();
        EXPECT_EQ (ring.colour, lampColour.withAlpha ((juce::uint8) 89)) << where;
        EXPECT_NEAR (ring.area.getCentreX(), 20.0f, 0.01f) << where;
        // An 18-pixel circle drawn one pixel wide fills bounds of 18 + 1 = 19.
        EXPECT_NEAR (ring.area.getWidth(), 19.0f, 0.05f) << where;

        if (c.haloAlpha >= 0)
        {
            // The halo runs 13 to 27 and the core 15.5 to 24.5, both centred on 20 like the ring.
            EXPECT_EQ (log.fills[1].area, juce::Rectangle<float> (13.0f, 13.0f, 14.0f, 14.0f)) << where;
            EXPECT_EQ (log.fills[1].colour, lampColour.withAlpha ((juce::uint8) c.haloAlpha)) << where;
        }

        EXPECT_EQ (log.fills.back().area, juce::Rectangle<float> (15.5f, 15.5f, 9.0f, 9.0f)) << where;
        EXPECT_EQ (log.fills.back().colour, lampColour.withAlpha ((juce::uint8) c.coreAlpha)) << where;

        // Where only the ring lies, its coverage across the line adds up to its alpha.
        if (c.haloAlpha < 0)
        {
            int ringAlpha = 0;

            // Columns 26 to 31 on row 20 cross the ring's right side at radius 9 (x 29), so
            // summing alpha across them recovers the ring's 89 however antialiasing splits it.
            for (int x = 26; x < 32; ++x)
                ringAlpha += image.getPixelAt (x, 20).getAlpha();

            EXPECT_NEAR (ringAlpha, 89, 4) << where;
        }
    }
}

//==============================================================================
TEST (EditorPainting, DescriptionFollowsCharacterAndVariant)
{
    struct Case { int character; float tubeType; float tapeSpeed; const char* text; };
    const Case cases[] {
        { 0, 0.0f, 1.0f, "Triode: even harmonics, warm and round. The lows take a gentler path, so they stay tight." },
        { 0, 1.0f, 0.0f, "Pentode: a harder knee and more 3rd harmonic. Brighter, forward and cutting. The lows stay tight." },
        { 1, 1.0f, 0.0f, "15 ips: soft odd harmonics, a deep low bump and rounded highs." },
        { 1, 0.0f, 1.0f, "30 ips: soft odd harmonics, a tighter low bump and more top end. Cleaner and punchier." },
        { 2, 1.0f, 1.0f, "Transformer weight: the lows thicken and saturate first." },
        { 3, 1.0f, 1.0f, "Two stages, pushed in the upper mids: grit and bite, up to full distortion. Stays smooth on top." },
    };

    // The space's glyph codes are collected so blanks can be dropped from the drawn glyphs,
    // matching glyphCodesOf, which removes spaces from the expected text.
    const auto font = makeFont (9.0f, 2, 0.01f);
    juce::Array<int> spaceCodes;
    juce::Array<float> spaceOffsets;
    font.getGlyphPositions (" ", spaceCodes, spaceOffsets);

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.setParameter (ParameterIds::character, (float) c.character);
        harness.setParameter (ParameterIds::tubeType, c.tubeType);
        harness.setParameter (ParameterIds::tapeSpeed, c.tapeSpeed);
        auto& editor = harness.open();
        LoggedPaint painted (editor);

        std::vector<int> drawn;
        std::vector<float> baselines;

        for (const auto& glyph : descriptionGlyphs (painted.log))
        {
            if (! spaceCodes.contains (glyph.glyphCode))
                drawn.push_back (glyph.glyphCode);

            // A new baseline starts when y moves by more than 0.01, so the list holds one entry
            // per line in drawing order.
            if (baselines.empty() || std::abs (baselines.back() - glyph.position.y) > 0.01f)
                baselines.push_back (glyph.position.y);
        }

        EXPECT_EQ (drawn, editortest::glyphCodesOf (c.text, font)) << c.text;

        // Set from the box's top-left: the first baseline at the ascent, each
        // further line one font height plus the 2.8 spacing lower.
        ASSERT_GE (baselines.size(), 2u) << c.text;
        // The box's top is at y 362, so the first baseline sits one ascent below it.
        EXPECT_NEAR (baselines[0], 362.0f + font.getAscent(), 0.01f) << c.text;
        EXPECT_NEAR (baselines[1] - baselines[0], font.getHeight() + 2.8f, 0.01f) << c.text;
        EXPECT_NEAR (descriptionGlyphs (painted.log).front().position.x, 600.0f, 0.01f) << c.text;
    }
}

TEST (EditorPainting, RowLabelsLightTheCurrentCharacter)
{
    for (int character = 0; character < 4; ++character)
    {
        EditorHarness harness;
        harness.setParameter (ParameterIds::character, (float) character);
        auto& editor = harness.open();
        LoggedPaint painted (editor);

        // Tube and tape labels sit on baselines 303 and 333, four glyphs each, both starting at x
        // 600.
        const auto tube = painted.log.glyphsOnBaseline (303.0f);
        const auto tape = painted.log.glyphsOnBaseline (333.0f);

        ASSERT_FALSE (tube.empty());
        ASSERT_FALSE (tape.empty());
        EXPECT_NEAR (tube.front().position.x, 600.0f, 0.01f);
        EXPECT_NEAR (tape.front().position.x, 600.0f, 0.01f);
        EXPECT_EQ (tube.size(), 4u);
        EXPECT_EQ (tape.size(), 4u);

        for (const auto& glyph : tube)
            EXPECT_EQ (glyph.colour, character == 0 ? accentColour : dimText) << "character " << character;

        for (const auto& glyph : tape)
            EXPECT_EQ (glyph.colour, character == 1 ? accentColour : dimText) << "character " << character;
    }
}

TEST (EditorPainting, TitleSubtitleAndAxisLabels)
{
    EditorHarness harness;
    auto& editor = harness.open();
    LoggedPaint painted (editor);

    // Index 6 is the last letter of the seven-letter first word and index 7 the first of the
    // second, so the colour changes between them.
    const auto title = painted.log.glyphsOnBaseline (48.0f);
    ASSERT_EQ (title.size(), 13u); // "CORVANE" and "TESSEL"
    EXPECT_NEAR (title.front().position.x, 40.0f, 0.01f);
    EXPECT_EQ (title[6].colour, lightText);
    EXPECT_EQ (title[7].colour, accentColour);

    const auto subtitle = painted.log.glyphsOnBaseline (66.0f);
    ASSERT_FALSE (subtitle.empty());
    EXPECT_NEAR (subtitle.front().position.x, 41.0f, 0.01f);
    EXPECT_EQ (subtitle.front().colour, dimText);

    // The three glyphs straddle x 411, the plot's centre.
    const auto out = painted.log.glyphsOnBaseline (152.0f);
    ASSERT_EQ (out.size(), 3u);
    EXPECT_LT (out.front().position.x, 411.0f);
    EXPECT_GT (out.back().position.x, 411.0f);
    EXPECT_EQ (out.front().colour, dimText);
    EXPECT_EQ (out.front().font.getTypefacePtr(), makeFont (7.5f, 2, 0.0f).getTypefacePtr());

    // The two glyphs end between x 520 and 528, near the grid's right edge at 532.
    const auto in = painted.log.glyphsOnBaseline (312.0f);
    ASSERT_EQ (in.size(), 2u);
    EXPECT_LT (in.back().position.x, 528.0f);
    EXPECT_GT (in.back().position.x, 520.0f);

    // The curve's clip has ended before the axis labels are drawn.
    EXPECT_EQ (out.front().clip, editor.getLocalBounds());
    EXPECT_EQ (in.front().clip, editor.getLocalBounds());
}

//==============================================================================
TEST (EditorPainting, TickRepaintsShowWhatAFullRepaintShows)
{
    struct Case { int character; float drive; float variant; float levelBefore; float levelAfter; };
    const Case cases[] {
        { 0, 0.3f, 0.0f, 0.0f, 0.2f },
        { 0, 1.0f, 1.0f, 0.1f, 0.3f },
        { 1, 0.7f, 1.0f, 0.5f, 0.1f },
        { 2, 0.5f, 0.0f, 0.1f, 7.0f }, // the dot clamps at the right edge of the well
        { 3, 0.6f, 0.0f, 0.1f, 0.4f }, // the lamp tinted, the curve in the Sizzle red
    };

    // The lamp spans x 748 to 780, y 32 to 64; the curve area 258 to 564, 100 to 346; their
    // union's bounds are x 258 to 780, y 32 to 346.
    const juce::Rectangle<int> lampArea { 748, 32, 32, 32 }, curveArea { 258, 100, 306, 246 };

    // At every display scale the tick paints from the cache what a fresh
    // paint gives; scaled, a 256th at an antialiased edge is allowed.
    struct Scale { float scale; int tolerance; };
    // Only scale 1 must match exactly; scaled repaints may differ by one step in a channel.
    const Scale scales[] { { 1.0f, 0 }, { 1.25f, 1 }, { 1.5f, 1 }, { 2.0f, 1 } };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.setParameter (ParameterIds::character, (float) c.character);
        harness.setParameter (ParameterIds::drive, c.drive);
        harness.setParameter (c.character == 0 ? ParameterIds::tubeType : ParameterIds::tapeSpeed, c.variant);
        harness.setInputLevel (c.levelBefore);
        auto& editor = harness.open();
        harness.setInputLevel (c.levelAfter);
        const auto region = editortest::repaintsOfOneTick (harness);
        const auto where = ::testing::Message() << "character " << c.character << " level " << c.levelAfter;

        // The tick must repaint both areas and, since the bounds equal their union, reach nowhere
        // outside it.
        ASSERT_TRUE (region.containsRectangle (lampArea) && region.containsRectangle (curveArea)) << where;
        ASSERT_EQ (region.getBounds(), lampArea.getUnion (curveArea)) << where;

        // The same repaint with one more pixel, at the corner of its bounds
        // and outside both areas, has the window paint everything afresh.
        auto widened = region;
        // The extra pixel sits at (258, 32), left of the lamp and above the curve area, so it lies
        // in neither.
        widened.add (region.getBounds().withSize (1, 1));

        for (const auto& s : scales)
        {
            // The full repaint is made once per scale and serves as the reference for both passes.
            const LoggedRepaint full (editor, widened, s.scale);

            // The first tick's repaint fills the cache, the next copies from it.
            for (int pass = 0; pass < 2; ++pass)
            {
                // Each pass repaints just the tick's region at this scale, as the window would.
                const LoggedRepaint tick (editor, region, s.scale);
                int largestDifference = 0;

                // Every physical pixel of the tick's region is compared with the same pixel of the
                // full repaint.
                for (const auto& area : tick.physical)
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        for (int x = area.getX(); x < area.getRight(); ++x)
                            largestDifference = juce::jmax (largestDifference,
                                                            paintprobe::channelDifference (tick.pixelAt (x, y), full.pixelAt (x, y)));

                EXPECT_LE (largestDifference, s.tolerance) << where << " scale " << s.scale << " pass " << pass;

                // The background gradient is copied, not painted again; the curve is drawn anew.
                EXPECT_TRUE (tick.log.fillsAt ({ 0.0f, 0.0f, 820.0f, 510.0f }).empty()) << where << " scale " << s.scale;
                // The full repaint does paint the gradient, so its absence in the tick is not an
                // artefact of the logging.
                EXPECT_FALSE (full.log.fillsAt ({ 0.0f, 0.0f, 820.0f, 510.0f }).empty()) << where << " scale " << s.scale;

                // The clip is compared with the well's integer rectangle only at scale 1.
                if (s.scale == 1.0f)
                {
                    EXPECT_EQ (fillsClippedTo (tick.log, well).size(), 3u) << where;
                }
            }
        }
    }
}

//==============================================================================
// Writes the window as it first opens (default settings, silence) to the
// file named by CORVANE_EDITOR_SNAPSHOT; scripts/snapshot-editor.sh uses it.
TEST (EditorSnapshot, WritesTheWindowWhenAsked)
{
    // Without the variable set, or with it set to an empty string, the test is skipped rather than
    // failed.
    const auto* target = std::getenv ("CORVANE_EDITOR_SNAPSHOT");

    if (target == nullptr || *target == 0)
        GTEST_SKIP() << "CORVANE_EDITOR_SNAPSHOT names no file";

    EditorHarness harness;
    harness.open();
    const auto image = harness.snapshot();

    // A relative name is resolved against the working directory the tests run in.
    const juce::File file { juce::File::getCurrentWorkingDirectory().getChildFile (target) };
    // FileOutputStream appends to an existing file, so the old file is deleted first to leave only
    // this image.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, stream));
}
