/*
 * Tests the knob control and the look and feel that draws it. The look-and-feel tests paint a real
 * slider or button and compare it pixel for pixel with a reference drawn directly through
 * drawKnobFace, drawButtonPlate and drawTrackedText, so any change to those routines' arguments
 * must be mirrored here. KnobTest builds Knob objects on the processor fixture's parameters and
 * drives their inner slider with synthetic mouse events. It then reads the parameter value and the
 * gesture begin and end counts recorded in traffic. Each test that sets a look and feel clears it
 * again before the local look-and-feel object is destroyed.
 */
#include "editor/CorvaneLookAndFeel.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"
#include "editor/Knob.h"
#include "editor/PaintingRoutines.h"
#include "ControlTestSupport.h"
#include "PaintProbe.h"

#include <gtest/gtest.h>

namespace
{
    // The rotary start and end angles, in radians, that Knob must configure. referenceFace passes
    // the same pair, so the reference can match the slider's own face.
    constexpr float knobStart = 3.7699115f;
    constexpr float knobEnd = 8.796459f;
    // The two track colours passed to drawKnobFace for the reference face.
    const std::array<juce::Colour, 2> knobTrack { juce::Colour (0x1affffff), juce::Colour (0x0effffff) };

    // Renders the component, children included, at its own size, so the result can be compared
    // with a reference of the same dimensions.
    juce::Image snapshot (juce::Component& component)
    {
        return paintprobe::paint (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g)
        {
            component.paintEntireComponent (g, false);
        });
    }

    // Draws the knob face alone, filling a square of the given side at normalised position pos.
    // This is what the look and feel must produce for a rotary slider of that size and value.
    juce::Image referenceFace (int side, float pos, juce::Colour accent)
    {
        return paintprobe::paint (side, side, [&] (juce::Graphics& g)
        {
            drawKnobFace (g, { 0.0f, 0.0f, (float) side, (float) side }, pos, knobStart, knobEnd, accent, knobTrack, 1.0f);
        });
    }
}

//==============================================================================
TEST (CorvaneLookAndFeel, SetsCreamLabelsAndNoSliderTextBoxOutline)
{
    CorvaneLookAndFeel lookAndFeel;
    // Exact ARGB values: the label text colour is fixed, and the text box outline is fully
    // transparent.
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId).getARGB(), 0xffeee7e3u);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00000000u);
}

TEST (CorvaneLookAndFeel, RotarySlidersDrawTheKnobFaceInTheirAccent)
{
    CorvaneLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRotaryParameters (knobStart, knobEnd, true);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25);
    slider.setBounds (0, 0, 48, 48);

    struct Case { bool hasProperty; juce::uint32 argb; };
    // The first case has no accent property and must fall back to the palette accent. The others
    // store the accent as an int, including one with half alpha, and the face must use it
    // unchanged.
    const Case cases[] = { { false, EditorColours::accentColour }, { true, 0xff3366ccu }, { true, 0x8000ff00u } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.argb));

        // The property is set but never removed, so the case without it must stay first.
        if (c.hasProperty)
            slider.getProperties().set ("accent", (int) c.argb);

        // Position 0.25 matches the value set above on the 0 to 1 range.
        EXPECT_TRUE (paintprobe::imagesEqual (snapshot (slider), referenceFace (48, 0.25f, juce::Colour (c.argb))));
    }

    slider.setLookAndFeel (nullptr);
}

TEST (CorvaneLookAndFeel, TextButtonsArePlatesWithUpperCaseCaptionsRightOfTheDot)
{
    CorvaneLookAndFeel lookAndFeel;
    juce::TextButton button ("Auto");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 100, 24);

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on);
        button.setToggleState (on, juce::dontSendNotification);

        // The on state draws the caption in the light text colour, the off state in the dim one.
        const auto textColour = juce::Colour (on ? EditorColours::lightText : EditorColours::dimText);
        const auto expected = paintprobe::paint (100, 24, [&] (juce::Graphics& g)
        {
            drawButtonPlate (g, { 0.0f, 0.0f, 100.0f, 24.0f }, on, false, false, juce::Colour (EditorColours::accentColour), -1.0f);
            g.setColour (textColour);
            // The caption is upper-cased, uses face 3 at 9.69 with 0.07 tracking, and is centred
            // on x 57. That is 7 pixels right of the 100-pixel button's centre at 50.
            drawTrackedText (g, "AUTO", makeFont (9.69f, 3, 0.07f), 57.0f, 15.0600002f, juce::Justification::horizontallyCentred);
        });

        const auto image = snapshot (button);
        EXPECT_TRUE (paintprobe::imagesEqual (image, expected));

        // The caption is centred 7 pixels right of the button's centre.
        const auto caption = paintprobe::inkBoundsOfColour (image.getClippedImage ({ 20, 4, 80, 16 }), textColour, 12)
                             + juce::Point<int> (20, 4);
        ASSERT_FALSE (caption.isEmpty());
        EXPECT_NEAR (caption.toFloat().getCentreX(), 57.0f, 1.5f);
    }

    button.setLookAndFeel (nullptr);
}

