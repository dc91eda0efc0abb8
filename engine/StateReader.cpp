#include "engine/StateReader.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

    /** Builds the tree while expat reads the document. Elements are attached
        to their parent when they close, so attaching never walks up a chain
        of ancestors. Text, comments and processing instructions have no place
        in a value tree and are passed over, as the framework does. */
    class TreeBuilder
    {
    public:
        TreeBuilder (XML_Parser p, const juce::Identifier& type) : parser (p), rootType (type)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        }

        /** The root element's tree once it has closed, else an invalid tree. */
        juce::ValueTree takeResult() { return rootClosed && ! refused ? root : juce::ValueTree(); }

    private:
        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            static_cast<TreeBuilder*> (userData)->open (name, attributes);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            static_cast<TreeBuilder*> (userData)->close();
        }

        // A document type declaration may declare entities, whose expansion
        // can grow without bound, and attribute defaults that would add to
        // the tree what the elements never said. Only a bare name is allowed.
        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char* systemId,
                                          const XML_Char* publicId, int hasInternalSubset)
        {
            if (systemId != nullptr || publicId != nullptr || hasInternalSubset != 0)
                static_cast<TreeBuilder*> (userData)->refuse();
        }

        // Expat may still report an element's end after a handler stopped it.
        void open (const XML_Char* name, const XML_Char** attributes)
        {
            if (refused || rootClosed)
                return;

            // Expat has checked the names and values as UTF-8.
            const auto tag = juce::String::fromUTF8 (name);

            if ((int) openElements.size() >= StateReader::maxDepth
                || XML_GetSpecifiedAttributeCount (parser) > 2 * StateReader::maxAttributesPerElement
                || (openElements.empty() && ! tag.equalsIgnoreCase (rootType.toString())))
            {
                refuse();
                return;
            }

            juce::ValueTree element { juce::Identifier (tag) };
            const int specified = XML_GetSpecifiedAttributeCount (parser);

            // Every attribute stays text. The framework would decode a "base64:" one
            // into the number of bytes it declares, however many that is; the plug-in
            // writes none, and as text it is written back exactly as it came.
            for (int i = 0; i + 1 < specified; i += 2)
                element.setProperty (juce::Identifier (juce::String::fromUTF8 (attributes[i])),
                                     juce::String::fromUTF8 (attributes[i + 1]), nullptr);

            openElements.push_back (element);
        }

        void close()
        {
            if (refused || openElements.empty())
                return;

            auto element = openElements.back();
            openElements.pop_back();

            if (! openElements.empty())
            {
                openElements.back().appendChild (element, nullptr);
                return;
            }

            // What follows the root element is not read.
            root = element;
            rootClosed = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        XML_Parser parser;
        juce::Identifier rootType;
        std::vector<juce::ValueTree> openElements;
        juce::ValueTree root;
        bool rootClosed = false;
        bool refused = false;
    };

    bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    juce::ValueTree parseDocument (const char* text, int length, const juce::Identifier& rootType)
    {
        // Blanks before the declaration are passed over, as the framework does.
        while (length > 0 && isBlank (*text))
        {
            ++text;
            --length;
        }

        // The text is UTF-8 whatever its declaration says: the framework has
        // always read it so.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
            parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

        if (parser == nullptr)
            return {};

        TreeBuilder builder (parser.get(), rootType);
        XML_Parse (parser.get(), text, length, XML_TRUE);
        return builder.takeResult();
    }
}

juce::ValueTree StateReader::readBlob (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int available = juce::jmin (declaredLength, sizeInBytes - 8);

    // The text ends at its first zero byte; only so much of it is searched
    // as may be read at all.
    const int searched = juce::jmin (available, maxTextBytes + 1);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) searched));
    const int length = zero != nullptr ? (int) (zero - text) : available;

    if (length > maxTextBytes)
        return {};

    return parseDocument (text, length, rootType);
}
