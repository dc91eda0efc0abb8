#include "editor/StaticLayerCache.h"
#include "PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int canvasSize = 64;
    const juce::Rectangle<int> leftArea { 4, 4, 20, 20 };
    const juce::Rectangle<int> rightArea { 36, 4, 20, 20 };
    const juce::Rectangle<int> edgeArea { 44, 36, 24, 20 }; // reaches 4 pixels beyond the canvas

    /** An opaque layer whose shapes cross the kept areas' edges: a gradient
        ground, a translucent rounded card that ends three pixels beyond the
        left area's right edge, and one that runs off the canvas. */
    void paintTestLayer (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b1e1a), 0.0f, 0.0f,
                                                 juce::Colour (0xff110c0a), 0.0f, (float) canvasSize, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) canvasSize, (float) canvasSize));
        g.setColour (juce::Colour (0x1e000000));
        g.fillRoundedRectangle ({ 2.3f, 6.6f, 24.7f, 30.0f }, 7.0f);
        g.fillRoundedRectangle ({ 50.3f, 38.6f, 20.0f, 14.0f }, 5.0f);
    }

    struct CountingPainter
    {
        void operator() (juce::Graphics& g)
        {
            ++calls;
            paintTestLayer (g);
        }

        int calls = 0;
    };

    /** Draws through the cache with the clip reduced to the region; returns what draw returned. */
    bool drawClipped (StaticLayerCache& cache, juce::Image& image, const juce::RectangleList<int>& region,
                      CountingPainter& painter)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        g.setColour (juce::Colours::transparentBlack); // whatever the last drawing left set
        return cache.draw (g, std::ref (painter));
    }

    StaticLayerCache cacheOf (std::vector<juce::Rectangle<int>> areas)
    {
        StaticLayerCache cache;
        cache.setLayout ({ canvasSize, canvasSize }, areas);
        return cache;
    }
}

TEST (StaticLayerCache, DrawsOnlyWhenTheClipLiesWithinTheKeptAreas)
{
    struct Case { const char* what; juce::RectangleList<int> clip; bool drawn; };
    juce::RectangleList<int> bothAreas { leftArea };
    bothAreas.add (rightArea);

    const Case cases[] {
        { "inside one area", juce::RectangleList<int> (leftArea.reduced (3)), true },
        { "exactly one area", juce::RectangleList<int> (rightArea), true },
        { "both areas", bothAreas, true },
        { "one pixel beyond an area", juce::RectangleList<int> (leftArea.withWidth (leftArea.getWidth() + 1)), false },
        { "the whole canvas", juce::RectangleList<int> ({ 0, 0, canvasSize, canvasSize }), false },
    };

    for (const auto& c : cases)
    {
        auto cache = cacheOf ({ leftArea, rightArea });
        CountingPainter painter;
        juce::Image image (juce::Image::ARGB, canvasSize, canvasSize, true, juce::SoftwareImageType());

        EXPECT_EQ (drawClipped (cache, image, c.clip, painter), c.drawn) << c.what;

        // When it stands aside it paints and draws nothing at all.
        if (! c.drawn)
        {
            EXPECT_EQ (painter.calls, 0) << c.what;
            EXPECT_TRUE (paintprobe::inkBounds (image).isEmpty()) << c.what;
        }
    }
}

TEST (StaticLayerCache, DrawsExactlyWhatPaintingTheWholeLayerGives)
{
    const auto reference = paintprobe::paint (canvasSize, canvasSize, paintTestLayer);

    auto cache = cacheOf ({ leftArea, rightArea, edgeArea });
    CountingPainter painter;
    juce::RectangleList<int> keptAreas { leftArea };
    keptAreas.add (rightArea);
    keptAreas.add (edgeArea.getIntersection ({ canvasSize, canvasSize }));

    // The first draw paints the kept pixels, the second only copies them.
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::Image image (juce::Image::ARGB, canvasSize, canvasSize, true, juce::SoftwareImageType());
        ASSERT_TRUE (drawClipped (cache, image, keptAreas, painter));

        for (const auto& area : keptAreas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y))
                        << "pass " << pass << " at " << x << ", " << y;

        // Nothing lands outside the clip.
        EXPECT_EQ (paintprobe::inkBounds (image), keptAreas.getBounds()) << "pass " << pass;
    }

    EXPECT_EQ (painter.calls, 3); // once for each area
}

TEST (StaticLayerCache, NewAreasPaintTheLayerAgain)
{
    auto cache = cacheOf ({ leftArea });
    CountingPainter painter;
    juce::Image image (juce::Image::ARGB, canvasSize, canvasSize, true, juce::SoftwareImageType());

    ASSERT_TRUE (drawClipped (cache, image, juce::RectangleList<int> (leftArea), painter));
    ASSERT_TRUE (drawClipped (cache, image, juce::RectangleList<int> (leftArea), painter));
    EXPECT_EQ (painter.calls, 1);

    cache.setLayout ({ canvasSize, canvasSize }, { leftArea });
    ASSERT_TRUE (drawClipped (cache, image, juce::RectangleList<int> (leftArea), painter));
    EXPECT_EQ (painter.calls, 2);

    // Without areas it keeps nothing, so it always stands aside.
    cache.setLayout ({ canvasSize, canvasSize }, {});
    EXPECT_FALSE (drawClipped (cache, image, juce::RectangleList<int> (leftArea), painter));
}

TEST (StaticLayerCache, DrawsAtADisplayScaleWhatPaintingTheLayerThereGives)
{
    auto cache = cacheOf ({ leftArea, rightArea, edgeArea });
    CountingPainter painter;

    // 1.25 puts edges of the areas between physical pixels, 2 does not; 1.5
    // comes again after 2, so its pixels are made anew.
    const float scales[] { 1.5f, 1.25f, 2.0f, 1.5f };

    for (const auto scale : scales)
    {
        SCOPED_TRACE (scale);
        const auto size = (int) std::ceil ((float) canvasSize * scale);
        const auto toPhysical = juce::AffineTransform::scale (scale);
        const auto reference = paintprobe::paint (size, size, [&] (juce::Graphics& g)
        {
            g.addTransform (toPhysical);
            paintTestLayer (g);
        });

        // What a window repaints for the areas: the physical pixels they touch.
        juce::RectangleList<int> repainted;

        for (const auto& area : { leftArea, rightArea, edgeArea.getIntersection ({ canvasSize, canvasSize }) })
            repainted.add (area.transformedBy (toPhysical));

        const auto callsBefore = painter.calls;

        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.reduceClipRegion (repainted);
            g.addTransform (toPhysical);
            ASSERT_TRUE (cache.draw (g, std::ref (painter))) << "pass " << pass;

            int largestDifference = 0;

            for (const auto& area : repainted)
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        largestDifference = juce::jmax (largestDifference,
                                                        paintprobe::channelDifference (image.getPixelAt (x, y), reference.getPixelAt (x, y)));

            EXPECT_LE (largestDifference, 1) << "pass " << pass;
        }

        EXPECT_EQ (painter.calls - callsBefore, 3); // each area painted once at this scale
    }

    // A scaled repaint that reaches well beyond the areas has the layer painted afresh.
    juce::Image image (juce::Image::ARGB, canvasSize * 2, canvasSize * 2, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.reduceClipRegion (leftArea.expanded (3).transformedBy (juce::AffineTransform::scale (2.0f)));
    g.addTransform (juce::AffineTransform::scale (2.0f));
    const auto callsBefore = painter.calls;
    EXPECT_FALSE (cache.draw (g, std::ref (painter)));
    EXPECT_EQ (painter.calls, callsBefore);
}
