/*
 * Paints each editor drawing routine into an off-screen software image through paintprobe and
 * checks the pixels against the geometry and colours the routines are meant to produce. Expected
 * colours are mostly built with paintprobe::composite or insideEllipse, so they go through the
 * renderer's own blending and rounding instead of hand arithmetic. Each group of tests has an
 * anonymous namespace that fixes its shared inputs: the plate's size and accent, the knob's travel
 * and track colours, and the panel's card rectangle. Positions are checked through ink bounds of
 * whole images or of cropped regions.
 */
#include "editor/EmbeddedFonts.h"
#include "textmetrics/TextMetrics.h"
#include "editor/PaintingRoutines.h"
#include "PaintProbe.h"

#include <gtest/gtest.h>

namespace
{
    // Opaque copies of the palette colours, used both as inputs to the routines and as expected
    // pixel colours.
    const juce::Colour accent (EditorColours::accentColour);
    const juce::Colour cream (EditorColours::cream);
    const juce::Colour teal (EditorColours::footerTeal);

    // The alpha is a 0 to 255 byte, not a 0 to 1 fraction.
    juce::Colour whiteWithAlpha (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }
    juce::Colour blackWithAlpha (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

    /** Ink bounds within a region of the image, in image coordinates. */
    juce::Rectangle<int> inkBoundsIn (const juce::Image& image, juce::Rectangle<int> region, int minAlpha = 1)
    {
        // getClippedImage gives an image whose pixel (0, 0) is the region's corner, so the
        // crop-relative bounds are shifted back by the region's origin. An empty result keeps its
        // zero size but moves to the region's origin, so check it with isEmpty rather than by
        // comparing with an empty rectangle.
        return paintprobe::inkBounds (image.getClippedImage (region), minAlpha) + region.getPosition();
    }

    juce::Rectangle<int> colourBoundsIn (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour)
    {
        return paintprobe::inkBoundsOfColour (image.getClippedImage (region), colour) + region.getPosition();
    }

    // Separates the red accent from the white or black layers painted around it: those have equal
    // red and green, but the accent needs red more than 60 above green. A transparent pixel never
    // counts.
    bool isRedDominant (juce::Colour c) { return c.getAlpha() > 0 && (int) c.getRed() > (int) c.getGreen() + 60; }

    // Each channel is checked on its own, so a failure names the channel that is off, and the
    // tolerance applies per channel rather than to the colour as a whole.
    void expectNearColour (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    }
}

//==============================================================================
TEST (EditorPalette, HoldsTheSevenColoursInOrder)
{
    const EditorPalette palette;
    // Compares the packed ARGB words, so a change in alpha or in any single channel makes the
    // check fail.
    EXPECT_EQ (palette.backgroundTop.getARGB(), 0xff2b1e1au);
    EXPECT_EQ (palette.backgroundBase.getARGB(), 0xff19110eu);
    EXPECT_EQ (palette.accentColour.getARGB(), 0xffd4845fu);
    EXPECT_EQ (palette.lightText.getARGB(), 0xfff1e3dcu);
    EXPECT_EQ (palette.cream.getARGB(), 0xffeee7e3u);
    EXPECT_EQ (palette.dimText.getARGB(), 0xffa0959fu);
    EXPECT_EQ (palette.highlightText.getARGB(), 0xfff1e3dcu);
}

//==============================================================================
namespace
{
    // The canvas is exactly the plate's bounds. The corner size of -1 is the case the next test
    // shows turning into a pill.
    juce::Image paintPlate (bool on, bool highlighted, bool down)
    {
        return paintprobe::paint (100, 24, [&] (juce::Graphics& g)
        {
            drawButtonPlate (g, { 0.0f, 0.0f, 100.0f, 24.0f }, on, highlighted, down, accent, -1.0f);
        });
    }
}

TEST (DrawButtonPlate, NegativeCornerDrawsAPillInsetByOneWithItsDotTwelveIn)
{
    const auto image = paintPlate (false, false, false);

    // Ink from (1, 1) to (98, 22) inclusive: the plate is inset by one pixel on every side of the
    // 100 by 24 bounds.
    EXPECT_EQ (paintprobe::inkBounds (image), juce::Rectangle<int> (1, 1, 98, 22));

    // Corner size 11 = half the inset height: the pill's corners stay clear.
    for (const auto corner : { juce::Point<int> (1, 1), { 2, 2 }, { 97, 21 }, { 98, 22 } })
        EXPECT_EQ (paintprobe::alphaAt (image, corner.x, corner.y), 0) << corner.toString();

    // The middles of the left and top edges do carry ink, so the clear corner pixels above come
    // from the rounding and not from a missing plate.
    EXPECT_GT (paintprobe::alphaAt (image, 1, 12), 0);
    EXPECT_GT (paintprobe::alphaAt (image, 12, 1), 0);

    // The dot: diameter 6 centred at (13, 12), brighter than the fill around it.
    EXPECT_EQ (inkBoundsIn (image, { 7, 6, 12, 12 }, 30), juce::Rectangle<int> (10, 9, 6, 6));
    // The dot's centre is the plate fill (white at alpha 13) with white at alpha 36 laid over it,
    // composited by the renderer so the rounding matches exactly.
    EXPECT_EQ (paintprobe::alphaAt (image, 13, 12), paintprobe::composite ({ whiteWithAlpha (13), whiteWithAlpha (36) }).getAlpha());
}

TEST (DrawButtonPlate, OverlayAndOutlineFollowHoverAndPress)
{
    // An overlayAlpha of 0 means no overlay layer is expected at all, and not one drawn with alpha
    // 0.
    struct Case { bool highlighted, down; int overlayAlpha, outlineAlpha; };
    // Hover lifts the outline from 46 to 66 whether or not the plate is pressed. Press sets the
    // overlay to 15 and overrides hover's 8.
    const Case cases[] = {
        { false, false, 0, 46 },
        { true, false, 8, 66 },
        { false, true, 15, 46 },
        { true, true, 15, 66 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.highlighted) + " " + juce::String ((int) c.down));
        const auto image = paintPlate (false, c.highlighted, c.down);

        // The expected interior stacks the base fill and then any overlay, in the order the plate
        // is expected to paint them.
        const auto fill = c.overlayAlpha > 0 ? paintprobe::composite ({ whiteWithAlpha (13), whiteWithAlpha (c.overlayAlpha) })
                                             : paintprobe::composite ({ whiteWithAlpha (13) });
        // The outline is the top layer, over both the base and the overlay, on the pill's top and
        // bottom rows.
        const auto outline = c.overlayAlpha > 0
                                 ? paintprobe::composite ({ whiteWithAlpha (13), whiteWithAlpha (c.overlayAlpha), whiteWithAlpha (c.outlineAlpha) })
                                 : paintprobe::composite ({ whiteWithAlpha (13), whiteWithAlpha (c.outlineAlpha) });

        // Column 50 lies on the pill's straight run, clear of the rounded ends. Row 12 is
        // mid-interior, and rows 1 and 22 are the inset top and bottom edges where the outline
        // runs.
        expectNearColour (image.getPixelAt (50, 12), fill, 1);
        expectNearColour (image.getPixelAt (50, 1), outline, 1);
        expectNearColour (image.getPixelAt (50, 22), outline, 1);
    }
}

