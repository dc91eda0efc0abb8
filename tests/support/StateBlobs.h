#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** Saved-state blobs as a host hands them to the processor: the framework's
    binary XML form (magic "VC2!", little-endian length, text, zero byte). */
namespace stateblobs
{
    /** The bytes of a text, valid UTF-8 or not, framed as a blob. The length
        field is the text's unless one is given. */
    inline juce::MemoryBlock frame (const void* text, size_t size, std::optional<int> lengthField = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (lengthField.value_or ((int) size));
        out.write (text, size);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock makeBlob (const juce::String& text, std::optional<int> lengthField = {})
    {
        return frame (text.toRawUTF8(), text.getNumBytesAsUTF8(), lengthField);
    }

    inline juce::MemoryBlock makeRawBlob (const std::string& bytes)
    {
        return frame (bytes.data(), bytes.size());
    }
}
