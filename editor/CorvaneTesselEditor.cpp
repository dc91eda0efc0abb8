#include "editor/CorvaneTesselEditor.h"

#include "editor/DriveLamp.h"
#include "editor/PaintingRoutines.h"

#include <cmath>

namespace
{
    const juce::Colour backgroundTop { EditorColours::backgroundTop };
    const juce::Colour backgroundBase { EditorColours::backgroundBase };
    const juce::Colour accentColour { EditorColours::accentColour };
    const juce::Colour lightText { EditorColours::lightText };
    const juce::Colour cream { EditorColours::cream };
    const juce::Colour dimText { EditorColours::dimText };
    const juce::Colour sizzleRed { EditorColours::sizzleRed };

    constexpr int editorWidth = 820;
    constexpr int editorHeight = 510;
    constexpr int tickMilliseconds = 33;
    constexpr float curveSampleRate = 192000.0f;

    // Below these steps a change is invisible, so it costs no repaint and no
    // recomputation of the curve stage.
    constexpr float driveThreshold = 0.0001f;
    constexpr float lampThreshold = 0.003f;
    constexpr float levelThreshold = 0.002f;

    // Each tick the lamp moves this share of the way to its target, so it
    // glows up and fades out instead of flickering with the meter.
    constexpr float lampSmoothing = 0.3f;

    // A curve value is drawn at most this far beyond full scale, which keeps
    // the plot inside its well.
    constexpr float curveLimit = 1.08f;
    constexpr int curveSegments = 160;
    constexpr float levelDotThreshold = 0.003f;

    constexpr int repaintMargin = 4;

    // A host that stops sending blocks leaves the input level where it was.
    // After about 300 ms without a measured chunk, or two of the host's
    // blocks when they are longer (16,384 samples at 44.1 kHz come every
    // 371 ms), the lamp and the level dot fall back to rest as a meter does.
    constexpr int shortestTicksBeforeRest = 9;
    constexpr float blocksBeforeRest = 2.0f;
    constexpr int longestTicksBeforeRest = 1 << 20; // keeps any block length a count of ticks

    /** 0 below 0 (and for NaN), 1 above 1. */
    float clampUnit (float x) noexcept
    {
        if (! (x > 0.0f))
            return 0.0f;

        return x < 1.0f ? x : 1.0f;
    }

    /** How many ticks without a measured chunk rest the meter, for host blocks of this length. */
    int ticksBeforeRestFor (float hostBlockSeconds) noexcept
    {
        const float ticks = std::ceil (blocksBeforeRest * hostBlockSeconds * 1000.0f / (float) tickMilliseconds);

        if (! (ticks > (float) shortestTicksBeforeRest)) // NaN too
            return shortestTicksBeforeRest;

        return ticks < (float) longestTicksBeforeRest ? (int) ticks : longestTicksBeforeRest;
    }

    /** The region a panel asks to repaint: its rectangle in whole pixels with
        room for antialiased edges and the shadow. */
    juce::Rectangle<int> repaintAreaOf (juce::Rectangle<float> r)
    {
        return r.toNearestInt().expanded (repaintMargin);
    }

    /** The plot inside the CURVE panel r: the well, and the area onto which
        curve values from -1 to 1 map, with its half sizes and centre. */
    struct PlotArea
    {
        juce::Rectangle<float> well;
        float x0 = 0.0f, y0 = 0.0f, width = 0.0f, height = 0.0f;
        float hw = 0.0f, hh = 0.0f, cx = 0.0f, cy = 0.0f;
    };

    PlotArea plotAreaOf (juce::Rectangle<float> r)
    {
        PlotArea plot;
        plot.well = { r.getX() + 14.0f, r.getY() + 24.0f, r.getWidth() - 28.0f, r.getHeight() - 36.0f };
        plot.x0 = r.getX() + 28.0f;
        plot.y0 = r.getY() + 36.0f;
        plot.width = juce::jmax (0.0f, r.getWidth() - 56.0f);
        plot.height = juce::jmax (0.0f, r.getHeight() - 60.0f);
        plot.hw = plot.width * 0.5f;
        plot.hh = plot.height * 0.5f;
        plot.cx = plot.x0 + plot.hw;
        plot.cy = plot.y0 + plot.hh;
        return plot;
    }

