/*
 * Tests MiniSwitch, a two-position switch bound to a parameter, using the tube switch that the
 * fixture builds at 100 by 20. Presses are fed straight to mouseDown as synthetic events. Each
 * press is checked against the switch state, the parameter value, and the gesture and value-change
 * counts recorded in traffic. Host changes made through setFromHost start no gesture, so the tests
 * set the starting state from the host and then reset traffic. Painting is checked by colour at
 * the two thumb positions and inside the label areas on either side of the track.
 */
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"
#include "editor/MiniSwitch.h"
#include "ControlTestSupport.h"
#include "PaintProbe.h"

#include <gtest/gtest.h>

namespace
{
    // The palette colours the paint checks look for: accent for the selected side when active,
    // cream when inactive, and dim for the unselected label.
    const juce::Colour accent (EditorColours::accentColour);
    const juce::Colour cream (EditorColours::cream);
    const juce::Colour dim (EditorColours::dimText);
}

// The editor's Tube switch: "tubetype", "TRI" and "PEN", in 100 x 20.
class MiniSwitchTest : public ::testing::Test, protected controltest::ProcessorFixture
{
protected:
    // With these bounds the horizontal middle is at 50, and press positions are judged from there.
    MiniSwitchTest() { tubeSwitch.setBounds (0, 0, 100, 20); }

    // Presses at the vertical middle. clicks sets the click count, which lets a test send the
    // second click of a double click.
    void pressAt (float x, juce::ModifierKeys mods = controltest::leftButton(), int clicks = 1)
    {
        tubeSwitch.mouseDown (controltest::press (tubeSwitch, { x, 10.0f }, mods, clicks));
    }

    juce::Image paintSwitch()
    {
        return paintprobe::paint (100, 20, [this] (juce::Graphics& g) { tubeSwitch.paint (g); });
    }

    // Base classes are built before members, so processor.parameters already exists when the
    // switch is constructed.
    MiniSwitch tubeSwitch { processor.parameters, "tubetype", { "TRI", "PEN" } };
};

TEST_F (MiniSwitchTest, PressesLeftOfTheTrackSelectLeftRightOfItRightAndOnItToggle)
{
    // gestures is the expected count of begins, ends and value changes: 1 when the state changes,
    // and 0 when a side press picks the state already held.
    struct Case { float x; int from; bool rightButton; int expected; int gestures; };
    const Case cases[] = {
        { 37.5f, 1, false, 0, 1 },   // mid - 12.5 selects 0
        { 38.0f, 0, false, 1, 1 },   // mid - 12 is on the band: toggles
        { 38.0f, 1, false, 0, 1 },
        { 50.0f, 0, false, 1, 1 },
        { 62.0f, 1, false, 0, 1 },   // mid + 12 toggles too
        { 62.5f, 0, false, 1, 1 },
        { 10.0f, 0, false, 0, 0 },   // already there: the host hears nothing
        { 90.0f, 1, false, 1, 0 },
        { 62.5f, 1, false, 1, 0 },
        { 90.0f, 0, true, 1, 1 },    // the right button acts alike
        { 10.0f, 1, true, 0, 1 },
        { 50.0f, 1, true, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + " from " + juce::String (c.from) + (c.rightButton ? " right" : ""));
        setFromHost ("tubetype", (float) c.from);
        ASSERT_EQ (tubeSwitch.getState(), c.from);
        traffic.reset();

        pressAt (c.x, c.rightButton ? controltest::rightButton() : controltest::leftButton());

        EXPECT_EQ (tubeSwitch.getState(), c.expected);
        EXPECT_EQ (valueOf ("tubetype"), (float) c.expected);
        EXPECT_EQ (traffic.gestureBegins, c.gestures);
        EXPECT_EQ (traffic.gestureEnds, c.gestures);
        EXPECT_EQ (traffic.valueChanges, c.gestures);
    }
}

TEST_F (MiniSwitchTest, DoubleClickOnTheTrackTogglesTwiceAsTwoGestures)
{
    setFromHost ("tubetype", 0.0f);
    traffic.reset();

    pressAt (50.0f, controltest::leftButton(), 1);
    // The second press arrives with a click count of 2. It still toggles as a gesture of its own,
    // which brings the state back to 0.
    pressAt (50.0f, controltest::leftButton(), 2);

    EXPECT_EQ (tubeSwitch.getState(), 0);
    EXPECT_EQ (traffic.gestureBegins, 2);
    EXPECT_EQ (traffic.gestureEnds, 2);
}

TEST_F (MiniSwitchTest, StartsFromTheParameterAndFollowsHostAutomation)
{
    // The parameter is set before the switch exists, so the constructor must read its state from
    // the parameter.
    setFromHost ("tapespeed", 1.0f);
    MiniSwitch tapeSwitch (processor.parameters, "tapespeed", { "15", "30" });
    EXPECT_EQ (tapeSwitch.getState(), 1);

    setFromHost ("tapespeed", 0.0f);
    EXPECT_EQ (tapeSwitch.getState(), 0);
    // Following host automation starts no gesture.
    EXPECT_EQ (traffic.gestureBegins, 0);
}