TEST (CorvaneLookAndFeel, LabelsKeepTheirOwnFont)
{
    CorvaneLookAndFeel lookAndFeel;
    juce::Label label;
    label.setFont (makeFont (11.0f, 1, 0.1f));
    // The look and feel must return the label's own font, tracking included, rather than a font of
    // its own.
    EXPECT_TRUE (lookAndFeel.getLabelFont (label) == label.getFont());
}

//==============================================================================
class KnobTest : public ::testing::Test, protected controltest::ProcessorFixture
{
protected:
    /** A drag on the knob's slider by (dx, dy) pixels from its centre. */
    void drag (Knob& knob, float dx, float dy, juce::ModifierKeys mods = controltest::leftButton())
    {
        // Presses at the slider's centre, drags halfway and then to the full offset, and releases
        // at the end. The value therefore reflects the full dx, dy.
        auto& slider = knob.slider;
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        const auto end = start + juce::Point<float> (dx, dy);

        slider.mouseDown (controltest::press (slider, start, mods));
        slider.mouseDrag (controltest::mouseEvent (slider, start + juce::Point<float> (dx, dy) * 0.5f, start, mods));
        slider.mouseDrag (controltest::mouseEvent (slider, end, start, mods));
        slider.mouseUp (controltest::mouseEvent (slider, end, start, mods));
    }
};

TEST_F (KnobTest, SliderIsASquareCentredBetweenTheCaptionAndValueBands)
{
    struct Case { bool big; int width, height; juce::Rectangle<int> expected; };
    // The width centres the square exactly: (210 - 156) / 2 = 27. Heights too small for the bands
    // push y negative; the square is neither clamped nor shrunk.
    const Case cases[] = {
        { true, 210, 300, { 27, 73, 156, 156 } },
        { false, 99, 96, { 26, 24, 48, 48 } },   // 25.5 and 24.5 go to the even neighbour
        { false, 99, 10, { 26, -14, 48, 48 } },  // shorter than its caption band
        { true, 210, 15, { 27, -63, 156, 156 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        Knob knob (processor.parameters, "drive", "Drive", c.big);
        knob.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (knob.slider.getBounds(), c.expected);
    }
}

TEST_F (KnobTest, CaptionIsUpperCasedAndTheSliderIsSetUpAsARotaryKnob)
{
    Knob knob (processor.parameters, "output", "Output", false);
    // The caption passed in as "Output" comes back upper-cased.
    EXPECT_EQ (knob.getLabelText(), "OUTPUT");

    const auto& slider = knob.slider;
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().startAngleRadians, knobStart);
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().endAngleRadians, knobEnd);
    EXPECT_TRUE (slider.getRotaryParameters().stopAtEnd);
    // 220 pixels of drag cover the whole range; the drag test below relies on this.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 220);
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.getParentComponent(), &knob);
    // The slider takes output's range of -18 to 12.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -18.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 12.0);
}

TEST_F (KnobTest, DragOfTwoHundredTwentyPixelsCoversTheRangeAndStopsAtTheEnds)
{
    struct Case { const char* id; float start; float dx, dy; float expected; };
    // Upward and rightward movement both raise the value, at 220 pixels for the full range. So
    // output dragged up 220 from -18 reaches 12, tone from -1 rises half its range to 0, and drive
    // from 0.5 dragged down 55 falls a quarter to 0.25.
    const Case cases[] = {
        { "drive", 0.0f, 0.0f, -220.0f, 1.0f },
        { "drive", 0.0f, 0.0f, -110.0f, 0.5f },
        { "drive", 0.0f, 110.0f, 0.0f, 0.5f },    // rightward raises too
        { "drive", 0.5f, 0.0f, 55.0f, 0.25f },
        { "drive", 0.0f, 0.0f, -400.0f, 1.0f },   // stops at the top
        { "drive", 1.0f, 0.0f, 500.0f, 0.0f },    // and at the bottom
        { "output", -18.0f, 0.0f, -220.0f, 12.0f },
        { "tone", -1.0f, 0.0f, -110.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.dx) + "," + juce::String (c.dy));
        Knob knob (processor.parameters, c.id, c.id, false);
        knob.setBounds (0, 0, 99, 96);
        // The host value is set before traffic is reset, so only the drag's gestures are counted.
        setFromHost (c.id, c.start);
        traffic.reset();

        drag (knob, c.dx, c.dy);

        EXPECT_NEAR (valueOf (c.id), c.expected, 1.0e-5f);
        // Exactly one begin and one end per drag, however many drag events arrive.
        EXPECT_EQ (traffic.gestureBegins, 1);
        EXPECT_EQ (traffic.gestureEnds, 1);
    }
}