TEST (DrawButtonPlate, OnStateUsesTheAccentForFillOutlineAndDot)
{
    const auto image = paintPlate (true, false, false);

    // When on, the fill is the accent at alpha 41 rather than white.
    expectNearColour (image.getPixelAt (50, 12), paintprobe::composite ({ accent.withAlpha ((juce::uint8) 41) }), 1);
    expectNearColour (image.getPixelAt (50, 1), accent, 1);
    // The dot is the only part compared exactly: it is opaque accent, with nothing showing
    // through.
    EXPECT_EQ (image.getPixelAt (13, 12), accent);
}

//==============================================================================
namespace
{
    // Angles run clockwise from 12 o'clock, as the sin/cos in the pointer test shows: 1.2 pi is
    // 216 degrees (lower left), 2.8 pi is 504 degrees, which is 144 degrees (lower right), so the
    // travel is 1.6 pi with its gap at the bottom.
    constexpr float knobStart = 3.7699115f; // the knobs' travel: 1.2 pi to 2.8 pi
    constexpr float knobEnd = 8.796459f;
    const juce::Colour red (0xffff0000);
    // The second bare-face check in the value-arc test shows the first entry is what the track
    // shows at 12 o'clock when there is no value arc.
    const std::array<juce::Colour, 2> usualTrack { whiteWithAlpha (0x1a), whiteWithAlpha (0x0e) };

