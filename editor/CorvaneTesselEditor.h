#pragma once

#include "editor/CorvaneLookAndFeel.h"
#include "editor/EditorPalette.h"
#include "editor/EmbeddedFonts.h"
#include "editor/Knob.h"
#include "editor/MiniSwitch.h"
#include "editor/SelectorSwitch.h"
#include "editor/StaticLayerCache.h"
#include "engine/CorvaneTesselProcessor.h"
#include "engine/SaturationStage.h"
#include "tamsel/VersionTag.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window: a fixed 820 x 510 editor with the knobs, the character
    selector, the variant switches, the transfer-curve plot, the drive lamp and
    the footer. It follows the parameters and the input level through a 33 ms
    poll and repaints only what changed. */
class CorvaneTesselEditor : public juce::AudioProcessorEditor,
                            public juce::Timer
{
public:
    explicit CorvaneTesselEditor (CorvaneTesselProcessor& processorToEdit);
    ~CorvaneTesselEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the parameters and the input level and repaints what changed. */
    void timerCallback() override;

    /** Sets the "character" parameter to the index. The selector calls it
        inside its gesture, so the host records a click or a drag as one touch. */
    void setCharacter (int index);

private:
    //==============================================================================
    // The window paints in two layers. The static one never changes while the
    // layout stays; the live one holds what the poll changes and whatever is
    // drawn over it, and never lies below a part of the static layer.
    void paintStaticLayer (juce::Graphics& g) const;
    void paintLiveLayer (juce::Graphics& g) const;

    /** The CURVE panel's card, well, grid and unity line. */
    void drawCurvePanel (juce::Graphics& g, juce::Rectangle<float> r) const;

    /** The transfer curve and the level dot, clipped to the well, and the axis labels over them. */
    void drawCurvePlot (juce::Graphics& g, juce::Rectangle<float> r) const;

    CorvaneTesselProcessor& processorRef;

    // Looked up by ID once: the tree's parameters live as long as the processor.
    const std::atomic<float>* characterValue = processorRef.parameters.getRawParameterValue (ParameterIds::character);
    const std::atomic<float>* driveValue = processorRef.parameters.getRawParameterValue (ParameterIds::drive);
    juce::RangedAudioParameter* characterParameter = processorRef.parameters.getParameter (ParameterIds::character);

    // Declared before every child: each one draws with it until it is destroyed.
    CorvaneLookAndFeel lookAndFeel;

    Knob driveKnob { processorRef.parameters, ParameterIds::drive, "Drive", true };
    Knob toneKnob { processorRef.parameters, ParameterIds::tone, "Tone", false };
    Knob mixKnob { processorRef.parameters, ParameterIds::mix, "Mix", false };
    Knob outputKnob { processorRef.parameters, ParameterIds::output, "Output", false };
    SelectorSwitch selector;
    MiniSwitch tubeSwitch { processorRef.parameters, ParameterIds::tubeType, juce::StringArray { "TRI", "PEN" } };
    MiniSwitch tapeSwitch { processorRef.parameters, ParameterIds::tapeSpeed, juce::StringArray { "15", "30" } };
    juce::TooltipWindow tooltipWindow { this, 600 };

    // Only ever evaluated for the plot; the audio thread has stages of its own.
    SaturationStage curveStage;

    juce::Rectangle<float> lampBounds;
    juce::Rectangle<float> curveBounds;
    juce::Rectangle<float> characterBounds;
    juce::Rectangle<float> descriptionBounds;
    juce::Rectangle<int> tubeLabelBounds;
    juce::Rectangle<int> tapeLabelBounds;

    float lampLevel = -1.0f; // negative until the first tick has computed it
    float sizzleAmount = 0.0f;
    float shownLevel = 0.0f;
    float lastDrive = -1.0f;
    int shownCharacter = -1;
    int shownVariant = -1;

    // How long the input level has stood still, to let the meter rest when no block comes.
    juce::uint32 lastLevelUpdates = 0;
    int ticksWithoutAudio = 0;

    // The static layer's pixels where the ticks repaint: the lamp and the plot.
    StaticLayerCache staticLayer;

    tamsel::VersionTag versionTag { juce::Colour (EditorColours::dimText), juce::Colour (EditorColours::lightText),
                                    makeFont (8.0f, 2, 0.08f) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneTesselEditor)
};
