// Cost of the editor's painting on JUCE's software renderer: the region that
// one tick of the 33 ms poll invalidates while audio plays (the drive lamp
// and the level dot moved), at the display scales 1, 1.5 and 2, and the whole
// window at scale 1 for reference. Each is painted as the Linux window peer
// paints a repaint, children included; the scale is given in percent.

#include "editor/EditorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
    void paintRegion (benchmark::State& state, editortest::EditorHarness& harness,
                      const juce::RectangleList<int>& region, float scale = 1.0f)
    {
        const auto physical = editortest::physicalRegion (region, scale);
        const auto bounds = physical.getBounds();
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            editortest::paintRegionAsTheWindowDoes (*harness.editor, region, image, scale);
            benchmark::DoNotOptimize (image.getPixelData());
        }

        double pixels = 0;

        for (const auto& area : physical)
            pixels += (double) area.getWidth() * area.getHeight();

        state.counters["pixels"] = pixels;
    }

    void editorTickRepaint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        editortest::EditorHarness harness;
        harness.setInputLevel (0.4f);
        harness.open();
        harness.setInputLevel (0.6f);
        const auto region = editortest::repaintsOfOneTick (harness);

        if (region.getNumRectangles() != 2)
        {
            state.SkipWithError ("the tick should invalidate the lamp and the curve areas");
            return;
        }

        paintRegion (state, harness, region, (float) state.range (0) / 100.0f);
    }

    void editorWholeWindow (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        editortest::EditorHarness harness;
        harness.setInputLevel (0.4f);
        harness.open();
        paintRegion (state, harness, juce::RectangleList<int> (harness.editor->getLocalBounds()));
    }
}

BENCHMARK (editorTickRepaint)->Arg (100)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorWholeWindow)->Unit (benchmark::kMicrosecond);
