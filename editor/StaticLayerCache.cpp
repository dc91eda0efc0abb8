#include "editor/StaticLayerCache.h"

namespace
{
    // The renderer pulls a shape's edges that lie beyond the clip in to its
    // last column, which shifts that column's coverage by a 256th. A tile is
    // painted with this margin, up to the layer's edges, so that its last
    // column comes out as in a paint of the whole layer.
    constexpr int tileMargin = 2;
}

void StaticLayerCache::setLayout (juce::Rectangle<int> layerBounds, const std::vector<juce::Rectangle<int>>& areas)
{
    bounds = layerBounds;
    tiles.clear();

    for (const auto& area : areas)
    {
        const auto kept = area.getIntersection (bounds);

        if (! kept.isEmpty())
            tiles.push_back ({ kept, {} });
    }
}

bool StaticLayerCache::draw (juce::Graphics& g, const LayerPainter& paintLayer)
{
    if (! holdsClipOf (g))
        return false;

    for (auto& tile : tiles)
    {
        if (! g.clipRegionIntersects (tile.area))
            continue;

        if (tile.pixels.isNull())
            tile.pixels = paintTile (tile.area, paintLayer);

        // At scale 1 and a whole-pixel origin an opaque image at full opacity
        // is copied pixel for pixel: exactly what painting the layer gives.
        g.setOpacity (1.0f);
        g.drawImageAt (tile.pixels, tile.area.getX(), tile.area.getY());
    }

    return true;
}

juce::Image StaticLayerCache::paintTile (juce::Rectangle<int> area, const LayerPainter& paintLayer) const
{
    const auto painted = area.expanded (tileMargin).getIntersection (bounds);
    juce::Image image (juce::Image::ARGB, painted.getWidth(), painted.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics layer (image);
        layer.setOrigin (-painted.getPosition());
        paintLayer (layer);
    }
    return image.getClippedImage (area - painted.getPosition());
}

bool StaticLayerCache::holdsClipOf (juce::Graphics& g) const
{
    // Scaled, the window wants the layer at its own resolution: paint it afresh.
    if (tiles.empty() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    juce::RectangleList<int> outside (g.getClipBounds());

    for (const auto& tile : tiles)
        outside.subtract (tile.area);

    for (const auto& area : outside)
        if (g.clipRegionIntersects (area))
            return false;

    return true;
}
