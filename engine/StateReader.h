#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a saved-state blob: the framework's binary XML form (the magic
    "VC2!", a little-endian length, the UTF-8 text of an XML document) into
    the same tree that juce::ValueTree::fromXml makes of that document, but
    that every attribute stays text: one in the framework's binary form
    ("base64:name", its size first) is never decoded.

    The result is an invalid tree, and the blob is to be ignored, when it is
    not one: too short, another magic number, a length of 0 or less, a text
    that is not a well-formed XML document, or a root element whose name is
    not rootType's (letter case aside). A length larger than the data is cut
    to the data; the text ends at its first zero byte, and what follows the
    root element is not read.

    Damaged or hostile blobs are refused rather than parsed at any cost: a
    document type declaration with content (entities, attribute defaults or an
    external subset), invalid UTF-8, and texts beyond the limits below. Each
    limit is far above what the plug-in writes (about 450 bytes, two levels,
    two attributes per element), and keeps a load within a few milliseconds. */
namespace StateReader
{
    inline constexpr int maxTextBytes = 1 << 16;
    inline constexpr int maxDepth = 32;
    inline constexpr int maxAttributesPerElement = 64;

    juce::ValueTree readBlob (const void* data, int sizeInBytes, const juce::Identifier& rootType);
}
