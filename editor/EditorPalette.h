/*
 * Holds the editor's colours as 32-bit ARGB constants, and a struct that wraps seven of them as
 * juce::Colour fields for the painting routines that take a palette; footerTeal is not one of its
 * fields.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours, 32-bit ARGB.
namespace EditorColours
{
    // Each constant has an alpha byte of ff, so it is opaque; the editor applies transparency with
    // withAlpha where it draws.
    inline constexpr juce::uint32 backgroundTop = 0xff2b1e1a;
    inline constexpr juce::uint32 backgroundBase = 0xff19110e;
    inline constexpr juce::uint32 accentColour = 0xffd4845f;
    inline constexpr juce::uint32 lightText = 0xfff1e3dc;
    inline constexpr juce::uint32 cream = 0xffeee7e3;
    inline constexpr juce::uint32 dimText = 0xffa0959f;
    inline constexpr juce::uint32 sizzleRed = 0xffcc5750;
    inline constexpr juce::uint32 footerTeal = 0xff6fb1bc;
}

/** The colours the editor hands to its panel and footer painting. */
struct EditorPalette
{
    juce::Colour backgroundTop { EditorColours::backgroundTop };
    juce::Colour backgroundBase { EditorColours::backgroundBase };
    juce::Colour accentColour { EditorColours::accentColour };
    juce::Colour lightText { EditorColours::lightText };
    juce::Colour cream { EditorColours::cream };
    juce::Colour dimText { EditorColours::dimText };
    // Built from the lightText constant, so it holds the same colour as lightText unless one field
    // is changed on its own.
    juce::Colour highlightText { EditorColours::lightText };
};