    juce::String describeCharacter (int shownCharacter, int shownVariant)
    {
        const bool variant = shownVariant == 1;

        switch (juce::jlimit (0, 3, shownCharacter))
        {
            case 0:
                return variant ? "Pentode: a harder knee and more 3rd harmonic. Brighter, forward and cutting. The lows stay tight."
                               : "Triode: even harmonics, warm and round. The lows take a gentler path, so they stay tight.";
            case 1:
                return variant ? "30 ips: soft odd harmonics, a tighter low bump and more top end. Cleaner and punchier."
                               : "15 ips: soft odd harmonics, a deep low bump and rounded highs.";
            case 2:
                return "Transformer weight: the lows thicken and saturate first.";
            default:
                return "Two stages, pushed in the upper mids: grit and bite, up to full distortion. Stays smooth on top.";
        }
    }
}

//==============================================================================
CorvaneTesselEditor::CorvaneTesselEditor (CorvaneTesselProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit)
{
    addAndMakeVisible (versionTag);
    addAndMakeVisible (tubeSwitch);
    addAndMakeVisible (tapeSwitch);

    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (driveKnob);
    addAndMakeVisible (toneKnob);
    addAndMakeVisible (mixKnob);
    addAndMakeVisible (outputKnob);

    // A click or a drag on the selector is one touch of the parameter for the
    // host, from the press to the release, with every pick inside it.
    selector.options = makeCharacterChoices();
    selector.onGestureStart = [this] { if (characterParameter != nullptr) characterParameter->beginChangeGesture(); };
    selector.onSelect = [this] (int index) { setCharacter (index); };
    selector.onGestureEnd = [this] { if (characterParameter != nullptr) characterParameter->endChangeGesture(); };
    selector.setTooltip ("Character: click a name, or drag the switch");
    addAndMakeVisible (selector);

    tubeSwitch.setTooltip ("Tube: triode (warm, even harmonics) or pentode (brighter, more edge)");
    tapeSwitch.setTooltip ("Tape: 15 ips (warmer, softer top) or 30 ips (cleaner, tighter low end)");

    curveStage.prepare (curveSampleRate);

    setSize (editorWidth, editorHeight);

    // The first tick fills every shown value, so the first paint already shows the parameters.
    timerCallback();
    startTimer (tickMilliseconds);
}

CorvaneTesselEditor::~CorvaneTesselEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void CorvaneTesselEditor::resized()
{
    // The window has one size. Whatever else is set (the framework's client
    // rounds the size up both ways at each change of display scale, and a
    // host may ask for any size) gets the editor's own back, so neither
    // drifts nor stretches the layout; the client then reports that size.
    if (getWidth() != editorWidth || getHeight() != editorHeight)
    {
        setSize (editorWidth, editorHeight);
        return;
    }

    const auto width = getWidth();
    const auto height = getHeight();

    versionTag.setBounds (width - 336, height - 22, 300, 14);
    lampBounds = { static_cast<float> (width) - 56.0f - 12.0f, 36.0f, 24.0f, 24.0f };
    curveBounds = { 262.0f, 104.0f, 298.0f, 238.0f };
    characterBounds = { 584.0f, 104.0f, 204.0f, 340.0f };

    driveKnob.setBounds (35, 111, 210, 300);
    toneKnob.setBounds (262, 366, 99, 96);
    mixKnob.setBounds (361, 366, 99, 96);
    outputKnob.setBounds (460, 366, 99, 96);

    selector.knobRadius = 24.0f;
    selector.setBounds (596, 127, 180, 148);

    tubeLabelBounds = { 600, 290, 176, 20 };
    tapeLabelBounds = { 600, 320, 176, 20 };
    tubeSwitch.setBounds (676, 290, 100, 20);
    tapeSwitch.setBounds (676, 320, 100, 20);
    descriptionBounds = { 600.0f, 362.0f, 176.0f, 70.0f };

    staticLayer.setLayout (getLocalBounds(), { repaintAreaOf (lampBounds), repaintAreaOf (curveBounds) });
}

