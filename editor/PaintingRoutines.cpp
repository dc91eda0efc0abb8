/*
 * Stateless drawing helpers whose sizes, offsets and alphas come from the named constants below.
 * drawPanel layers shadow rings, a gradient body, a border, a top highlight and a caption.
 * drawBrandFooter draws a rule, places the mark through drawLogoMark and positions its second word
 * from measured text widths. drawKnobFace derives every size from a face radius R taken from its
 * bounds, and drawButtonPlate draws a plate, an overlay, an outline and a dot. Each routine sets
 * its own colour or fill before every draw, so they can be called in any order.
 */
#include "editor/PaintingRoutines.h"
#include "editor/EmbeddedFonts.h"
#include "textmetrics/TextMetrics.h"

#include <cmath>

namespace
{
    // Panel
    constexpr juce::uint8 panelShadowAlpha = 30;
    // The shadow rings are moved this many pixels down so the shadow shows mostly below the card.
    constexpr float panelShadowDrop = 3.5f;
    constexpr juce::uint8 panelBodyTopAlpha = 22;
    constexpr juce::uint8 panelBodyBottomAlpha = 10;
    constexpr juce::uint8 panelBorderAlpha = 28;
    constexpr float panelBorderThickness = 0.9f;
    constexpr juce::uint8 panelHighlightAlpha = 26;
    constexpr juce::uint8 panelTitleAlpha = 204;

    // Logo mark: the design box is 96 units square, its origin at design (2, 16).
    constexpr float markDesignSize = 96.0f;
    constexpr float markDesignLeft = 2.0f;
    constexpr float markDesignTop = 16.0f;

    // Footer
    constexpr float footerStripHeight = 30.0f;
    constexpr float footerMargin = 36.0f;
    constexpr juce::uint8 footerRuleAlpha = 89;
    constexpr float footerRuleFade = 0.6f;
    constexpr float footerMarkSize = 22.0f;
    constexpr float footerMarkStroke = 1.4f;
    constexpr float footerWordX = 70.0f;
    constexpr float footerWordHeight = 9.5f;
    constexpr float footerWordTracking = 0.28f;

    // Knob face, in units of the face radius R
    constexpr float knobBoundsToRadius = 1.42f;
    constexpr float knobArcRadius = 1.16f;
    constexpr float knobArcWidth = 0.07f;
    constexpr float knobArcMinWidth = 1.6f;
    // Below 0.5 percent of the sweep no value arc is drawn, so a knob at its start shows only the
    // track.
    constexpr float knobValueArcThreshold = 0.005f;
    constexpr float knobShadowUnit = 0.05f;
    constexpr float knobShadowDrop = 0.07f;
    // These alphas are floats because they are multiplied by opacity and then turned into a byte
    // by scaledAlpha.
    constexpr float knobShadowAlpha = 33.0f;
    constexpr float knobRimAlpha = 28.0f;
    constexpr float knobRimThickness = 0.9f;
    constexpr float knobDotRadius = 0.11f;
    constexpr float knobDotMinRadius = 2.0f;
    constexpr float knobDotDistance = 0.68f;

    // Button plate
    constexpr juce::uint8 plateOnFillAlpha = 41;
    constexpr juce::uint8 plateOffFillAlpha = 13;
    constexpr float plateDownOverlay = 0.06f;
    constexpr float plateHoverOverlay = 0.03f;
    constexpr float plateHoverOutline = 0.26f;
    constexpr float plateOutline = 0.18f;
    constexpr juce::uint8 plateOffDotAlpha = 36;
    constexpr float plateDotInset = 12.0f;
    constexpr float plateDotDiameter = 6.0f;