    // The default canvas of 68 leaves a 10-pixel margin around a 48-pixel face placed at (10, 10).
    juce::Image paintKnob (juce::Rectangle<float> bounds, float pos, float opacity = 1.0f,
                           juce::Colour knobAccent = red, int canvas = 68)
    {
        return paintprobe::paint (canvas, canvas, [&] (juce::Graphics& g)
        {
            drawKnobFace (g, bounds, pos, knobStart, knobEnd, knobAccent, usualTrack, opacity);
        });
    }
}

// For example, pos 0.5 gives 1.2 pi + 0.5 × 1.6 pi = 2 pi, which is 12 o'clock. So pos 0.6 reaches
// the top probe but not the end one, and only pos 1 reaches the end.
TEST (DrawKnobFace, ValueArcAppearsAboveFiveThousandthsAndCoversTheTrackAtOne)
{
    // A 48-pixel face centred at (34, 34): arc radius 19.61, stroke 1.6. The
    // probes sit on the arc at its start, at 12 o'clock and at its end.
    const juce::Point<int> startPixel (22, 49), topPixel (33, 14), endPixel (45, 49);

    struct Case { float pos; bool atStart, atTop, atEnd; };
    const Case cases[] = {
        { 0.0f, false, false, false },
        { 0.005f, false, false, false },
        { 0.0051f, true, false, false },
        { 0.6f, true, true, false },
        { 1.0f, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        const auto image = paintKnob ({ 10.0f, 10.0f, 48.0f, 48.0f }, c.pos);

        EXPECT_EQ (isRedDominant (image.getPixelAt (startPixel.x, startPixel.y)), c.atStart);
        EXPECT_EQ (isRedDominant (image.getPixelAt (topPixel.x, topPixel.y)), c.atTop);
        EXPECT_EQ (isRedDominant (image.getPixelAt (endPixel.x, endPixel.y)), c.atEnd);

        // The track arc is drawn under the value arc in every case.
        EXPECT_GT (paintprobe::alphaAt (image, topPixel.x, topPixel.y), 0);
    }

    const auto bare = paintKnob ({ 10.0f, 10.0f, 48.0f, 48.0f }, 0.0f);
    // With no value arc, the 12 o'clock pixel shows the track alone.
    expectNearColour (bare.getPixelAt (topPixel.x, topPixel.y), whiteWithAlpha (0x1a), 1);
}

TEST (DrawKnobFace, PointerDotSitsAtTheValueAngle)
{
    // Pointer distance 10.13 for a 48-pixel face, 35.99 for a 156-pixel one.
    struct Case { float side; float distance; float pos; };
    const Case cases[] = {
        { 48.0f, 10.13f, 0.0f }, { 48.0f, 10.13f, 1.0f }, { 48.0f, 10.13f, 0.5f },
        { 156.0f, 35.99f, 0.0f }, { 156.0f, 35.99f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.side) + " at " + juce::String (c.pos));
        // A 10-pixel margin on each side of the face.
        const auto canvas = (int) c.side + 20;
        const auto centre = 10.0f + c.side * 0.5f;
        const auto image = paintKnob ({ 10.0f, 10.0f, c.side, c.side }, c.pos, 1.0f, red, canvas);

        // A worked case: a 48-pixel face at pos 0 gives angle 216 degrees, so dotX = 34 − 0.588 ×
        // 10.13 = 28.05 and dotY = 34 + 0.809 × 10.13 = 42.19, which is pixel (28, 42).
        const auto angle = knobStart + c.pos * (knobEnd - knobStart);
        const auto dotX = centre + std::sin (angle) * c.distance;
        const auto dotY = centre - std::cos (angle) * c.distance;
        // An exact match: the pixel under the dot's centre is opaque accent.
        EXPECT_EQ (image.getPixelAt ((int) dotX, (int) dotY), red);

        // The mirror position of the dot holds no accent (except at the top).
        if (c.pos != 0.5f)
        {
            const auto mirrorX = centre - std::sin (angle) * c.distance;
            EXPECT_FALSE (isRedDominant (image.getPixelAt ((int) mirrorX, (int) dotY)));
        }
    }
}

