#include "editor/StaticLayerCache.h"

#include <cmath>

namespace
{
    // The renderer pulls a shape's edges that lie beyond the clip in to its
    // last column, which shifts that column's coverage by a 256th. A tile is
    // painted with this margin of physical pixels, up to the layer's edges,
    // so that its last column comes out as in a paint of the whole layer.
    constexpr int tileMargin = 2;
}

void StaticLayerCache::setLayout (juce::Rectangle<int> layerBounds, const std::vector<juce::Rectangle<int>>& areas)
{
    bounds = layerBounds;
    tiles.clear();
    tileScale = 0.0f;

    for (const auto& area : areas)
    {
        const auto kept = area.getIntersection (bounds);

        if (! kept.isEmpty())
            tiles.push_back ({ kept, {}, {} });
    }
}

bool StaticLayerCache::draw (juce::Graphics& g, const LayerPainter& paintLayer)
{
    if (tiles.empty())
        return false;

    useScale (g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! holdsClipOf (g))
        return false;

    const juce::Graphics::ScopedSaveState saved (g);

    // Drawn back at the scale it was painted at, a tile lands on whole
    // physical pixels: the renderer copies it pixel for pixel, exactly what
    // painting the layer there gives.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (auto& tile : tiles)
    {
        if (! g.clipRegionIntersects (tile.area.expanded (clipSlack)))
            continue;

        if (tile.pixels.isNull())
            tile.pixels = paintTile (tile.kept, paintLayer);

        g.drawImageTransformed (tile.pixels, juce::AffineTransform::translation ((float) tile.kept.getX(), (float) tile.kept.getY())
                                                 .scaled (1.0f / tileScale));
    }

    return true;
}

void StaticLayerCache::useScale (float scale)
{
    if (scale == tileScale)
        return;

    tileScale = scale;

    // Scaled, a repaint covers the physical pixels that its areas touch, and
    // those reach up to one physical pixel beyond an area's edges.
    clipSlack = scale == 1.0f ? 0 : (int) std::ceil (1.0f / scale);

    for (auto& tile : tiles)
    {
        tile.kept = toPhysical (tile.area.expanded (clipSlack).getIntersection (bounds));
        tile.pixels = {};
    }
}

juce::Image StaticLayerCache::paintTile (juce::Rectangle<int> physicalArea, const LayerPainter& paintLayer) const
{
    auto painted = physicalArea.expanded (tileMargin).getIntersection (toPhysical (bounds));

    // The renderer sets a line of text on the nearest whole physical row,
    // ties to even, so text painted from an odd row can land one row off.
    // A tile starts at an even row and column, as the window's image does
    // when it repaints these areas.
    painted.setLeft (painted.getX() - (painted.getX() & 1));
    painted.setTop (painted.getY() - (painted.getY() & 1));

    juce::Image image (juce::Image::ARGB, painted.getWidth(), painted.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (tileScale)
                                .translated ((float) -painted.getX(), (float) -painted.getY()));
        paintLayer (layer);
    }
    return image.getClippedImage (physicalArea - painted.getPosition());
}

juce::Rectangle<int> StaticLayerCache::toPhysical (juce::Rectangle<int> area) const
{
    // The smallest run of whole physical pixels that covers the area, as the
    // framework rounds a scaled repaint.
    return area.transformedBy (juce::AffineTransform::scale (tileScale));
}

bool StaticLayerCache::holdsClipOf (juce::Graphics& g) const
{
    juce::RectangleList<int> outside (g.getClipBounds());

    for (const auto& tile : tiles)
        outside.subtract (tile.area.expanded (clipSlack));

    for (const auto& area : outside)
    {
        // Scaled, the context answers clipRegionIntersects from the clip's
        // bounds alone; a clip reduced to the area says whether the region
        // itself reaches there.
        if (tileScale == 1.0f)
        {
            if (g.clipRegionIntersects (area))
                return false;

            continue;
        }

        const juce::Graphics::ScopedSaveState probe (g);
        g.reduceClipRegion (area);

        if (! g.isClipEmpty())
            return false;
    }

    return true;
}