    /** A rectangle whose width and height are clamped at 0. */
    juce::Rectangle<float> clampedRect (float x, float y, float width, float height)
    {
        return { x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height) };
    }

    /** An alpha byte from a product with the opacity, rounded to even and capped. */
    juce::uint8 scaledAlpha (float alpha)
    {
        // The cap matters for products above 255: drawKnobFace passes three times a base alpha,
        // and a base alpha of 100 gives 300, which becomes 255.
        return (juce::uint8) juce::jmin (255, juce::roundToInt (alpha));
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
}

//==============================================================================
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, const EditorPalette& palette,
                const juce::String& title, float corner)
{
    // Three stacked rings: the shadow darkens toward the card and sits low.
    g.setColour (juce::Colours::black.withAlpha (panelShadowAlpha));

    // The largest ring is filled first. n from 3 down to 1 gives outsets of 6, 4 and 2 pixels,
    // with the corner radius growing by the same amount so each ring keeps the card's shape. The
    // translucent fills overlap, so the shade deepens toward the card.
    for (int n = 3; n >= 1; --n)
    {
        const auto s = 2.0f * (float) n;
        g.fillRoundedRectangle (clampedRect (r.getX() - s, r.getY() + panelShadowDrop - s,
                                             r.getWidth() + 2.0f * s, r.getHeight() + 2.0f * s),
                                corner + s);
    }

    // A vertical gradient from the card's top to its bottom; both points share x, so only y
    // matters.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (panelBodyTopAlpha), 0.0f, r.getY(),
                                             juce::Colours::white.withAlpha (panelBodyBottomAlpha), 0.0f, r.getBottom(),
                                             false));
    g.fillRoundedRectangle (r, corner);

    g.setColour (juce::Colours::white.withAlpha (panelBorderAlpha));
    // The border is inset by half its 0.9 thickness, so the stroke stays within r instead of
    // straddling its edge.
    g.drawRoundedRectangle (clampedRect (r.getX() + 0.45f, r.getY() + 0.45f, r.getWidth() - 0.9f, r.getHeight() - 0.9f),
                            corner, panelBorderThickness);

    g.setColour (juce::Colours::white.withAlpha (panelHighlightAlpha));
    // The 1-pixel highlight starts and stops one corner radius in from each side, so it does not
    // run past the rounded ends.
    g.fillRect (juce::Rectangle<float> (r.getX() + corner, r.getY() + 1.0f, r.getWidth() - 2.0f * corner, 1.0f));

    if (title.isNotEmpty())
    {
        g.setColour (palette.cream.withAlpha (panelTitleAlpha));
        drawTrackedText (g, title, makeFont (9.69f, 3, 0.126f), r.getX() + 14.0f, r.getY() + 18.0f,
                         juce::Justification::left);
    }
}

//==============================================================================
void drawLogoMark (juce::Graphics& g, float x, float y, float size,
                   juce::Colour colourA, juce::Colour colourB, float stroke)
{
    // c converts design units to pixels, and the translation puts design point (2, 16) at (x, y).
    // With size 22, c is about 0.229, so the peak's end (94, 62) lands near (x + 21.1, y + 10.5).
    const auto c = size / markDesignSize;
    const auto transform = juce::AffineTransform::scale (c).translated (x - markDesignLeft * c,
                                                                         y - markDesignTop * c);

    juce::Path peak;
    peak.startNewSubPath (6.0f, 66.0f);
    peak.lineTo (24.0f, 42.0f);
    peak.lineTo (34.0f, 52.0f);
    peak.lineTo (52.0f, 22.0f);
    peak.lineTo (70.0f, 50.0f);
    peak.lineTo (78.0f, 42.0f);
    peak.lineTo (94.0f, 62.0f);

    // The curve starts where the peak ends, at (94, 62), so the two strokes join.
    juce::Path curve;
    curve.startNewSubPath (94.0f, 62.0f);
    curve.cubicTo (70.0f, 64.0f, 46.0f, 60.0f, 40.0f, 70.0f);
    curve.cubicTo (34.0f, 80.0f, 60.0f, 82.0f, 52.0f, 94.0f);

    // The stroke width is in pixels: the mark stays crisp at every size.
    const auto strokeType = roundStroke (stroke);

    g.setColour (colourA);
    g.strokePath (peak, strokeType, transform);
    g.setColour (colourB);
    g.strokePath (curve, strokeType, transform);
}

