#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** The decimal number at the start of a text, read the way the framework
    reads one: leading blanks skipped, one optional sign, digits with at most
    one decimal point, an optional exponent; whatever follows is ignored
    ("0.5 dB" reads as 0.5). Nothing when the text starts with no number, or
    when the number is not finite as a 64-bit float ("nan", "inf", 1e400); a
    number too small to represent reads as zero.

    Unlike the framework's own reader it never overflows on long digit runs or
    exponents, and it ignores the system's locale. It looks at ASCII bytes
    only, so any text is safe to give it, whatever its encoding. */
std::optional<double> readLeadingNumber (const char* text, std::size_t length) noexcept;

std::optional<double> readLeadingNumber (const juce::String& text) noexcept;

/** A number limited to what a 32-bit float holds, so that a huge one becomes
    the largest float when converted, never an infinity. */
double limitedToFloatRange (double value) noexcept;