//==============================================================================
void CorvaneTesselEditor::timerCallback()
{
    // The same rule as the audio thread's, so the window shows what is heard.
    const auto selection = selectCharacter (characterValue->load(),
                                            processorRef.tubeTypeValue->load(),
                                            processorRef.tapeSpeedValue->load());
    const int character = selection.characterIndex;
    const int variant = selection.variant ? 1 : 0;
    const auto drive = driveValue->load();

    bool curveChanged = false;

    if (character != shownCharacter || variant != shownVariant)
    {
        shownVariant = variant;
        shownCharacter = character;

        const auto setActive = [] (MiniSwitch& miniSwitch, bool shouldBeActive)
        {
            if (miniSwitch.active != shouldBeActive)
            {
                miniSwitch.active = shouldBeActive;
                miniSwitch.repaint();
            }
        };

        setActive (tubeSwitch, character == 0);
        setActive (tapeSwitch, character == 1);

        selector.selectedIndex = character;
        selector.repaint();

        repaint (repaintAreaOf (characterBounds));
        curveChanged = true;
    }

    if (std::abs (drive - lastDrive) > driveThreshold)
    {
        lastDrive = drive;
        curveChanged = true;
    }

    if (curveChanged)
        curveStage.setParameters (character, drive, variant);

    const auto levelUpdates = processorRef.inputLevelUpdates.load();
    const int ticksBeforeRest = ticksBeforeRestFor (processorRef.hostBlockSeconds.load());

    if (levelUpdates != lastLevelUpdates || lampLevel < 0.0f)
        ticksWithoutAudio = 0;
    else if (ticksWithoutAudio < ticksBeforeRest)
        ++ticksWithoutAudio;

    lastLevelUpdates = levelUpdates;
    const bool atRest = ticksWithoutAudio >= ticksBeforeRest;

    // The lamp glows with drive and a little with the input; Sizzle tints it red.
    const auto lampInput = atRest ? 0.0f : processorRef.inputLevel.load();
    const auto inputFactor = clampUnit (2.0f * lampInput) * 0.24f + 0.88f;
    const auto shapedDrive = std::pow (drive, 0.8f);
    auto lampTarget = clampUnit ((shapedDrive * 0.78f) * inputFactor + 0.22f);
    auto sizzleTarget = 0.0f;

    if (character == 3)
    {
        lampTarget = lampTarget * 0.8f;
        sizzleTarget = clampUnit (shapedDrive * inputFactor);
    }

    auto newLamp = lampTarget;
    auto newSizzle = sizzleTarget;

    if (lampLevel >= 0.0f)
    {
        newLamp = (lampTarget - lampLevel) * lampSmoothing + lampLevel;
        newSizzle = (sizzleTarget - sizzleAmount) * lampSmoothing + sizzleAmount;
    }

    const bool lampMoved = std::abs (newLamp - lampLevel) > lampThreshold
                        || std::abs (newSizzle - sizzleAmount) > lampThreshold;
    sizzleAmount = newSizzle;
    lampLevel = newLamp;

    // The dot takes a reading of its own, the newest at this point of the tick.
    const auto level = atRest ? 0.0f : clampUnit (processorRef.inputLevel.load());
    const bool levelMoved = std::abs (level - shownLevel) > levelThreshold;
    shownLevel = level;

    if (lampMoved)
        repaint (repaintAreaOf (lampBounds));

    if (curveChanged || levelMoved)
        repaint (repaintAreaOf (curveBounds));
}

void CorvaneTesselEditor::setCharacter (int index)
{
    if (characterParameter == nullptr)
        return;

    // Sent even when unchanged, so that the host records every click.
    const auto& range = characterParameter->getNormalisableRange();
    const auto normalisedValue = range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (index)));
    characterParameter->setValueNotifyingHost (normalisedValue);
}

//==============================================================================
void CorvaneTesselEditor::paint (juce::Graphics& g)
{
    // A tick repaints the lamp and the plot, where the static layer comes from
    // the cache; wherever else a repaint reaches, the layer is painted anew.
    if (! staticLayer.draw (g, [this] (juce::Graphics& layer) { paintStaticLayer (layer); }))
        paintStaticLayer (g);

    paintLiveLayer (g);
}

void CorvaneTesselEditor::paintStaticLayer (juce::Graphics& g) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const EditorPalette palette; // the seven editor colours

    g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f,
                                             backgroundBase.darker (0.4f), 0.0f, height, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, height));

    g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (89)));
    g.fillRect (juce::Rectangle<float> (0.0f, 84.0f, width, 1.0f));

    drawTitleRuns (g, 40.0f, 48.0f, { { "CORVANE", lightText }, { "TESSEL", accentColour } }, 34.0f);

    g.setColour (dimText);
    drawTrackedText (g, "WARM SATURATION", makeFont (9.0f, 3, 0.2f), 41.0f, 66.0f, juce::Justification::left);

    drawCurvePanel (g, curveBounds);
    drawPanel (g, characterBounds, EditorPalette(), "CHARACTER", 10.0f);

    // Separates the plot from the row of small knobs below it.
    g.setColour (accentColour.withAlpha (static_cast<juce::uint8> (89)).withMultipliedAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (262.0f, 356.0f, 298.0f, 1.0f));

    drawBrandFooter (g, { 0.0f, 0.0f, width, height }, palette);
}

