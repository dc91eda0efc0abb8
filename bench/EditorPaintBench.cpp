// Cost of the editor's painting on JUCE's software renderer: the region that
// one tick of the 33 ms poll invalidates while audio plays (the drive lamp
// and the level dot moved), and the whole window for reference. Both are
// painted as the Linux window peer paints a repaint, children included.

#include "editor/EditorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
    void paintRegion (benchmark::State& state, editortest::EditorHarness& harness,
                      const juce::RectangleList<int>& region)
    {
        const auto bounds = region.getBounds();
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            editortest::paintRegionAsTheWindowDoes (*harness.editor, region, image);
            benchmark::DoNotOptimize (image.getPixelData());
        }

        double pixels = 0;

        for (const auto& area : region)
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

        paintRegion (state, harness, region);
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

BENCHMARK (editorTickRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorWholeWindow)->Unit (benchmark::kMicrosecond);
