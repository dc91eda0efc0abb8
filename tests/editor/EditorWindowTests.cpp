/*
 * Tests the plugin editor window through EditorHarness, which opens the editor on a processor,
 * ticks its timer by hand, sets parameters and the input level, and exposes the child components,
 * requested repaint areas and logged paint fills. The helpers in the anonymous namespace do
 * several jobs: they find the selector and the two mini switches, read the drive lamp and the
 * level dot from one logged paint, play sine blocks through the processor, and record host
 * notifications. The tests check the fixed layout and size, and how each tick maps parameter
 * values to what is shown and repainted. They also cover the lamp's smoothing and tint, when the
 * meter rests, and how selector presses reach the host as gestures. Values set before open() are
 * expected on screen without any extra tick.
 */
#include "editor/EditorHarness.h"
#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

namespace
{
    using editortest::EditorHarness;
    using editortest::RepaintLog;

    // Areas the editor asks to repaint at its fixed size: its panels grown by 4.
    const juce::Rectangle<int> lampArea { 748, 32, 32, 32 };
    const juce::Rectangle<int> curveArea { 258, 100, 306, 246 };
    const juce::Rectangle<int> characterArea { 580, 100, 212, 348 };

    // Child components, in the editor's coordinates.
    const juce::Rectangle<int> selectorBounds { 596, 127, 180, 148 };
    // Both switch rectangles serve twice: as the expected child bounds and as repaint areas,
    // because a tick that changes a switch repaints exactly its bounds.
    const juce::Rectangle<int> tubeSwitchBounds { 676, 290, 100, 20 };
    const juce::Rectangle<int> tapeSwitchBounds { 676, 320, 100, 20 };

    SelectorSwitch& selectorOf (EditorHarness& harness)
    {
        // Assumes an open editor; the first selector the harness finds is the one every test
        // drives.
        return *harness.childrenOfType<SelectorSwitch>().front();
    }

    // The two mini switches are told apart only by the order the harness finds them in: first the
    // tube switch, then the tape switch; ControlsSitAtTheirFixedPlaces pins that order through
    // their bounds and tooltips.
    MiniSwitch& tubeSwitchOf (EditorHarness& harness) { return *harness.childrenOfType<MiniSwitch>().at (0); }
    MiniSwitch& tapeSwitchOf (EditorHarness& harness) { return *harness.childrenOfType<MiniSwitch>().at (1); }

    /** What the painted drive lamp shows: the alpha and colour of its core
        and the alpha of its halo (-1 when none is drawn). */
    struct LampReading
    {
        int coreAlpha = -1;
        juce::Colour coreColour;
        int haloAlpha = -1;
    };

    // Paints the editor once into a log and picks out the fills whose rectangles match the lamp's
    // core and halo. A field stays -1 unless exactly one fill lands there, so a missing or doubled
    // circle shows up as a wrong value. The core colour is kept at full alpha, so colour and
    // brightness can be compared separately.
    LampReading readLamp (CorvaneTesselEditor& editor)
    {
        editortest::LoggedPaint painted (editor);
        LampReading reading;

        // Core circle 9 across centred at (764, 48), i.e. 759.5 + 4.5 and 43.5 + 4.5; the halo
        // below is 14 across around the same centre.
        const auto cores = painted.log.fillsAt ({ 759.5f, 43.5f, 9.0f, 9.0f });
        if (cores.size() == 1)
        {
            reading.coreAlpha = cores.front().colour.getAlpha();
            reading.coreColour = cores.front().colour.withAlpha (1.0f);
        }

        const auto halos = painted.log.fillsAt ({ 757.0f, 41.0f, 14.0f, 14.0f });
        if (halos.size() == 1)
            reading.haloAlpha = halos.front().colour.getAlpha();

        return reading;
    }

    /** True when the painted plot shows the level dot: the curve, the halo and
        the dot are clipped to the well, the curve alone when there is no dot. */
    bool showsLevelDot (CorvaneTesselEditor& editor)
    {
        editortest::LoggedPaint painted (editor);
        // The plot well, in editor coordinates, lies inside curveArea (258..564 by 100..346).
        const juce::Rectangle<int> well { 276, 128, 270, 202 };
        const auto clippedToTheWell = std::count_if (painted.log.fills.begin(), painted.log.fills.end(),
                                                     [&] (const auto& fill) { return fill.clip == well; });
        // Exactly three fills clipped to the well means the curve, the halo and the dot; any other
        // count reads as no dot.
        return clippedToTheWell == 3;
    }

