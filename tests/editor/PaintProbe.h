#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>

// Paints into an image on JUCE's software renderer (no display needed) and
// reads back what landed where.
namespace paintprobe
{
    /** A transparent ARGB image of the given size with the painting applied. */
    inline juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            painter (g);
        }
        return image;
    }

    /** The largest difference of two colours in any channel, alpha included. */
    inline int channelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
    }

    inline int alphaAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha();
    }

    /** The smallest rectangle holding every pixel for which the test holds
        (empty when there is none). */
    template <typename PixelTest>
    juce::Rectangle<int> boundsOfPixels (const juce::Image& image, PixelTest&& test)
    {
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (x, y))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        if (right < 0)
            return {};

        return { left, top, right - left + 1, bottom - top + 1 };
    }

    /** The bounds of every pixel whose alpha is at least minAlpha. */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, int minAlpha = 1)
    {
        return boundsOfPixels (image, [&] (int x, int y) { return alphaAt (image, x, y) >= minAlpha; });
    }

    /** The same, for the pixels of the given colour (RGB within tolerance, any alpha). */
    inline juce::Rectangle<int> inkBoundsOfColour (const juce::Image& image, juce::Colour colour, int tolerance = 8)
    {
        return boundsOfPixels (image, [&] (int x, int y)
        {
            const auto c = image.getPixelAt (x, y);
            return c.getAlpha() > 64
                && std::abs ((int) c.getRed() - (int) colour.getRed()) <= tolerance
                && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= tolerance
                && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= tolerance;
        });
    }

    /** The pixel that results from filling a transparent pixel with each of
        the colours in turn, as the renderer composites solid fills. */
    inline juce::Colour composite (std::initializer_list<juce::Colour> layers)
    {
        const auto image = paint (1, 1, [&] (juce::Graphics& g)
        {
            for (const auto& layer : layers)
            {
                g.setColour (layer);
                g.fillRect (0, 0, 1, 1);
            }
        });
        return image.getPixelAt (0, 0);
    }

    /** A pixel deep inside an anti-aliased ellipse of the colour: the renderer
        scales a shape's full coverage slightly differently from a plain fill. */
    inline juce::Colour insideEllipse (juce::Colour colour)
    {
        const auto image = paint (1, 1, [&] (juce::Graphics& g)
        {
            g.setColour (colour);
            g.fillEllipse (-4.0f, -4.0f, 9.0f, 9.0f);
        });
        return image.getPixelAt (0, 0);
    }

    /** The bounds of the pixels whose alpha or red differs by at least
        minDifference between two images of one size. */
    inline juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b, int minDifference = 1)
    {
        const auto differs = [minDifference] (juce::Colour p, juce::Colour q)
        {
            return std::abs ((int) p.getAlpha() - (int) q.getAlpha()) >= minDifference
                || std::abs ((int) p.getRed() - (int) q.getRed()) >= minDifference;
        };

        juce::Rectangle<int> result;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (differs (a.getPixelAt (x, y), b.getPixelAt (x, y)))
                    result = result.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : result.getUnion ({ x, y, 1, 1 });

        return result;
    }

    inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}
