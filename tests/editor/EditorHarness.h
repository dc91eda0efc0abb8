#pragma once

#include "editor/CorvaneTesselEditor.h"
#include "engine/CorvaneTesselProcessor.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace editortest
{
    /** Points the settings folder (where the platform lets it be moved) and
        the version-list address at places that exist only for this test run,
        so an editor's update check never reads the real settings or reaches
        the network. With the address overridden the check writes no settings,
        so where the folder cannot be moved it is only read. */
    inline void isolateUserEnvironment()
    {
        struct IsolatedUser
        {
            IsolatedUser() { testsupport::sendUpdateChecksToAClosedPort(); }

            const testsupport::UserSettingsFolder settingsFolder;
        };

        static const IsolatedUser user;
    }

    //==============================================================================
    // The Linux window peer paints a repaint into an image that spans the
    // region's bounds in physical pixels: cleared, with the region as the clip,
    // the component with its children, scaled to the display. At a display
    // scale each area of the region becomes the smallest run of whole physical
    // pixels that covers it, as the framework rounds a scaled repaint.

    /** The region in physical pixels at the display scale. */
    inline juce::RectangleList<int> physicalRegion (const juce::RectangleList<int>& region, float scale = 1.0f)
    {
        juce::RectangleList<int> physical;

        for (const auto& area : region)
            physical.add (area.transformedBy (juce::AffineTransform::scale (scale)));

        return physical;
    }

    /** The region in the pixels of that image. */
    inline juce::RectangleList<int> regionInItsImage (juce::RectangleList<int> region)
    {
        const auto origin = region.getBounds().getPosition();
        region.offsetAll (-origin.x, -origin.y);
        return region;
    }

    /** Paints the region of the component (in its own coordinates) into the
        image as the window does at the display scale; the image spans the
        region's physical bounds. */
    inline void paintRegionAsTheWindowDoes (juce::Component& component, const juce::RectangleList<int>& region,
                                            juce::Image& image, float scale = 1.0f)
    {
        const auto physical = physicalRegion (region, scale);
        const auto clip = regionInItsImage (physical);

        for (const auto& area : clip)
            image.clear (area);

        juce::LowLevelGraphicsSoftwareRenderer context (image, -physical.getBounds().getPosition(), clip);
        context.addTransform (juce::AffineTransform::scale (scale));
        juce::Graphics g (context);
        component.paintEntireComponent (g, true);
    }

    //==============================================================================
    /** A processor and an editor opened on it, as the host would make them. */
    struct EditorHarness
    {
        EditorHarness() { isolateUserEnvironment(); }
        ~EditorHarness() { close(); }

        CorvaneTesselEditor& open()
        {
            close();
            editor.reset (dynamic_cast<CorvaneTesselEditor*> (processor.createEditorIfNeeded()));
            editor->setVisible (true);
            return *editor;
        }

        void close()
        {
            if (editor != nullptr)
            {
                processor.editorBeingDeleted (editor.get());
                editor.reset();
            }
        }

        /** Sets a parameter in its own units, as the host would. */
        void setParameter (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** Writes a raw value directly, to present values no parameter would hold. */
        void setRawValue (const char* id, float value)
        {
            processor.parameters.getRawParameterValue (id)->store (value);
        }

        /** The input level as the audio thread publishes it for a measured chunk. */
        void setInputLevel (float level)
        {
            processor.inputLevel.store (level);
            ++processor.inputLevelUpdates;
        }

        void tick() { editor->timerCallback(); }

        /** The editor's own painting, without its child components. */
        juce::Image paintEditorLayer() const
        {
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }

        /** The whole window as it shows on screen, children included. */
        juce::Image snapshot() const
        {
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        }

        template <typename ComponentType>
        std::vector<ComponentType*> childrenOfType() const
        {
            std::vector<ComponentType*> found;

            for (auto* child : editor->getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (child))
                    found.push_back (typed);

            return found;
        }

        CorvaneTesselProcessor processor;
        std::unique_ptr<CorvaneTesselEditor> editor;
    };

    //==============================================================================
    /** Installed on a component, records every area it is asked to repaint,
        in the component's own coordinates; the framework offers this hook to
        cached images. A repaint of a child shows up in its parent's space. */
    class RepaintLog : public juce::CachedComponentImage
    {
    public:
        explicit RepaintLog (juce::Component& c) : component (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.push_back (component.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
        void releaseResources() override {}

        /** Starts recording on the component; the component owns the log. */
        static RepaintLog& attachTo (juce::Component& c)
        {
            auto* log = new RepaintLog (c);
            c.setCachedComponentImage (log);
            log->areas.clear();
            return *log;
        }

        std::vector<juce::Rectangle<int>> areas;

    private:
        juce::Component& component;
    };

    /** Runs one tick of the editor and returns the region it asked to repaint. */
    inline juce::RectangleList<int> repaintsOfOneTick (EditorHarness& harness)
    {
        auto& log = RepaintLog::attachTo (*harness.editor);
        harness.tick();

        juce::RectangleList<int> region;

        for (const auto& area : log.areas)
            region.add (area);

        harness.editor->setCachedComponentImage (nullptr); // the editor paints itself again
        return region;
    }

    //==============================================================================
    /** A software renderer that also writes down what it was asked to draw:
        each filled rectangle or path with its colour and the clip in force,
        and each glyph with its position, font and colour. */
    class DrawingLog : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        struct Fill
        {
            juce::Rectangle<float> area; // bounds of the rectangle or path
            juce::Colour colour;
            bool isGradient = false;
            bool isPath = false;
            juce::Rectangle<int> clip;
        };

        struct Glyph
        {
            int glyphCode = 0;
            juce::Point<float> position; // on the baseline
            juce::Colour colour;
            juce::Font font;
            juce::Rectangle<int> clip;
        };

        explicit DrawingLog (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

        /** Drawing into the image as a window does for a repaint: origin and clip in the image's pixels. */
        DrawingLog (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip)
            : LowLevelGraphicsSoftwareRenderer (image, origin, clip) {}

        void fillRect (const juce::Rectangle<int>& r, bool replace) override
        {
            record (r.toFloat(), false);
            LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
        }

        void fillRect (const juce::Rectangle<float>& r) override
        {
            record (r, false);
            LowLevelGraphicsSoftwareRenderer::fillRect (r);
        }

        void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
        {
            record (path.getBoundsTransformed (transform), true);
            LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
        }

        void drawGlyph (int glyphCode, const juce::AffineTransform& transform) override
        {
            glyphs.push_back ({ glyphCode, { transform.getTranslationX(), transform.getTranslationY() },
                                stack->fillType.colour, stack->font, getClipBounds() });
            LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphCode, transform);
        }

        /** The fills whose bounds are this rectangle, to within a tolerance. */
        std::vector<Fill> fillsAt (juce::Rectangle<float> area, float tolerance = 0.01f) const
        {
            std::vector<Fill> found;

            for (const auto& fill : fills)
                if (std::abs (fill.area.getX() - area.getX()) <= tolerance
                    && std::abs (fill.area.getY() - area.getY()) <= tolerance
                    && std::abs (fill.area.getWidth() - area.getWidth()) <= tolerance
                    && std::abs (fill.area.getHeight() - area.getHeight()) <= tolerance)
                    found.push_back (fill);

            return found;
        }

        /** The glyphs drawn on this baseline, left to right in drawing order. */
        std::vector<Glyph> glyphsOnBaseline (float baseline, float tolerance = 0.01f) const
        {
            std::vector<Glyph> found;

            for (const auto& glyph : glyphs)
                if (std::abs (glyph.position.y - baseline) <= tolerance)
                    found.push_back (glyph);

            return found;
        }

        std::vector<Fill> fills;
        std::vector<Glyph> glyphs;

    private:
        void record (juce::Rectangle<float> area, bool isPath)
        {
            const auto& fill = stack->fillType;
            fills.push_back ({ area, fill.colour, fill.isGradient(), isPath,
                               getClipBounds() });
        }
    };

    /** The editor's own painting, with a record of what it drew. */
    struct LoggedPaint
    {
        explicit LoggedPaint (CorvaneTesselEditor& editor)
            : image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType()),
              log (image)
        {
            juce::Graphics g (log);
            editor.paint (g);
        }

        juce::Image image;
        DrawingLog log;
    };

    /** A window's repaint of the region at the display scale, with a record
        of what the editor and its children drew. */
    struct LoggedRepaint
    {
        LoggedRepaint (juce::Component& component, const juce::RectangleList<int>& region, float scale = 1.0f)
            : physical (physicalRegion (region, scale)),
              image (juce::Image::ARGB, physical.getBounds().getWidth(), physical.getBounds().getHeight(), true,
                     juce::SoftwareImageType()),
              origin (physical.getBounds().getPosition()),
              log (image, -origin, regionInItsImage (physical))
        {
            log.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (log);
            component.paintEntireComponent (g, true);
        }

        /** The pixel at a physical point of the window (at scale 1, a point of the component). */
        juce::Colour pixelAt (int x, int y) const { return image.getPixelAt (x - origin.x, y - origin.y); }

        juce::RectangleList<int> physical;
        juce::Image image;
        juce::Point<int> origin;
        DrawingLog log;
    };

    /** The glyph codes of a text in a font, blanks left out. */
    inline std::vector<int> glyphCodesOf (const juce::String& text, const juce::Font& font)
    {
        juce::Array<int> codes;
        juce::Array<float> offsets;
        font.getGlyphPositions (text.removeCharacters (" "), codes, offsets);
        return { codes.begin(), codes.end() };
    }
}