    /** Blocks of a sine at the amplitude through the processor, as a host plays them. */
    void playSine (CorvaneTesselProcessor& processor, float amplitude, int blocks, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, amplitude * std::sin (0.0627f * (float) (block * blockSize + i)));

            processor.processBlock (buffer, midi);
        }
    }

    /** The core's alpha for a lamp level: 89 when dark, 255 at full glow. */
    int coreAlphaFor (float lampLevel)
    {
        // Examples: level 0 gives 0.35 × 255 = 89.25, rounded to 89; level 0.22 gives 0.493 × 255
        // = 125.7, rounded to 126; level 1 gives 255.
        return juce::roundToInt (255.0f * (0.35f + 0.65f * lampLevel));
    }

    /** Listens as the host does: every value change and gesture of the processor. */
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // Values are written with four decimals, so a pick of 2/3 is recorded as "0.6667", the
            // form the gesture tests compare against.
            events.push_back ("set " + juce::String (index) + " " + juce::String (value, 4));
        }

        // Changes other than parameter values and gestures are ignored, so events holds only what
        // the gesture tests compare.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + juce::String (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + juce::String (index));
        }

        // Kept in arrival order; the tests compare whole sequences, so both order and count
        // matter.
        std::vector<juce::String> events;
    };

    int characterParameterIndex (CorvaneTesselProcessor& processor)
    {
        // The host identifies parameters by index, so expected event strings are built from the
        // character parameter's index.
        return processor.parameters.getParameter (ParameterIds::character)->getParameterIndex();
    }
}

//==============================================================================
TEST (EditorWindow, ControlsSitAtTheirFixedPlaces)
{
    EditorHarness harness;
    auto& editor = harness.open();

    // The editor is fixed at 820 by 510, and its timer runs every 33 ms, about 30 ticks a second.
    EXPECT_EQ (editor.getWidth(), 820);
    EXPECT_EQ (editor.getHeight(), 510);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);

    const auto knobs = harness.childrenOfType<Knob>();
    ASSERT_EQ (knobs.size(), 4u);
    EXPECT_EQ (knobs[0]->getBounds(), juce::Rectangle<int> (35, 111, 210, 300));
    // The three small knobs sit side by side 99 pixels apart, at x 262, 361 and 460.
    EXPECT_EQ (knobs[1]->getBounds(), juce::Rectangle<int> (262, 366, 99, 96));
    EXPECT_EQ (knobs[2]->getBounds(), juce::Rectangle<int> (361, 366, 99, 96));
    EXPECT_EQ (knobs[3]->getBounds(), juce::Rectangle<int> (460, 366, 99, 96));

    auto& selector = selectorOf (harness);
    EXPECT_EQ (selector.getBounds(), selectorBounds);
    EXPECT_EQ (selector.knobRadius, 24.0f);
    EXPECT_EQ (selector.options, makeCharacterChoices());
    EXPECT_EQ (selector.getTooltip(), "Character: click a name, or drag the switch");

    ASSERT_EQ (harness.childrenOfType<MiniSwitch>().size(), 2u);
    EXPECT_EQ (tubeSwitchOf (harness).getBounds(), tubeSwitchBounds);
    EXPECT_EQ (tapeSwitchOf (harness).getBounds(), tapeSwitchBounds);
    EXPECT_EQ (tubeSwitchOf (harness).getTooltip(), "Tube: triode (warm, even harmonics) or pentode (brighter, more edge)");
    EXPECT_EQ (tapeSwitchOf (harness).getTooltip(), "Tape: 15 ips (warmer, softer top) or 30 ips (cleaner, tighter low end)");

    const auto tags = harness.childrenOfType<tamsel::VersionTag>();
    ASSERT_EQ (tags.size(), 1u);
    EXPECT_EQ (tags.front()->getBounds(), juce::Rectangle<int> (484, 488, 300, 14));

    // The tooltip window is a hidden child until a tip shows.
    const auto tooltipWindows = harness.childrenOfType<juce::TooltipWindow>();
    ASSERT_EQ (tooltipWindows.size(), 1u);
    EXPECT_FALSE (tooltipWindows.front()->isVisible());

    // Every control draws with the editor's look-and-feel.
    EXPECT_NE (dynamic_cast<CorvaneLookAndFeel*> (&knobs[0]->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CorvaneLookAndFeel*> (&selector.getLookAndFeel()), nullptr);
}