TEST (DrawKnobFace, OpacityScalesShadowAndTrack)
{
    // A 156-pixel face centred at (88, 88): shadow unit 2.75, drop 3.85, body
    // diameter 105.86. Below the body, in the travel's gap, only the rings
    // lie: (87, 152) is in the outer ring alone, (87, 149) in two.
    struct Case { float opacity; int shadowAlpha; int trackAlpha; };
    // Halving the opacity halves both alphas: 33 × 0.5 = 16.5, which rounds to 16, and 26 × 0.5 =
    // 13.
    const Case cases[] = { { 1.0f, 33, 26 }, { 0.5f, 16, 13 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opacity);
        // At pos 0 there is no value arc, so only the shadow, body and track set the probed
        // pixels.
        const auto image = paintKnob ({ 10.0f, 10.0f, 156.0f, 156.0f }, 0.0f, c.opacity, red, 176);

        // Exact, through the same kind of fill: tells 16 (16.5 to even) from 17.
        EXPECT_EQ (image.getPixelAt (87, 152), paintprobe::insideEllipse (blackWithAlpha (c.shadowAlpha)));
        // Two overlapping shadow rings are two stacked fills of the same colour.
        expectNearColour (image.getPixelAt (87, 149), paintprobe::composite ({ blackWithAlpha (c.shadowAlpha), blackWithAlpha (c.shadowAlpha) }), 1);
        // Three pixels lower than the outer ring's probe, nothing is painted.
        EXPECT_EQ (paintprobe::alphaAt (image, 87, 155), 0);
        // The probe sits on the track near 12 o'clock, 64 pixels above the centre.
        expectNearColour (image.getPixelAt (87, 24), whiteWithAlpha (c.trackAlpha), 1);
    }

    // The body's gradient runs from alpha 42 to 7; halfway down it is about 24.
    const auto image = paintKnob ({ 10.0f, 10.0f, 156.0f, 156.0f }, 0.0f, 1.0f, red, 176);
    const auto shadow = blackWithAlpha (33);
    // Three shadow layers under the face's centre, then the body at roughly its gradient midpoint.
    // The tolerance of 2 covers the approximate 24.
    expectNearColour (image.getPixelAt (88, 88), paintprobe::composite ({ shadow, shadow, shadow, whiteWithAlpha (24) }), 2);
}

TEST (DrawKnobFace, NonSquareBoundsUseTheShorterSideAndStayCentred)
{
    const auto wide = paintprobe::paint (100, 68, [] (juce::Graphics& g)
    {
        // Both calls have their centre at (50, 34). A pixel-exact match shows that a wide box is
        // reduced to a centred square of its shorter side.
        drawKnobFace (g, { 10.0f, 10.0f, 80.0f, 48.0f }, 0.3f, knobStart, knobEnd, red, usualTrack, 1.0f);
    });
    const auto square = paintprobe::paint (100, 68, [] (juce::Graphics& g)
    {
        drawKnobFace (g, { 26.0f, 10.0f, 48.0f, 48.0f }, 0.3f, knobStart, knobEnd, red, usualTrack, 1.0f);
    });

    // This guards against both images being blank, which would also compare equal.
    EXPECT_FALSE (paintprobe::inkBounds (wide).isEmpty());
    EXPECT_TRUE (paintprobe::imagesEqual (wide, square));
}

//==============================================================================
namespace
{
    // The card lies 20 pixels inside a 240 by 140 canvas, which leaves room for the shadow on all
    // sides.
    const juce::Rectangle<float> card { 20.0f, 20.0f, 200.0f, 100.0f };