TEST_F (KnobTest, RightButtonDragsLikeTheLeft)
{
    Knob knob (processor.parameters, "mix", "Mix", false);
    knob.setBounds (0, 0, 99, 96);
    setFromHost ("mix", 0.0f);

    // Half the range with the right button, the same as the left button.
    drag (knob, 0.0f, -110.0f, controltest::rightButton());
    EXPECT_NEAR (valueOf ("mix"), 0.5f, 1.0e-5f);
}

TEST_F (KnobTest, DoubleClickAndAltClickResetToTheDefault)
{
    struct Case { const char* id; float moved; float defaultValue; };
    const Case cases[] = { { "drive", 0.8f, 0.3f }, { "mix", 0.2f, 1.0f }, { "output", 6.0f, 0.0f }, { "tone", -0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Knob knob (processor.parameters, c.id, c.id, true);
        knob.setBounds (0, 0, 210, 300);
        auto& slider = knob.slider;
        const auto centre = slider.getLocalBounds().getCentre().toFloat();

        setFromHost (c.id, c.moved);
        traffic.reset();
        // A click count of 2 goes through mouseDoubleClick. The reset must happen inside at least
        // one host gesture.
        slider.mouseDoubleClick (controltest::press (slider, centre, controltest::leftButton(), 2));
        EXPECT_NEAR (valueOf (c.id), c.defaultValue, 1.0e-5f);
        EXPECT_GE (traffic.gestureBegins, 1);

        setFromHost (c.id, c.moved);
        const auto altClick = controltest::press (slider, centre,
                                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
        // Pressing and releasing with Alt and the left button, with no drag, also resets to the
        // default.
        slider.mouseDown (altClick);
        slider.mouseUp (altClick);
        EXPECT_NEAR (valueOf (c.id), c.defaultValue, 1.0e-5f);
    }
}

TEST_F (KnobTest, ValueTextFollowsEveryValueChange)
{
    Knob drive (processor.parameters, "drive", "Drive", true);
    Knob output (processor.parameters, "output", "Output", false);
    Knob tone (processor.parameters, "tone", "Tone", false);
    drive.setBounds (0, 0, 210, 300);

    // The initial texts come from the defaults: drive as a percentage, output in dB with one
    // decimal, and tone at 0 shown as Flat.
    EXPECT_EQ (drive.getValueText(), "30%");
    EXPECT_EQ (output.getValueText(), "0.0 dB");
    EXPECT_EQ (tone.getValueText(), "Flat");

    // Host automation reaches the text through the attachment.
    setFromHost ("drive", 0.55f);
    setFromHost ("output", -6.0f);
    EXPECT_EQ (drive.getValueText(), "55%");
    EXPECT_EQ (output.getValueText(), "-6.0 dB");

    // So does a user drag.
    drag (drive, 0.0f, -220.0f);
    // A full 220-pixel upward drag from 55% clamps at 100%.
    EXPECT_EQ (drive.getValueText(), "100%");
}

TEST_F (KnobTest, PaintsItsFaceThroughTheLookAndFeelWithCaptionAboveAndValueBelow)
{
    CorvaneLookAndFeel lookAndFeel;
    Knob knob (processor.parameters, "tone", "Tone", false);
    knob.setLookAndFeel (&lookAndFeel);
    // At 99 by 96 the slider bounds are (26, 24, 48, 48), so its centre is (50, 48).
    knob.setBounds (0, 0, 99, 96);

    // The slider receives (0, 0, 48, 48) and tone's middle position.
    EXPECT_TRUE (paintprobe::imagesEqual (snapshot (knob.slider), referenceFace (48, 0.5f, juce::Colour (EditorColours::accentColour))));

    // Caption baseline 30.72 above the slider's centre (50, 48), value
    // baseline 37.72 below it.
    const auto image = snapshot (knob);
    // The caption is looked for in the top 20 rows and the value in rows 76 to 95. The value box
    // is shifted back into knob coordinates.
    const auto caption = paintprobe::inkBounds (image.getClippedImage ({ 0, 0, 99, 20 }), 128);
    const auto value = paintprobe::inkBounds (image.getClippedImage ({ 0, 76, 99, 20 }), 100) + juce::Point<int> (0, 76);
    ASSERT_FALSE (caption.isEmpty());
    ASSERT_FALSE (value.isEmpty());
    // The bottom of the ink is the row that holds the baseline: 48 - 30.72 = 17.28, so row 17 or
    // 18.
    EXPECT_GE (caption.getBottom(), 17);   // baseline 17.28
    EXPECT_LE (caption.getBottom(), 18);
    EXPECT_NEAR (caption.toFloat().getCentreX(), 50.0f, 1.5f);
    // 48 + 37.72 = 85.72, so the value's ink ends on row 85 or 86.
    EXPECT_GE (value.getBottom(), 85);     // baseline 85.72
    EXPECT_LE (value.getBottom(), 86);
    EXPECT_NEAR (value.toFloat().getCentreX(), 50.0f, 1.5f);

    knob.setLookAndFeel (nullptr);
}