//==============================================================================
void drawBrandFooter (juce::Graphics& g, juce::Rectangle<float> bounds, const EditorPalette& palette)
{
    // d is the top of the 30-pixel strip at the bottom of bounds; the rule, the mark and the words
    // are all placed relative to it.
    const auto d = bounds.getBottom() - footerStripHeight;

    // The rule's alpha of 89 is scaled by 0.6, which gives about 53.
    g.setColour (palette.accentColour.withAlpha (footerRuleAlpha).withMultipliedAlpha (footerRuleFade));
    g.fillRect (juce::Rectangle<float> (footerMargin, d - 4.0f, bounds.getWidth() - 2.0f * footerMargin, 1.0f));

    drawLogoMark (g, 40.0f, d + 3.0f, footerMarkSize, palette.cream,
                  juce::Colour (EditorColours::footerTeal), footerMarkStroke);

    const auto regular = makeFont (footerWordHeight, 2, footerWordTracking);
    const juce::String makerWord ("KESTWOLD");
    const auto baseline = d + 17.0f;

    g.setColour (palette.cream);
    drawTrackedText (g, makerWord, regular, footerWordX, baseline, juce::Justification::left);

    // The second word follows the maker word's full advance plus a gap of six
    // tenths of a Regular capital A, so the pair reads as one name.
    const auto spacing = regular.getExtraKerningFactor() * regular.getHeight();
    // The tracking step is the font's extra kerning factor times its height. makerAdvance equals
    // the measured width unless that width is below one step, in which case it is one step. The
    // gap takes 0.6 of the capital A's width less one step; if A measured 9 pixels with a step of
    // 2.66, the gap would be about 3.8.
    const auto makerAdvance = juce::jmax (0.0f, measureLineWidth (regular, makerWord) - spacing) + spacing;
    const auto gap = 0.6f * juce::jmax (0.0f, measureLineWidth (regular, "A") - spacing);
    const auto secondX = footerWordX + makerAdvance + gap;

    g.setColour (juce::Colour (EditorColours::footerTeal));
    drawTrackedText (g, "AUDIO", makeFont (footerWordHeight, 1, footerWordTracking), secondX, baseline,
                     juce::Justification::left);
}