    juce::Image paintCard (const juce::String& title)
    {
        // The last argument, 10, is the corner size that the highlight test's end positions depend
        // on.
        return paintprobe::paint (240, 140, [&] (juce::Graphics& g) { drawPanel (g, card, EditorPalette(), title, 10.0f); });
    }
}

TEST (DrawPanel, ShadowReachesSixBesideTwoAndAHalfAboveAndNineAndAHalfBelow)
{
    // Outer ring: x 14 to 226, y 17.5 to 129.5.
    EXPECT_EQ (paintprobe::inkBounds (paintCard ({})), juce::Rectangle<int> (14, 17, 212, 113));
}

TEST (DrawPanel, HighlightLineRunsOnTheSecondRowBetweenTheCorners)
{
    const auto image = paintCard ({});
    // How much white light a pixel carries (its premultiplied red).
    const auto light = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        // For white ink, red × alpha / 255 measures coverage independent of how opaque the pixel
        // is.
        return (int) c.getAlpha() * (int) c.getRed() / 255;
    };

    // Row 21 from x 30 to 210 carries the highlight; the row below does not.
    EXPECT_GT (light (120, 21), light (120, 22) + 10);
    // The highlight runs from 30 = 20 + 10 to 209, just short of 220 − 10, so it stops where the
    // 10-unit corners begin.
    EXPECT_GT (light (30, 21), light (29, 21) + 10);
    EXPECT_GT (light (209, 21), light (210, 21) + 10);
}

TEST (DrawPanel, TitleIsDrawnOnlyWhenNotEmpty)
{
    const auto untitled = paintCard ({});
    const auto titled = paintCard ("CURVE");
    // Only pixels whose alpha or red changes by 48 or more count, so faint anti-aliasing
    // differences do not count as title ink.
    const auto text = paintprobe::differenceBounds (titled, untitled, 48);

    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 34);   // starts at r.x + 14
    EXPECT_LE (text.getX(), 36);
    // getBottom is exclusive, so the lowest ink row is 37, just above the baseline row 38.
    EXPECT_EQ (text.getBottom(), 38); // capitals stand on baseline r.y + 18
    EXPECT_GE (text.getY(), 30);
}

