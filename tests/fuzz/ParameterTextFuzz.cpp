// Every parameter's text-to-value, with the text as a VST3 host hands it
// over: UTF-16 code units, which the framework's client turns into a string.
// An input that begins with the UTF-16 byte-order mark FF FE is read as
// UTF-16LE code units (lone surrogates included); any other input gives one
// code unit per byte, as a host that took invalid UTF-8 for Latin-1 would.
//
// Invariant: every text gives a finite normalised value in 0..1 for every
// parameter, and that value has a text of its own.

#include "fuzz/FuzzSupport.h"

#include <vector>

namespace
{
    juce::String hostText (const uint8_t* data, size_t size)
    {
        std::vector<juce::CharPointer_UTF16::CharType> units;

        if (size >= 2 && data[0] == 0xff && data[1] == 0xfe)
            for (size_t i = 2; i + 1 < size; i += 2)
                units.push_back ((juce::CharPointer_UTF16::CharType) (data[i] | (data[i + 1] << 8)));
        else
            units.assign (data, data + size);

        // The host's text ends at its first zero unit, as a C string does.
        units.push_back (0);
        return juce::String (juce::CharPointer_UTF16 (units.data()));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1024)
        return -1;

    auto& processor = fuzzsupport::processor();
    const auto text = hostText (data, size);

    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValueForText (text);

        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fuzzsupport::fail ("typed text gives a value out of range", parameter->getName (64) + " " + juce::String (value));

        parameter->getText (value, 128);
    }

    return 0;
}
