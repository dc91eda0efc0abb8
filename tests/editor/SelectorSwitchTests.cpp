/*
 * Drives the selector control through its public fields, callbacks and mouse handlers, and checks
 * what it reports and paints. The fixture records every onSelect index in picks, and every pick
 * and gesture start or end, in order, in events. Tests call mouseDown, mouseDrag and mouseUp
 * directly with events built by the controltest helpers. A drag or release carries the original
 * press position, so the control can measure travel from the press. Several tests set
 * selectedIndex by hand between steps to play an owner that shows a pick. Painting goes through
 * paintprobe into an image whose pixels are checked for the accent and dim colours.
 */
#include "editor/EditorPalette.h"
#include "editor/SelectorSwitch.h"
#include "engine/ParameterLayout.h"
#include "ControlTestSupport.h"
#include "PaintProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// The editor's selector: the four characters, knob radius 24, 180 x 148.
class SelectorSwitchTest : public ::testing::Test
{
protected:
    // The radius of 24 differs from the default of 26 checked below, so every hit distance, angle
    // and pixel in these tests is for radius 24 and a 180 x 148 box.
    SelectorSwitchTest()
    {
        selector.options = makeCharacterChoices();
        // onSelect writes to both vectors, so events interleaves picks with the gesture markers in
        // the order the control calls them.
        selector.onSelect = [this] (int index) { picks.push_back (index); events.push_back ("pick " + juce::String (index)); };
        selector.onGestureStart = [this] { events.push_back ("start"); };
        selector.onGestureEnd = [this] { events.push_back ("end"); };
        selector.knobRadius = 24.0f;
        selector.setBounds (0, 0, 180, 148);
    }

    void pressAt (juce::Point<float> position, juce::ModifierKeys mods = controltest::leftButton())
    {
        selector.mouseDown (controltest::press (selector, position, mods));
    }

    // The control measures drag travel from pressPosition, so callers pass the point they pressed
    // at rather than the previous drag point.
    void dragTo (juce::Point<float> position, juce::Point<float> pressPosition,
                 juce::ModifierKeys mods = controltest::leftButton())
    {
        selector.mouseDrag (controltest::mouseEvent (selector, position, pressPosition, mods));
    }

    void releaseAt (juce::Point<float> position, juce::Point<float> pressPosition)
    {
        selector.mouseUp (controltest::mouseEvent (selector, position, pressPosition));
    }

    // The image matches the component's size, so image pixel coordinates are component
    // coordinates.
    juce::Image paintSelector()
    {
        return paintprobe::paint (180, 148, [this] (juce::Graphics& g) { selector.paint (g); });
    }

    // Before the selector, which still ends an open gesture as it goes.
    std::vector<int> picks;
    std::vector<juce::String> events;
    SelectorSwitch selector;
};

TEST_F (SelectorSwitchTest, StartsWithDefaultsTheOwnerOverrides)
{
    // A bare selector shows the defaults before the fixture's own settings are applied.
    SelectorSwitch fresh;
    EXPECT_TRUE (fresh.options.isEmpty());
    EXPECT_EQ (fresh.selectedIndex, 0);
    EXPECT_EQ (fresh.onSelect, nullptr);
    EXPECT_EQ (fresh.onGestureStart, nullptr);
    EXPECT_EQ (fresh.onGestureEnd, nullptr);
    EXPECT_FLOAT_EQ (fresh.knobRadius, 26.0f);
    EXPECT_TRUE (fresh.getTooltip().isEmpty());
}