//==============================================================================
TEST (DrawLogoMark, StrokesSpanTheDesignBoxAtEverySize)
{
    // Centre lines span design x 6 to 94 and y 22 to 94 of the 96-unit box
    // (whose origin is design (2, 16)); round caps add half the stroke.
    struct Case { float x, y, size, stroke; };
    // The sizes 22 and 96 differ from the 96-unit design box, and the strokes differ too, so both
    // the scaling and the cap padding are exercised.
    const Case cases[] = { { 40.0f, 20.0f, 22.0f, 1.4f }, { 10.0f, 10.0f, 96.0f, 2.0f }, { 5.0f, 30.0f, 48.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto image = paintprobe::paint (120, 130, [&] (juce::Graphics& g)
        {
            drawLogoMark (g, c.x, c.y, c.size, cream, teal, c.stroke);
        });

        const auto unit = c.size / 96.0f;
        const auto half = c.stroke * 0.5f;
        // The design box's origin (2, 16) turns design x 6 to 94 into box x 4 to 92, and y 22 to
        // 94 into 6 to 78. For the 22-unit case, unit = 0.229 and half = 0.7, giving 40.22 to
        // 61.78 by 20.68 to 38.58, whose integer container is (40, 20, 22, 19).
        const auto expected = juce::Rectangle<float>::leftTopRightBottom (c.x + 4.0f * unit - half, c.y + 6.0f * unit - half,
                                                                           c.x + 92.0f * unit + half, c.y + 78.0f * unit + half)
                                  .getSmallestIntegerContainer();
        EXPECT_EQ (paintprobe::inkBounds (image), expected);
    }
}

TEST (DrawLogoMark, PeakIsInTheFirstColourAndTheCurveInTheSecond)
{
    const auto image = paintprobe::paint (120, 120, [] (juce::Graphics& g)
    {
        drawLogoMark (g, 10.0f, 10.0f, 96.0f, cream, teal, 3.0f);
    });

    // Peak stroke: design y 22 to 66; curved stroke: design y 60 to 94.
    const auto peak = paintprobe::inkBoundsOfColour (image, cream);
    const auto curve = paintprobe::inkBoundsOfColour (image, teal);
    // With unit 1, design y 22 is box y 6. The 3-pixel stroke's half of 1.5, counted as about 2,
    // extends each end.
    EXPECT_NEAR (peak.getY(), 10 + 6 - 2, 1);
    EXPECT_NEAR (peak.getBottom(), 10 + 50 + 2, 1);
    EXPECT_NEAR (curve.getBottom(), 10 + 78 + 2, 1);
    // The curve starts at design y 60, which is box y 44, and reaches up by less than a pixel.
    EXPECT_GE (curve.getY(), 10 + 43);
}

//==============================================================================
TEST (DrawBrandFooter, RuleMarkAndWordsSitInTheFooterStrip)
{
    const auto image = paintprobe::paint (820, 510, [] (juce::Graphics& g)
    {
        drawBrandFooter (g, { 0.0f, 0.0f, 820.0f, 510.0f }, EditorPalette());
    });

    // The rule: y 476 from x 36, 748 wide, accent at alpha 89 x 0.6 = 53.
    const auto ruleColour = accent.withAlpha ((juce::uint8) 53);
    expectNearColour (image.getPixelAt (36, 476), ruleColour, 4);
    expectNearColour (image.getPixelAt (783, 476), ruleColour, 4);
    EXPECT_EQ (paintprobe::alphaAt (image, 36, 476), 53);
    EXPECT_EQ (paintprobe::alphaAt (image, 35, 476), 0);
    EXPECT_EQ (paintprobe::alphaAt (image, 784, 476), 0);
    EXPECT_EQ (paintprobe::alphaAt (image, 400, 475), 0);
    EXPECT_EQ (paintprobe::alphaAt (image, 400, 477), 0);
    // Above row 480, the one-pixel rule is the only ink in the footer.
    EXPECT_EQ (inkBoundsIn (image, { 0, 0, 820, 480 }), juce::Rectangle<int> (36, 476, 748, 1));

    // The mark's box at (40, 483), 22 across: strokes from x 40.92 to 61.08
    // and y 484.375 to 500.875, plus 0.7 of round cap.
    EXPECT_EQ (inkBoundsIn (image, { 36, 478, 32, 32 }), juce::Rectangle<int> (40, 483, 22, 19));

    // "KESTWOLD" in cream from x 70, "AUDIO" in teal after it, both on 497.
    const auto regular = makeFont (9.5f, 2, 0.28f);
    // 9.5 × 0.28 = 2.66: the font's height times its third argument.
    const auto spacing = 2.66f;
    // The second word is expected to start after the first, plus 0.6 of a letter A's width without
    // its added spacing.
    const auto secondX = 70.0f + measureLineWidth (regular, "KESTWOLD") + 0.6f * (measureLineWidth (regular, "A") - spacing);

    const juce::Rectangle<int> words { 66, 480, 300, 30 };
    const auto maker = colourBoundsIn (image, words, cream);
    const auto second = colourBoundsIn (image, words, teal);
    ASSERT_FALSE (maker.isEmpty());
    ASSERT_FALSE (second.isEmpty());
    EXPECT_GE (maker.getX(), 70);
    EXPECT_LE (maker.getX(), 72);
    // getBottom is exclusive: the capitals' lowest ink row is 496, on baseline 497.
    EXPECT_EQ (maker.getBottom(), 497);
    EXPECT_LT ((float) maker.getRight(), secondX);
    EXPECT_GE ((float) second.getX(), std::floor (secondX));
    EXPECT_LE ((float) second.getX(), secondX + 2.0f);
    EXPECT_EQ (second.getBottom(), 497);
    // The teal word is the rightmost ink in the footer strip.
    EXPECT_EQ (inkBoundsIn (image, { 0, 480, 820, 30 }).getRight(), second.getRight());
}