TEST_F (MiniSwitchTest, ThumbAndLabelsShowThePositionInAccentOrCreamWhenInactive)
{
    struct Case { int state; bool active; juce::Colour selected; };
    const Case cases[] = { { 0, true, accent }, { 1, true, accent }, { 0, false, cream }, { 1, false, cream } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.state) + (c.active ? " active" : " inactive"));
        setFromHost ("tubetype", (float) c.state);
        // active is a public field that is read at paint time.
        tubeSwitch.active = c.active;
        const auto image = paintSwitch();

        // Thumb centred at (45, 10) on the left, (57, 10) on the right.
        EXPECT_EQ (image.getPixelAt (c.state == 0 ? 45 : 57, 10), c.selected);
        // The other thumb position must be fully transparent, so only one thumb is drawn.
        EXPECT_EQ (paintprobe::alphaAt (image, c.state == 0 ? 57 : 45, 10), 0);

        const juce::Rectangle<int> leftLabel { 0, 0, 36, 20 }, rightLabel { 66, 0, 34, 20 };
        const auto selectedArea = image.getClippedImage (c.state == 0 ? leftLabel : rightLabel);
        const auto otherArea = image.getClippedImage (c.state == 0 ? rightLabel : leftLabel);
        EXPECT_FALSE (paintprobe::inkBoundsOfColour (selectedArea, c.selected).isEmpty());
        // The unselected label is drawn in dim whether or not the switch is active.
        EXPECT_FALSE (paintprobe::inkBoundsOfColour (otherArea, dim).isEmpty());

        // Label 0 ends at x 32, label 1 starts at x 70.
        const auto left = paintprobe::inkBounds (image.getClippedImage (leftLabel), 64);
        const auto right = paintprobe::inkBounds (image.getClippedImage (rightLabel), 64) + rightLabel.getPosition();
        EXPECT_LE (left.getRight(), 32);
        EXPECT_GE (left.getRight(), 29);
        EXPECT_GE (right.getX(), 70);
        EXPECT_LE (right.getX(), 72);
    }
}

TEST_F (MiniSwitchTest, OnlyTheRightLabelDropsToTheSmallRegularFontWhenNotSelected)
{
    const auto labelOnly = [] (const juce::String& text, const juce::Font& font, float x, int justification)
    {
        return paintprobe::paint (100, 20, [&] (juce::Graphics& g)
        {
            g.setColour (dim);
            drawTrackedText (g, text, font, x, 13.0f, justification);
        });
    };
    // The selected label's font: face 3 at 9.69 with slight tracking.
    const auto selectedFont = makeFont (9.69f, 3, 0.027999999f);
    const juce::Rectangle<int> leftLabel { 0, 0, 36, 20 }, rightLabel { 66, 0, 34, 20 };

    setFromHost ("tubetype", 0.0f);
    // With 0 selected, the right label is drawn left-aligned at 70 in face 2 at 8.5 with no
    // tracking.
    EXPECT_TRUE (paintprobe::imagesEqual (paintSwitch().getClippedImage (rightLabel),
                                          labelOnly ("PEN", makeFont (8.5f, 2, 0.0f), 70.0f, 1).getClippedImage (rightLabel)));

    setFromHost ("tubetype", 1.0f);
    // With 1 selected, the left label is right-aligned at 32 and still uses the selected font, not
    // the smaller one.
    EXPECT_TRUE (paintprobe::imagesEqual (paintSwitch().getClippedImage (leftLabel),
                                          labelOnly ("TRI", selectedFont, 32.0f, 2).getClippedImage (leftLabel)));
}

TEST_F (MiniSwitchTest, LabelsAreDrawnAsGivenAndMissingOnesAsNothing)
{
    // Three switches share one parameter. Labels are drawn without upper-casing, and an empty list
    // leaves both label areas blank.
    MiniSwitch lower (processor.parameters, "tubetype", { "tri", "pen" });
    MiniSwitch upper (processor.parameters, "tubetype", { "TRI", "PEN" });
    MiniSwitch none (processor.parameters, "tubetype", {});
    for (auto* s : { &lower, &upper, &none })
        s->setBounds (0, 0, 100, 20);

    const auto paintOf = [] (MiniSwitch& s) { return paintprobe::paint (100, 20, [&] (juce::Graphics& g) { s.paint (g); }); };
    EXPECT_FALSE (paintprobe::imagesEqual (paintOf (lower), paintOf (upper)));
    EXPECT_TRUE (paintprobe::inkBounds (paintOf (none).getClippedImage ({ 0, 0, 36, 20 })).isEmpty());
    EXPECT_TRUE (paintprobe::inkBounds (paintOf (none).getClippedImage ({ 66, 0, 34, 20 })).isEmpty());
}
