#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One word (or several) of the editor title, drawn in its own colour. */
struct TitleRun
{
    juce::String text;
    juce::Colour colour;
};

/** The shared typeface of a face index: 0 ExtraLight, 1 Light, 2 Regular,
    3 Medium; any other index is Medium. The first call creates all four. */
juce::Typeface::Ptr getEmbeddedTypeface (int face);

/** A font of the given face whose point height (em size) is height pixels.
    Tracking adds height x tracking pixels after every character. */
juce::Font makeFont (float height, int face, float tracking);

/** Draws one line of text on the baseline in the colour set on g. With the
    horizontally-centred flag the text is centred on x, else with the right
    flag it ends at x, else it starts at x. The extent excludes the spacing
    that tracking adds after the last character. */
void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, int justification);

/** Draws the runs side by side from x in the tracked ExtraLight title font,
    with a gap of 0.41 x height between runs, and returns where the last run
    ends (its trailing spacing included). */
float drawTitleRuns (juce::Graphics& g, float x, float baseline,
                     const std::vector<TitleRun>& runs, float height);