TEST_F (SelectorSwitchTest, LabelsSitOnAnArcAroundTheKnobCentre)
{
    // The centre's x is half the width, and its y of 91.76 lies well below the box's middle at 74.
    const auto centre = selector.getCentre();
    EXPECT_FLOAT_EQ (centre.x, 90.0f);
    EXPECT_NEAR (centre.y, 91.76f, 1.0e-4f);

    // Left labels end at their anchor, right ones start there; all are 52 x 14.
    struct Case { int index; float degrees; float anchorX, anchorY; bool endsAtAnchor; };
    // The anchors lie about 50.08 px from the centre. For -80 degrees, 90 - sin 80 x 50.08 gives
    // 40.68 and 91.76 - cos 80 x 50.08 gives 83.06. Each box is 14 high, so label 0 spans y 76.06
    // to 90.06 and x -11.32 to 40.68.
    const Case cases[] = {
        { 0, -80.0f, 40.68f, 83.06f, true },
        { 1, -32.0f, 63.46f, 49.29f, true },
        { 2, 32.0f, 116.54f, 49.29f, false },
        { 3, 80.0f, 139.32f, 83.06f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // 0.017453292 converts degrees to radians.
        EXPECT_NEAR (selector.getOptionAngle (c.index), c.degrees * 0.017453292f, 1.0e-6f);

        const auto bounds = selector.getLabelBounds (c.index);
        EXPECT_FLOAT_EQ (bounds.getWidth(), 52.0f);
        EXPECT_FLOAT_EQ (bounds.getHeight(), 14.0f);
        EXPECT_NEAR (c.endsAtAnchor ? bounds.getRight() : bounds.getX(), c.anchorX, 0.01f);
        EXPECT_NEAR (bounds.getCentreY(), c.anchorY, 0.01f);
    }
}

TEST_F (SelectorSwitchTest, OptionAnglesSpreadFromMinusEightyToEighty)
{
    struct Case { int numOptions; std::vector<float> degrees; };
    // Three and five options are evenly spaced, while four are not: -80, -32, 32, 80 leave gaps of
    // 48, 64 and 48 degrees.
    const Case cases[] = {
        { 0, { -80.0f, 80.0f } },   // fewer than 2 count as 2
        { 1, { -80.0f, 80.0f } },
        { 2, { -80.0f, 80.0f } },
        { 3, { -80.0f, 0.0f, 80.0f } },
        { 4, { -80.0f, -32.0f, 32.0f, 80.0f } },
        { 5, { -80.0f, -40.0f, 0.0f, 40.0f, 80.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numOptions);
        // Each case rebuilds the list, so the option count is exactly numOptions.
        selector.options.clear();
        for (int i = 0; i < c.numOptions; ++i)
            selector.options.add ("Option " + juce::String (i));

        for (size_t i = 0; i < c.degrees.size(); ++i)
            EXPECT_NEAR (selector.getOptionAngle ((int) i), c.degrees[i] * 0.017453292f, 1.0e-6f) << i;
    }

    // With four options the angle of an index outside 0..3 stops at the nearer end.
    selector.options = makeCharacterChoices();
    EXPECT_NEAR (selector.getOptionAngle (-1), -80.0f * 0.017453292f, 1.0e-6f);
    EXPECT_NEAR (selector.getOptionAngle (7), 80.0f * 0.017453292f, 1.0e-6f);

    // Three options centre the middle label above the knob.
    selector.options = juce::StringArray { "A", "B", "C" };
    // At angle 0 the label is centred on its anchor, neither ending nor starting there as the side
    // labels do.
    EXPECT_NEAR (selector.getLabelBounds (1).getCentreX(), 90.0f, 1.0e-4f);
}

TEST_F (SelectorSwitchTest, PressesPickALabelOrTheNextOptionOnTheKnob)
{
    const auto centre = selector.getCentre();

    struct Case { const char* what; int selected; juce::Point<float> position; bool rightButton; std::optional<int> pick; };
    // A label is hit anywhere within 4 px of its box. Label 0 ends at 40.68, so 44.6 hits and 44.7
    // misses. Label 2's top is 49.29 - 7 = 42.29, so y 38.3 is just inside 38.29. A knob hit must
    // lie strictly inside radius 24 and gives the next option, wrapping from 3 to 0. Both buttons
    // act alike, and the already selected label is still reported.
    const Case cases[] = {
        { "on label 0", 2, { 30.0f, 83.0f }, false, 0 },
        { "on label 3", 0, { 150.0f, 83.0f }, false, 3 },
        { "on the selected label", 1, { 50.0f, 49.0f }, false, 1 },
        { "within 4 of label 0", 2, { 44.6f, 83.0f }, false, 0 },
        { "beyond 4 of label 0", 2, { 44.7f, 83.0f }, false, std::nullopt },
        { "above label 2 within 4", 0, { 130.0f, 38.3f }, false, 2 },
        { "on the knob", 1, centre, false, 2 },
        { "on the knob at the last", 3, centre, false, 0 },
        { "just inside the knob", 0, centre + juce::Point<float> (23.9f, 0.0f), false, 1 },
        { "exactly at the knob radius", 0, centre + juce::Point<float> (24.0f, 0.0f), false, std::nullopt },
        { "elsewhere", 0, { 5.0f, 140.0f }, false, std::nullopt },
        { "right button on label 3", 0, { 150.0f, 83.0f }, true, 3 },
        { "right button on the knob", 0, centre, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        picks.clear();
        selector.selectedIndex = c.selected;

        pressAt (c.position, c.rightButton ? controltest::rightButton() : controltest::leftButton());

        if (c.pick)
            EXPECT_EQ (picks, std::vector<int> { *c.pick });
        else
            EXPECT_TRUE (picks.empty());
    }
}

TEST_F (SelectorSwitchTest, VerticalDragStepsOneOptionPerThirtyPixels)
{
    // Upward travel raises the index, one step per 30 px, and clamps at 0 and 3. At -45 px, 45 /
    // 30 = 1.5 rounds to 2, so 1 goes to 3 and 0 goes to 2. At -14.5 px the travel counts as 14,
    // and 14 / 30 rounds to no step.
    struct Case { int selected; float dx, dy; bool rightButton; std::optional<int> pick; };
    const Case cases[] = {
        { 1, 0.0f, -14.0f, false, std::nullopt },
        { 1, 0.0f, -15.0f, false, 2 },        // half a step rounds away from zero
        { 1, 0.0f, -45.0f, false, 3 },
        { 0, 0.0f, -45.0f, false, 2 },
        { 2, 0.0f, 15.0f, false, 1 },         // downward goes back
        { 1, 0.0f, 200.0f, false, 0 },        // and stops at the first
        { 2, 0.0f, -200.0f, false, 3 },       // or the last
        { 1, 100.0f, 0.0f, false, std::nullopt }, // sideways travel does not count
        { 1, 0.0f, -14.5f, false, std::nullopt }, // 14.5 rounds to the even 14
        { 1, 0.0f, -15.0f, true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " by " + juce::String (c.dx) + "," + juce::String (c.dy));
        picks.clear();
        selector.selectedIndex = c.selected;
        const juce::Point<float> start { 5.0f, 140.0f }; // outside labels and knob: the press picks nothing
        const auto mods = c.rightButton ? controltest::rightButton() : controltest::leftButton();

        pressAt (start, mods);
        // The start point doubles as the press position, so travel is exactly (dx, dy).
        dragTo (start + juce::Point<float> (c.dx, c.dy), start, mods);

        if (c.pick)
            EXPECT_EQ (picks, std::vector<int> { *c.pick });
        else
            EXPECT_TRUE (picks.empty());
    }
}

TEST_F (SelectorSwitchTest, DragStepsCountFromTheOptionThePressPicked)
{
    const juce::Point<float> onLabel1 { 50.0f, 49.0f }, onLabel3 { 150.0f, 83.0f }, elsewhere { 5.0f, 140.0f };
    const auto onKnob = selector.getCentre();

    // The owner may show the press's pick before the drag comes, or not yet:
    // either way less than a step of movement keeps the pick.
    struct Case { const char* what; int selected; juce::Point<float> press; bool ownerShowsPick; float dy; std::vector<int> picks; };
    // The press's pick is the base for drag steps whether or not selectedIndex has caught up. In
    // the third case selectedIndex stays 0 and the pick stays 3, because 14 px is under half a
    // step, and neither 0 nor 3 is reported again. In the fourth case one step down gives 3 - 1 =
    // 2.
    const Case cases[] {
        { "a pixel up after the pick shows", 0, onLabel3, true, -1.0f, { 3 } },
        { "a pixel down after the pick shows", 0, onLabel3, true, 1.0f, { 3 } },
        { "14 pixels before the pick shows", 0, onLabel3, false, 14.0f, { 3 } },
        { "one step down from the pick", 0, onLabel3, true, 15.0f, { 3, 2 } },
        { "to the first and no further", 3, onLabel1, true, 200.0f, { 1, 0 } },
        { "one step up from the knob's pick", 1, onKnob, true, -30.0f, { 2, 3 } },
        { "a press that picks nothing counts from the shown option", 2, elsewhere, false, -15.0f, { 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        picks.clear();
        selector.selectedIndex = c.selected;

        pressAt (c.press);

        // Only a press that picked something moves selectedIndex. The last case therefore counts
        // from the shown 2, and -15 px takes it to 3.
        if (c.ownerShowsPick && ! picks.empty())
            selector.selectedIndex = picks.back();

        dragTo (c.press + juce::Point<float> (0.0f, c.dy), c.press);
        // The release adds no pick, so the comparison covers only the press and drag picks.
        releaseAt (c.press + juce::Point<float> (0.0f, c.dy), c.press);
        EXPECT_EQ (picks, c.picks);
    }
}

TEST_F (SelectorSwitchTest, EachOptionOfADragIsPickedOnce)
{
    // Drag events come faster than the owner shows a pick: an option already
    // picked in this drag is not picked again, and one left and come back to is.
    selector.selectedIndex = 0;
    const juce::Point<float> start { 5.0f, 140.0f };
    pressAt (start);

    // With selectedIndex held at 0, -20 px gives 20 / 30 rounded to 1, which is reported. Then
    // -18, -25, -40 and -16 px all give 1 again and are skipped. The final 0 px gives 0, which
    // differs from the last target 1 and is reported, so the result is {1, 0}.
    for (const auto dy : { -20.0f, -18.0f, -25.0f, -40.0f, -16.0f, 0.0f })
        dragTo (start + juce::Point<float> (0.0f, dy), start);

    EXPECT_EQ (picks, (std::vector<int> { 1, 0 }));
}

TEST_F (SelectorSwitchTest, OneGestureRunsFromThePressToTheRelease)
{
    const juce::Point<float> onLabel0 { 30.0f, 83.0f }, elsewhere { 5.0f, 140.0f };

    struct Case { const char* what; juce::Point<float> press; std::vector<float> drags; std::vector<juce::String> events; };
    // Start always precedes the first pick, and end follows the release. In the Tube-to-Sizzle
    // case -50 px gives 1.67, rounded to 2. Then -80 px gives 2.67, rounded to 3, and -90 px gives
    // 3 again, which is not repeated. A press that picks nothing starts no gesture; the drag
    // starts it at its first pick, since -5 px is under half a step. When nothing is ever picked,
    // neither start nor end appears.
    const std::vector<Case> cases {
        { "a click on a label", onLabel0, {}, { "start", "pick 0", "end" } },
        { "a drag from Tube to Sizzle", onLabel0, { -20.0f, -50.0f, -80.0f, -90.0f },
          { "start", "pick 0", "pick 1", "pick 2", "pick 3", "end" } },
        { "a drag that starts where nothing is picked", elsewhere, { -5.0f, -20.0f, -50.0f },
          { "start", "pick 1", "pick 2", "end" } },
        { "a press and release that pick nothing", elsewhere, { -5.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        events.clear();
        selector.selectedIndex = 0;

        pressAt (c.press);
        auto position = c.press;

        for (const auto dy : c.drags)
        {
            position = c.press + juce::Point<float> (0.0f, dy);
            dragTo (position, c.press);
        }

        // Without drags the release comes at the press point itself.
        releaseAt (position, c.press);
        EXPECT_EQ (events, c.events);
    }

    // Closed with the button still held, the selector still ends its gesture.
    std::vector<juce::String> closing;
    {
        // closing is declared outside the block so it outlives held, whose destructor runs at the
        // closing brace while the button is still down and so reports the end.
        SelectorSwitch held;
        held.options = makeCharacterChoices();
        held.knobRadius = 24.0f;
        held.setBounds (0, 0, 180, 148);
        held.onSelect = [&] (int) { closing.push_back ("pick"); };
        held.onGestureStart = [&] { closing.push_back ("start"); };
        held.onGestureEnd = [&] { closing.push_back ("end"); };
        held.mouseDown (controltest::press (held, onLabel0));
    }
    EXPECT_EQ (closing, (std::vector<juce::String> { "start", "pick", "end" }));
}

TEST_F (SelectorSwitchTest, WithoutACallbackOrOptionsPressesAndDragsDoNothing)
{
    // These calls with onSelect cleared carry no expectation; the case only needs them to return.
    selector.onSelect = nullptr;
    pressAt (selector.getCentre());
    pressAt ({ 150.0f, 83.0f });
    dragTo ({ 5.0f, 0.0f }, { 5.0f, 140.0f });

    // With no options, a knob press and a drag of about 92 px up, roughly three steps, must still
    // report nothing.
    SelectorSwitch empty;
    std::vector<int> emptyPicks;
    empty.onSelect = [&] (int index) { emptyPicks.push_back (index); };
    empty.setBounds (0, 0, 180, 148);
    empty.mouseDown (controltest::press (empty, empty.getCentre()));
    empty.mouseDrag (controltest::mouseEvent (empty, { 90.0f, 0.0f }, empty.getCentre()));
    EXPECT_TRUE (emptyPicks.empty());
}

TEST_F (SelectorSwitchTest, PaintsUpperCaseLabelsWithTheSelectedOneInAccent)
{
    const juce::Colour accent (EditorColours::accentColour);
    const juce::Colour dim (EditorColours::dimText);
    // Each area covers its label box clipped to the image: label 0 spans x -11.32 to 40.68 and y
    // 76.06 to 90.06, and label3Area mirrors it at x 134 to 180.
    const juce::Rectangle<int> label0Area { 0, 70, 46, 22 }, label3Area { 134, 70, 46, 22 };

    for (const int selected : { 0, 3 })
    {
        SCOPED_TRACE (selected);
        selector.selectedIndex = selected;
        const auto image = paintSelector();

        const auto selectedArea = selected == 0 ? label0Area : label3Area;
        const auto otherArea = selected == 0 ? label3Area : label0Area;
        EXPECT_FALSE (paintprobe::inkBoundsOfColour (image.getClippedImage (selectedArea), accent).isEmpty());
        EXPECT_TRUE (paintprobe::inkBoundsOfColour (image.getClippedImage (otherArea), accent).isEmpty());
        EXPECT_FALSE (paintprobe::inkBoundsOfColour (image.getClippedImage (otherArea), dim).isEmpty());

        // The pointer dot: 0.68 x (R - 2) from the centre at the option's
        // angle, R = 70.16 / 2 / 1.42.
        const auto angle = selector.getOptionAngle (selected);
        // R is about 24.70, so the distance is about 15.44. For option 0 at -80 degrees the pixel
        // read is at (90 - 15.21, 91.76 - 2.68), truncated to (74, 89).
        const auto distance = 0.68f * (70.16f * 0.5f / 1.42f - 2.0f);
        const auto centre = selector.getCentre();
        EXPECT_EQ (image.getPixelAt ((int) (centre.x + std::sin (angle) * distance),
                                     (int) (centre.y - std::cos (angle) * distance)), accent);
    }

    // Label 0 ends at its anchor (40.68), on the baseline 86.06.
    selector.selectedIndex = 0;
    // Ink bounds are relative to the clipped image, so adding the area's position maps them back
    // to component coordinates.
    const auto label0 = paintprobe::inkBoundsOfColour (paintSelector().getClippedImage (label0Area), accent) + label0Area.getPosition();
    EXPECT_LE (label0.getRight(), 41);
    EXPECT_GE (label0.getRight(), 38);
    EXPECT_EQ (label0.getBottom(), 86);

    // The options are shown in capitals whatever their case.
    const auto mixedCase = paintSelector();
    selector.options = juce::StringArray { "TUBE", "TAPE", "IRON", "SIZZLE" };
    EXPECT_TRUE (paintprobe::imagesEqual (mixedCase, paintSelector()));
}
