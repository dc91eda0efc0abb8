#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The pixels of a component's unchanging layer, kept for the few areas that
    a periodic repaint invalidates, so that those repaints copy the layer
    instead of painting it again. The layer must be opaque there: the kept
    pixels replace whatever lies below.

    The pixels are kept at the display scale the window paints at, in whole
    physical pixels, and made anew when that scale changes. The component is
    taken to sit at a whole physical pixel of its window, as an editor does. */
class StaticLayerCache
{
public:
    using LayerPainter = std::function<void (juce::Graphics&)>;

    /** The layer's bounds and the areas within them to keep, in the
        component's coordinates. Forgets the pixels kept so far: call it
        whenever the layer's layout changes. */
    void setLayout (juce::Rectangle<int> layerBounds, const std::vector<juce::Rectangle<int>>& areas);

    /** When the clip of g lies within the kept areas, draws the layer there
        from the kept pixels, painting them first with paintLayer where none
        are kept yet for the scale g draws at, and returns true. Otherwise
        draws nothing and returns false. */
    bool draw (juce::Graphics& g, const LayerPainter& paintLayer);

private:
    struct Tile
    {
        juce::Rectangle<int> area;      // in the component's coordinates
        juce::Rectangle<int> kept;      // the physical pixels kept for it
        juce::Image pixels;
    };

    void useScale (float scale);
    bool holdsClipOf (juce::Graphics& g) const;
    juce::Image paintTile (juce::Rectangle<int> physicalArea, const LayerPainter& paintLayer) const;
    juce::Rectangle<int> toPhysical (juce::Rectangle<int> area) const;

    juce::Rectangle<int> bounds;
    std::vector<Tile> tiles;
    float tileScale = 0.0f;     // the scale the kept pixels were made for; 0 until known
    int clipSlack = 1;          // how far a scaled clip may reach beyond an area, in the component's pixels
};