TEST (EditorWindow, AnyOtherSizeIsAnsweredWithItsOwn)
{
    EditorHarness harness;
    auto& editor = harness.open();

    // As a host or the client's rounding at a display scale would set it.
    for (const auto size : { juce::Point<int> (1000, 700), { 822, 512 }, { 819, 509 }, { 100, 50 } })
    {
        // Larger, slightly off and much smaller sizes all snap back to 820 by 510, and the version
        // tag keeps its place.
        editor.setSize (size.x, size.y);
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (820, 510)) << size.toString();
        EXPECT_EQ (harness.childrenOfType<tamsel::VersionTag>().front()->getBounds(), juce::Rectangle<int> (484, 488, 300, 14))
            << size.toString();
    }
}

TEST (EditorWindow, FirstTickShowsTheParametersBeforeTheFirstPaint)
{
    EditorHarness harness;
    // Both values are set before open() and checked without calling tick(), so opening has to run
    // the first update itself.
    harness.setParameter (ParameterIds::character, 1.0f);
    harness.setParameter (ParameterIds::drive, 1.0f);
    auto& editor = harness.open();

    EXPECT_EQ (selectorOf (harness).selectedIndex, 1);
    EXPECT_FALSE (tubeSwitchOf (harness).active);
    EXPECT_TRUE (tapeSwitchOf (harness).active);

    // The lamp takes its target at once instead of gliding up from dark.
    EXPECT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (0.9064f));
}

TEST (EditorWindow, CharacterIndexIsTruncatedThenClamped)
{
    struct Case { float raw; int shown; };
    // The raw value is truncated toward zero and then clamped to 0..3: 2.9 gives 2, 0.99 gives 0,
    // -0.5 gives 0 and 7 gives 3.
    const Case cases[] { { 2.9f, 2 }, { -0.5f, 0 }, { 7.0f, 3 }, { 1.0f, 1 }, { 0.99f, 0 }, { 3.0f, 3 } };

    EditorHarness harness;
    harness.open();

    for (const auto& c : cases)
    {
        // Start from a different character so that every case is a change.
        harness.setRawValue (ParameterIds::character, c.shown == 1 ? 2.0f : 1.0f);
        harness.tick();
        harness.setRawValue (ParameterIds::character, c.raw);
        harness.tick();

        EXPECT_EQ (selectorOf (harness).selectedIndex, c.shown) << "raw " << c.raw;
        // The tube switch is lit only for character 0 and the tape switch only for character 1.
        EXPECT_EQ (tubeSwitchOf (harness).active, c.shown == 0) << "raw " << c.raw;
        EXPECT_EQ (tapeSwitchOf (harness).active, c.shown == 1) << "raw " << c.raw;
    }
}

