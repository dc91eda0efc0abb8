#pragma once

#include "editor/EditorPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor's painting routines. Each draws into the context it is given,
// keeps no state and leaves the last colour or fill it set on the context.
// Angles are radians clockwise from 12 o'clock.

/** A rounded card with a soft shadow, a faint gradient body, a border, a
    highlight along its top and, unless the title is empty, a caption. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, const EditorPalette& palette,
                const juce::String& title, float corner);

/** The maker's mark: a peak stroke in colourA and a curved stroke in colourB,
    drawn in a square design box of the given side whose top-left is (x, y). */
void drawLogoMark (juce::Graphics& g, float x, float y, float size,
                   juce::Colour colourA, juce::Colour colourB, float stroke);

/** The footer strip: a rule, the mark and the maker's name. */
void drawBrandFooter (juce::Graphics& g, juce::Rectangle<float> bounds, const EditorPalette& palette);

/** A rotary knob face: the track arc, the value arc up to pos (a proportion
    of the sweep from start to end), a shadowed gradient body, a rim and a
    pointer dot. track[0] colours the track arc, track[1] is the body's base;
    opacity scales every alpha. */
void drawKnobFace (juce::Graphics& g, juce::Rectangle<float> bounds, float pos, float start, float end,
                   juce::Colour accent, const std::array<juce::Colour, 2>& track, float opacity);

/** A button's rounded plate with its hover or press overlay, outline and
    indicator dot. A negative corner means half the plate's height. */
void drawButtonPlate (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted,
                      bool down, juce::Colour accent, float corner);