void CorvaneTesselEditor::paintLiveLayer (juce::Graphics& g) const
{
    drawDriveLamp (g, lampBounds, lampLevel, sizzleAmount);
    drawCurvePlot (g, curveBounds);

    juce::AttributedString description;
    description.append (describeCharacter (shownCharacter, shownVariant), makeFont (9.0f, 2, 0.01f), cream);
    description.setLineSpacing (2.8f);

    // Not clipped to the box, so a text longer than it stays whole instead of losing its last line.
    juce::TextLayout descriptionLayout;
    descriptionLayout.createLayout (description, descriptionBounds.getWidth());
    descriptionLayout.draw (g, descriptionBounds);

    const auto rowLabelFont = makeFont (9.69f, 3, 0.07f);
    const auto drawRowLabel = [&] (int characterIndex, const juce::String& text, juce::Rectangle<int> box)
    {
        g.setColour (characterIndex == shownCharacter ? accentColour : dimText);
        drawTrackedText (g, text, rowLabelFont, static_cast<float> (box.getX()),
                         static_cast<float> (box.getY() + box.getHeight() / 2 + 3), juce::Justification::left);
    };

    drawRowLabel (0, "TUBE", tubeLabelBounds);
    drawRowLabel (1, "TAPE", tapeLabelBounds);
}

void CorvaneTesselEditor::drawCurvePanel (juce::Graphics& g, juce::Rectangle<float> r) const
{
    const auto plot = plotAreaOf (r);

    drawPanel (g, r, EditorPalette(), "CURVE", 10.0f);

    g.setColour (juce::Colour (0xff000000).withAlpha (static_cast<juce::uint8> (92)));
    g.fillRoundedRectangle (plot.well, 7.0f);

    g.setColour (juce::Colour (0xffffffff).withAlpha (static_cast<juce::uint8> (13)));

    for (int k = -2; k <= 2; ++k)
    {
        const auto step = static_cast<float> (k);
        g.fillRect (juce::Rectangle<float> (plot.x0, plot.cy + step * plot.hh * 0.5f - 0.5f, plot.width, 1.0f));
        g.fillRect (juce::Rectangle<float> (plot.cx + step * plot.hw * 0.5f - 0.5f, plot.y0, 1.0f, plot.height));
    }

    // The unity line, so the eye can read how far the curve bends away from clean.
    juce::Path diagonal;
    diagonal.startNewSubPath (plot.cx - plot.hw, plot.cy + plot.hh);
    diagonal.lineTo (plot.cx + plot.hw, plot.cy - plot.hh);

    const float dashLengths[] { 3.0f, 4.0f };
    juce::Path dashedDiagonal;
    juce::PathStrokeType (1.0f).createDashedStroke (dashedDiagonal, diagonal, dashLengths, 2, {}, 1.0f);
    g.setColour (cream.withAlpha (static_cast<juce::uint8> (46)));
    g.fillPath (dashedDiagonal);
}

void CorvaneTesselEditor::drawCurvePlot (juce::Graphics& g, juce::Rectangle<float> r) const
{
    const auto plot = plotAreaOf (r);
    juce::Path curve;

    for (int i = 0; i <= curveSegments; ++i)
    {
        const auto u = static_cast<float> (i + i) / static_cast<float> (curveSegments) - 1.0f;
        const auto v = juce::jlimit (-curveLimit, curveLimit, curveStage.transfer (u));
        const juce::Point<float> point { plot.cx + u * plot.hw, plot.cy - v * plot.hh };

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    const auto curveColour = shownCharacter == 3 ? sizzleRed : accentColour;

    // The curve and the level dot stay inside the well even where they clamp.
    g.saveState();
    g.reduceClipRegion (plot.well.toNearestInt());
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (shownLevel > levelDotThreshold)
    {
        const auto v = juce::jlimit (-curveLimit, curveLimit, curveStage.transfer (shownLevel));
        const juce::Point<float> dot { plot.cx + shownLevel * plot.hw, plot.cy - v * plot.hh };

        g.setColour (curveColour.withAlpha (static_cast<juce::uint8> (51)));
        g.fillEllipse (dot.x - 7.0f, dot.y - 7.0f, 14.0f, 14.0f);
        g.setColour (curveColour);
        g.fillEllipse (dot.x - 3.0f, dot.y - 3.0f, 6.0f, 6.0f);
    }

    g.restoreState();

    g.setColour (dimText);
    drawTrackedText (g, "OUT", makeFont (7.5f, 2, 0.0f), plot.cx, plot.y0 + 12.0f,
                     juce::Justification::horizontallyCentred);
    drawTrackedText (g, "IN", makeFont (7.5f, 2, 0.0f), plot.x0 + plot.width - 4.0f, plot.y0 + plot.height - 6.0f,
                     juce::Justification::right);
}