//==============================================================================
TEST (EditorWindow, TickRepaintsOnlyWhatChanged)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorHarness&)> change;
        std::vector<juce::Rectangle<int>> repainted;
    };

    // Each case starts from Tube, drive 0.3 and silence. A drive step of 0.0001 stays under the
    // threshold and 0.0002 repaints the curve; a large step also moves the lamp. A level of 0.002
    // is ignored and 0.0021 repaints the curve. The tape switch appears only when going to Tape,
    // and the lamp only when going to Sizzle. A tube type of exactly 0.5 stays Triode while 0.51
    // turns Pentode. Areas are compared in order.
    const std::vector<Case> cases {
        { "nothing", [] (EditorHarness&) {}, {} },
        { "drive by 0.0001", [] (EditorHarness& h) { h.setRawValue (ParameterIds::drive, 0.3001f); }, {} },
        { "drive by 0.0002", [] (EditorHarness& h) { h.setRawValue (ParameterIds::drive, 0.3002f); }, { curveArea } },
        { "drive to 0.8", [] (EditorHarness& h) { h.setRawValue (ParameterIds::drive, 0.8f); }, { lampArea, curveArea } },
        { "level by 0.002", [] (EditorHarness& h) { h.setInputLevel (0.002f); }, {} },
        { "level by 0.0021", [] (EditorHarness& h) { h.setInputLevel (0.0021f); }, { curveArea } },
        { "Tube to Tape", [] (EditorHarness& h) { h.setRawValue (ParameterIds::character, 1.0f); },
          { tubeSwitchBounds, tapeSwitchBounds, selectorBounds, characterArea, curveArea } },
        { "Tube to Iron", [] (EditorHarness& h) { h.setRawValue (ParameterIds::character, 2.0f); },
          { tubeSwitchBounds, selectorBounds, characterArea, curveArea } },
        { "Tube to Sizzle", [] (EditorHarness& h) { h.setRawValue (ParameterIds::character, 3.0f); },
          { tubeSwitchBounds, selectorBounds, characterArea, lampArea, curveArea } },
        { "Triode to Pentode", [] (EditorHarness& h) { h.setRawValue (ParameterIds::tubeType, 0.51f); },
          { selectorBounds, characterArea, curveArea } },
        { "tube type to exactly 0.5", [] (EditorHarness& h) { h.setRawValue (ParameterIds::tubeType, 0.5f); }, {} },
        { "tape speed while Tube", [] (EditorHarness& h) { h.setRawValue (ParameterIds::tapeSpeed, 1.0f); }, {} },
    };

    for (const auto& c : cases)
    {
        // Tube, drive 0.3 and silence, settled.
        EditorHarness harness;
        harness.open();
        harness.tick();

        auto& log = RepaintLog::attachTo (*harness.editor);
        c.change (harness);
        // Clearing after the change leaves only the areas requested by the tick under test.
        log.areas.clear();
        harness.tick();

        EXPECT_EQ (log.areas, c.repainted) << c.what;
    }
}

TEST (EditorWindow, VariantSwitchesOfOtherCharactersChangeNothingShown)
{
    EditorHarness harness;
    harness.setParameter (ParameterIds::character, 2.0f);
    harness.open();
    harness.tick();

    auto& log = RepaintLog::attachTo (*harness.editor);
    harness.setRawValue (ParameterIds::tubeType, 1.0f);
    harness.setRawValue (ParameterIds::tapeSpeed, 1.0f);
    harness.tick();

    // With Iron shown, neither variant switch alters anything, so no area is repainted.
    EXPECT_TRUE (log.areas.empty());
}

TEST (EditorWindow, DriveThresholdCountsFromTheLastRecomputedDrive)
{
    EditorHarness harness;
    harness.open();
    harness.tick();
    auto& log = RepaintLog::attachTo (*harness.editor);

    // Two small steps: the first stays within 0.0001 of the drive the curve
    // was made for, the second, counted from that same drive, goes beyond it.
    harness.setRawValue (ParameterIds::drive, 0.30008f);
    log.areas.clear();
    harness.tick();
    EXPECT_TRUE (log.areas.empty());

    harness.setRawValue (ParameterIds::drive, 0.30016f);
    log.areas.clear();
    harness.tick();
    EXPECT_EQ (log.areas, std::vector<juce::Rectangle<int>> { curveArea });
}

