#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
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

    //==============================================================================
    /** What the framework's VST3 client appends to the blob, and its name. */
    inline constexpr const char* privateDataName = "JUCEPrivateData";

    /** The client's private data as it writes it, a tree holding the Bypass
        value in the tree's binary form; or another tree. */
    inline juce::MemoryBlock privateData (const juce::var& bypass, const char* type = privateDataName)
    {
        juce::ValueTree tree (type);
        tree.setProperty ("Bypass", bypass, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** A component state as the client hands it to the host: the processor's
        blob, eight zero bytes, the private data, its size as 64 bits and the
        identifier. Each part can be damaged on its own. */
    inline juce::MemoryBlock componentState (const juce::MemoryBlock& blob, const juce::MemoryBlock& data,
                                             std::optional<juce::uint64> sizeField = {}, juce::uint8 zeroBytes = 0)
    {
        juce::MemoryOutputStream out;
        out << blob;
        for (int i = 0; i < 8; ++i)
            out.writeByte ((char) zeroBytes);
        out << data;
        out.writeInt64 ((juce::int64) sizeField.value_or (data.getSize()));
        out.write (privateDataName, std::strlen (privateDataName));
        return out.getMemoryBlock();
    }
}