//==============================================================================
void drawKnobFace (juce::Graphics& g, juce::Rectangle<float> bounds, float pos, float start, float end,
                   juce::Colour accent, const std::array<juce::Colour, 2>& track, float opacity)
{
    const auto centre = bounds.getCentre();
    const auto cx = centre.x;
    const auto cy = centre.y;
    const auto R = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / knobBoundsToRadius;
    // The pointer angle interpolates linearly; with start -2.5, end 2.5 and pos 0.5 it is 0,
    // straight up.
    const auto angle = start + pos * (end - start);

    const auto arcRadius = knobArcRadius * R;
    const auto arcStroke = roundStroke (juce::jmax (knobArcWidth * R, knobArcMinWidth));

    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (track[0].withMultipliedAlpha (opacity));
    g.strokePath (trackArc, arcStroke);

    if (pos > knobValueArcThreshold)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, angle, true);
        g.setColour (accent.withMultipliedAlpha (opacity));
        g.strokePath (valueArc, arcStroke);
    }

    // The body is 2 pixels smaller in radius than R, so R 25 gives a 46-pixel body centred in
    // bounds.
    const auto D = 2.0f * (R - 2.0f);
    const auto bx = cx - D / 2.0f;
    const auto by = cy - D / 2.0f;

    // The shadow unit is at least 1 pixel. Rings grow by 3, 2 and 1 units and are shifted down by
    // 0.07 R; R 25 gives a unit of 1.25 and a drop of 1.75.
    const auto u = juce::jmax (knobShadowUnit * R, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (scaledAlpha (knobShadowAlpha * opacity)));

    for (int n = 3; n >= 1; --n)
    {
        const auto grow = (float) n * u;
        const auto side = juce::jmax (0.0f, D + 2.0f * grow);
        g.fillEllipse (bx - grow, by + knobShadowDrop * R - grow, side, side);
    }

    // The body fades from three times track[1]'s alpha (capped at 255) at the top to half of it at
    // the bottom; an alpha of 20 gives 60 and 10 before opacity.
    const auto baseAlpha = (float) track[1].getAlpha();
    const auto bodyTop = track[1].withAlpha (scaledAlpha (3.0f * baseAlpha)).withMultipliedAlpha (opacity);
    const auto bodyBottom = track[1].withAlpha ((juce::uint8) juce::roundToInt (baseAlpha * 0.5f))
                                .withMultipliedAlpha (opacity);
    g.setGradientFill (juce::ColourGradient (bodyTop, cx, by, bodyBottom, cx, by + D, false));
    g.fillEllipse (bx, by, D, D);

    // The rim is inset by half a pixel and shrunk by one pixel, so it lies just inside the body's
    // edge.
    const auto rimSide = juce::jmax (0.0f, D - 1.0f);
    g.setColour (juce::Colours::white.withAlpha (scaledAlpha (knobRimAlpha * opacity)));
    g.drawEllipse (bx + 0.5f, by + 0.5f, rimSide, rimSide, knobRimThickness);

    // The dot radius is at least 2 pixels, so it stays visible on small knobs.
    const auto dotRadius = juce::jmax (knobDotRadius * R, knobDotMinRadius);
    // The dot sits at 0.68 of the body radius, inside the body. sin and cos follow the
    // clockwise-from-12 convention: angle 0 puts it directly above the centre, and pi/2 puts it to
    // the right.
    const auto dotDistance = knobDotDistance * (R - 2.0f);
    const auto dotX = cx + std::sin (angle) * dotDistance;
    const auto dotY = cy - std::cos (angle) * dotDistance;
    g.setColour (accent.withMultipliedAlpha (opacity));
    g.fillEllipse (dotX - dotRadius, dotY - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
}

//==============================================================================
void drawButtonPlate (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted,
                      bool down, juce::Colour accent, float corner)
{
    // The plate is inset 1 pixel from bounds. A negative corner then becomes half of its height,
    // so 24-pixel bounds give a 22-pixel plate with a corner of 11, a pill shape.
    const auto p = bounds.reduced (1.0f);

    if (corner < 0.0f)
        corner = p.getHeight() / 2.0f;

    g.setColour (on ? accent.withAlpha (plateOnFillAlpha) : juce::Colours::white.withAlpha (plateOffFillAlpha));
    g.fillRoundedRectangle (p, corner);

    // The overlay goes over the fill: 0.06 white while pressed, stronger than the 0.03 on hover.
    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? plateDownOverlay : plateHoverOverlay));
        g.fillRoundedRectangle (p, corner);
    }

    // When on, the outline and dot take the full accent; when off they are faint white, and the
    // outline brightens on hover.
    g.setColour (on ? accent : juce::Colours::white.withAlpha (highlighted ? plateHoverOutline : plateOutline));
    g.drawRoundedRectangle (p.reduced (0.5f), corner, 1.0f);

    g.setColour (on ? accent : juce::Colours::white.withAlpha (plateOffDotAlpha));
    // The indicator dot is centred 12 pixels in from the plate's left edge and vertically centred.
    g.fillEllipse (p.getX() + plateDotInset - plateDotDiameter / 2.0f,
                   p.getCentreY() - plateDotDiameter / 2.0f,
                   plateDotDiameter, plateDotDiameter);
}