//==============================================================================
TEST (EditorWindow, LampTargetsOnTheFirstTick)
{
    struct Case { int character; float drive; float level; float lamp; bool tinted; };
    // The level is clamped: a negative level counts as silence, and 0.5 and 7.0 both drive the
    // lamp to full. Only Sizzle at drive 1 with signal tints it.
    const Case cases[] {
        { 0, 0.0f, 0.0f, 0.22f, false },
        { 3, 0.0f, 0.0f, 0.176f, false },
        { 0, 1.0f, 0.0f, 0.9064f, false },
        { 0, 1.0f, -1.0f, 0.9064f, false }, // a negative level counts as silence
        { 1, 1.0f, 0.5f, 1.0f, false },
        { 2, 1.0f, 7.0f, 1.0f, false },
        { 3, 1.0f, 0.5f, 0.8f, true },
    };

    const juce::Colour accentColour { 0xffd4845f };
    // The tinted core lies 60% of the way from the accent colour to the Sizzle red.
    const juce::Colour tintedColour = accentColour.interpolatedWith (juce::Colour (0xffcc5750), 0.6f);

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.setParameter (ParameterIds::character, (float) c.character);
        harness.setParameter (ParameterIds::drive, c.drive);
        harness.setInputLevel (c.level);
        auto& editor = harness.open();

        const auto lamp = readLamp (editor);
        const auto where = ::testing::Message() << "character " << c.character << " drive " << c.drive << " level " << c.level;
        EXPECT_EQ (lamp.coreAlpha, coreAlphaFor (c.lamp)) << where;
        // The halo alpha scales with the lamp level: at level 1 it is 0.18 × 255 = 45.9, rounded
        // to 46.
        EXPECT_EQ (lamp.haloAlpha, juce::roundToInt (255.0f * 0.18f * c.lamp)) << where;
        EXPECT_EQ (lamp.coreColour, c.tinted ? tintedColour : accentColour) << where;
    }
}

TEST (EditorWindow, LampMovesThirtyPercentPerTick)
{
    EditorHarness harness;
    harness.setParameter (ParameterIds::drive, 0.0f);
    auto& editor = harness.open();
    ASSERT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (0.22f));

    harness.setRawValue (ParameterIds::drive, 1.0f);
    harness.tick();
    // Each tick covers 30% of the remaining distance to the target: 0.22 + 0.6864 × 0.3 ≈ 0.4259,
    // then 0.4259 + 0.4805 × 0.3 ≈ 0.5701.
    const auto once = 0.22f + (0.9064f - 0.22f) * 0.3f;
    EXPECT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (once));

    harness.tick();
    EXPECT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (once + (0.9064f - once) * 0.3f));
}

TEST (EditorWindow, LeavingSizzleFadesTheTintOut)
{
    EditorHarness harness;
    harness.setParameter (ParameterIds::character, 3.0f);
    harness.setParameter (ParameterIds::drive, 1.0f);
    harness.setInputLevel (0.5f);
    auto& editor = harness.open();

    const juce::Colour accentColour { 0xffd4845f };
    const juce::Colour sizzleRed { 0xffcc5750 };
    ASSERT_EQ (readLamp (editor).coreColour, accentColour.interpolatedWith (sizzleRed, 0.6f));

    harness.setRawValue (ParameterIds::character, 0.0f);
    harness.tick();
    // The tint amount is multiplied by 0.7 each tick, here 0.6 × 0.7 = 0.42.
    EXPECT_EQ (readLamp (editor).coreColour, accentColour.interpolatedWith (sizzleRed, 0.6f * 0.7f));

    // After 40 more ticks the tint is about 0.42 × 0.7^40 ≈ 3e-7, which rounds away in 8-bit
    // colour, leaving the plain accent colour.
    for (int i = 0; i < 40; ++i)
        harness.tick();

    EXPECT_EQ (readLamp (editor).coreColour, accentColour);
}

