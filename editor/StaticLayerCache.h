#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The pixels of a component's unchanging layer, kept for the few areas that
    a periodic repaint invalidates, so that those repaints copy the layer
    instead of painting it again. The layer must be opaque there: the kept
    pixels replace whatever lies below. */
class StaticLayerCache
{
public:
    using LayerPainter = std::function<void (juce::Graphics&)>;

    /** The layer's bounds and the areas within them to keep, in the
        component's coordinates. Forgets the pixels kept so far: call it
        whenever the layer's layout changes. */
    void setLayout (juce::Rectangle<int> layerBounds, const std::vector<juce::Rectangle<int>>& areas);

    /** When the clip of g lies within the kept areas and g draws at the
        layer's own scale, draws the layer there from the kept pixels, painting
        them first with paintLayer where none are kept yet, and returns true.
        Otherwise draws nothing and returns false. */
    bool draw (juce::Graphics& g, const LayerPainter& paintLayer);

private:
    bool holdsClipOf (juce::Graphics& g) const;

    struct Tile
    {
        juce::Rectangle<int> area;
        juce::Image pixels;
    };

    juce::Image paintTile (juce::Rectangle<int> area, const LayerPainter& paintLayer) const;

    juce::Rectangle<int> bounds;
    std::vector<Tile> tiles;
};