TEST (EditorWindow, LampAndDotStayWhileBlocksComeAndRestWhenTheyStop)
{
    // The processor plays blocks in real time while the editor ticks every
    // 33 ms: a short block comes several times a tick, a long one (16,384
    // samples at 44.1 kHz, 371 ms) once in 11 ticks. The meter rests once no
    // block has come for the longer of about 300 ms and two blocks.
    // Each plays well past its rest time, so a meter that stopped seeing the
    // blocks would rest while they still come.
    struct Case { int blockSize; double playMs; int fewestTicksToRest, mostTicksToRest; };
    // A block of 512 lasts 11.6 ms, so the rest is set by roughly 300 ms, about 9 ticks. A block
    // of 16,384 lasts 371.5 ms, so two blocks take about 743 ms, about 22.5 ticks. The lower bound
    // of 12 is more than one gap of about 11.3 ticks.
    const Case cases[] { { 512, 700.0, 8, 10 }, { 16384, 1300.0, 12, 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (c.blockSize));
        EditorHarness harness;
        harness.setParameter (ParameterIds::drive, 1.0f);
        // Both calls receive the block size the loop plays, so the processor is prepared for
        // exactly those blocks.
        harness.processor.setRateAndBufferSizeDetails (44100.0, c.blockSize);
        harness.processor.prepareToPlay (44100.0, c.blockSize);
        // One block is played before opening, so the first update already has a level to show.
        playSine (harness.processor, 0.8f, 1, c.blockSize);
        auto& editor = harness.open();

        const double blockMs = 1000.0 * c.blockSize / 44100.0;
        double nextBlockMs = blockMs;
        int ticksWithoutDot = 0;

        // The clock is simulated: every block due by nowMs is played, then the editor ticks once;
        // no real time passes.
        for (double nowMs = 33.0; nowMs < c.playMs; nowMs += 33.0)
        {
            for (; nextBlockMs <= nowMs; nextBlockMs += blockMs)
                playSine (harness.processor, 0.8f, 1, c.blockSize);

            harness.tick();
            ticksWithoutDot += showsLevelDot (editor) ? 0 : 1;
        }

        EXPECT_EQ (ticksWithoutDot, 0) << "the dot went while blocks came";
        // At drive 1 with a 0.8 signal the lamp sits at full glow.
        EXPECT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (1.0f));

        // No block comes any more.
        int ticksToRest = 0;
        // The 100-tick cap ends the loop if the meter never rests.
        while (ticksToRest < 100 && showsLevelDot (editor))
        {
            harness.tick();
            ++ticksToRest;
        }

        // Prints the measured counts for reading; only the expectations below decide the result.
        std::cout << "[ measured ] blocks of " << c.blockSize << ": ticks without the dot while they came "
                  << ticksWithoutDot << ", ticks to rest after the last " << ticksToRest << std::endl;
        EXPECT_GE (ticksToRest, c.fewestTicksToRest) << "gone within the gap between two blocks";
        EXPECT_LE (ticksToRest, c.mostTicksToRest);

        // The lamp glides to its glow without input (drive 1: 0.9064).
        for (int i = 0; i < 30; ++i)
            harness.tick();

        EXPECT_EQ (readLamp (editor).coreAlpha, coreAlphaFor (0.9064f));

        // The first block that comes again shows at once.
        playSine (harness.processor, 0.8f, 1, c.blockSize);
        harness.tick();
        EXPECT_TRUE (showsLevelDot (editor));
    }
}

TEST (EditorWindow, TheMeterRestsAtOnceWhenTheHostReleasesOrPreparesTheProcessor)
{
    struct Case { const char* what; std::function<void (CorvaneTesselProcessor&)> hostCall; };
    const std::vector<Case> cases {
        { "releaseResources", [] (CorvaneTesselProcessor& p) { p.releaseResources(); } },
        { "releaseResources, then prepareToPlay", [] (CorvaneTesselProcessor& p) { p.releaseResources(); p.prepareToPlay (48000.0, 512); } },
        { "prepareToPlay again", [] (CorvaneTesselProcessor& p) { p.prepareToPlay (44100.0, 256); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorHarness harness;
        harness.processor.prepareToPlay (48000.0, 512);
        playSine (harness.processor, 0.8f, 50);
        // The processor publishes its input level atomically; 50 blocks of a 0.8 sine should bring
        // it within 0.02 of 0.8.
        ASSERT_NEAR (harness.processor.inputLevel.load(), 0.8f, 0.02f);

        auto& editor = harness.open();
        ASSERT_TRUE (showsLevelDot (editor));

        c.hostCall (harness.processor);
        // The host call itself zeroes the level before any tick, so the next tick hides the dot at
        // once.
        EXPECT_EQ (harness.processor.inputLevel.load(), 0.0f);

        harness.tick();
        EXPECT_FALSE (showsLevelDot (editor));
    }
}

//==============================================================================
TEST (EditorWindow, SelectorPicksReachTheHostAsOneGesturePerPress)
{
    EditorHarness harness;
    harness.open();
    HostListener host;
    harness.processor.addListener (&host);
    const auto index = juce::String (characterParameterIndex (harness.processor));
    const auto begin = "begin " + index, end = "end " + index;
    const auto set = [&] (const char* value) { return "set " + index + " " + value; };

    // A press on the "IRON" label, right of the knob and up: the gesture
    // opens with the pick and stays open until the release.
    auto& selector = selectorOf (harness);
    // A point in the selector's local coordinates, which are 180 by 148.
    const juce::Point<float> onIron { 130.0f, 49.0f };
    selector.mouseDown (controltest::press (selector, onIron));
    // The press alone opens the gesture and sets 2/3, index 2 of 0..3; the end waits for the
    // release.
    EXPECT_EQ (host.events, (std::vector<juce::String> { begin, set ("0.6667") }));

    // What the selector shows follows the parameter on the next tick, not the click.
    EXPECT_EQ (selectorOf (harness).selectedIndex, 0);
    harness.tick();
    EXPECT_EQ (selectorOf (harness).selectedIndex, 2);

    // A pixel of movement before the release keeps the pick.
    selector.mouseDrag (controltest::mouseEvent (selector, onIron + juce::Point<float> (0.0f, 1.0f), onIron));
    selector.mouseUp (controltest::mouseEvent (selector, onIron + juce::Point<float> (0.0f, 1.0f), onIron));
    EXPECT_EQ (host.events, (std::vector<juce::String> { begin, set ("0.6667"), end }));

    // Picking the shown character again is still a whole gesture.
    host.events.clear();
    selector.mouseDown (controltest::press (selector, onIron));
    selector.mouseUp (controltest::press (selector, onIron));
    // Picking the character already shown still sends begin, set and end, even though the value
    // does not change.
    EXPECT_EQ (host.events, (std::vector<juce::String> { begin, set ("0.6667"), end }));

    // A drag from Tube to Sizzle is one touch with every step inside it.
    harness.setParameter (ParameterIds::character, 0.0f);
    harness.tick();
    host.events.clear();
    const juce::Point<float> belowTheKnob { 5.0f, 140.0f };
    selector.mouseDown (controltest::press (selector, belowTheKnob));

    // Moving up 20, 50 and 80 pixels steps through 1/3, 2/3 and 1. The ticks between steps let the
    // shown index follow, and the events still form a single gesture.
    for (const auto dy : { -20.0f, -50.0f, -80.0f })
    {
        selector.mouseDrag (controltest::mouseEvent (selector, belowTheKnob + juce::Point<float> (0.0f, dy), belowTheKnob));
        harness.tick();
    }

    selector.mouseUp (controltest::mouseEvent (selector, belowTheKnob + juce::Point<float> (0.0f, -80.0f), belowTheKnob));
    EXPECT_EQ (host.events, (std::vector<juce::String> { begin, set ("0.3333"), set ("0.6667"), set ("1.0000"), end }));

    harness.processor.removeListener (&host);
}

TEST (EditorWindow, SetCharacterSnapsToTheParameterRange)
{
    struct Case { int index; float normalised; };
    // Each index maps to index / 3 after clamping to 0..3: 7 becomes 1 and -2 becomes 0.
    const Case cases[] { { 0, 0.0f }, { 1, 1.0f / 3.0f }, { 3, 1.0f }, { 7, 1.0f }, { -2, 0.0f } };

    EditorHarness harness;
    auto& editor = harness.open();
    auto* parameter = harness.processor.parameters.getParameter (ParameterIds::character);

    for (const auto& c : cases)
    {
        editor.setCharacter (c.index);
        // A float comparison absorbs the rounding of 1/3.
        EXPECT_FLOAT_EQ (parameter->getValue(), c.normalised) << "index " << c.index;
    }
}

TEST (EditorWindow, ClosingAndReopeningKeepsTheProcessor)
{
    EditorHarness harness;

    // The same processor outlives five editors, each opened, ticked and closed.
    for (int i = 0; i < 5; ++i)
    {
        harness.open();
        harness.tick();
        harness.close();
    }

    // After the last close the processor has no active editor; the next open registers the new
    // one.
    EXPECT_EQ (harness.processor.getActiveEditor(), nullptr);
    auto& editor = harness.open();
    EXPECT_EQ (harness.processor.getActiveEditor(), &editor);
}
