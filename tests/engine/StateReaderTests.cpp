/*
 * Tests StateReader::readBlob, which takes a framed blob and a root type and returns either a
 * ValueTree or an invalid tree when it refuses the input. makeBlob frames a juce::String, and its
 * optional second argument sets the declared length. makeRawBlob frames raw std::string bytes. The
 * first test compares accepted documents with the tree the framework's own parser builds. The
 * remaining tests probe the header, the root name, malformed text, document type declarations, the
 * size, depth and attribute limits, number text and base64-named attributes.
 */
#include "engine/StateReader.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    using stateblobs::makeBlob;
    using stateblobs::makeRawBlob;

    // Every read passes this root type, and a document whose root name differs by more than letter
    // case is refused.
    const juce::Identifier rootType { "CorvaneTessel" };

    juce::ValueTree read (const juce::MemoryBlock& blob)
    {
        return StateReader::readBlob (blob.getData(), (int) blob.getSize(), rootType);
    }

    /** The tree as text, properties in their order, binary data included. */
    juce::String describe (const juce::ValueTree& tree)
    {
        // A refused read prints as "(none)", which makes it stand out in a failure message. The
        // single-line format keeps the two sides comparable as one string.
        return tree.isValid() ? tree.toXmlString (juce::XmlElement::TextFormat().singleLine()) : "(none)";
    }

    // Prepended to some documents, so that the reader is shown to accept an XML declaration.
    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

TEST (StateReader, MakesTheTreeTheFrameworkMakes)
{
    // The state the plug-in writes, and documents of every form the
    // framework's own reader turns into a tree correctly.
    const juce::String documents[] {
        declaration + "<CorvaneTessel><PARAM id=\"drive\" value=\"0.300000011920929\"/><PARAM id=\"character\" value=\"0.0\"/>"
                      "<PARAM id=\"tubetype\" value=\"0.0\"/><PARAM id=\"tapespeed\" value=\"0.0\"/><PARAM id=\"tone\" value=\"0.0\"/>"
                      "<PARAM id=\"mix\" value=\"1.0\"/><PARAM id=\"output\" value=\"0.0\"/></CorvaneTessel>",
        "<CorvaneTessel/>",
        "  \n" + declaration + "\n<!-- a comment --><CorvaneTessel a='1' b=\"two\">\n  <PARAM id=\"mix\" value=\"0.5\"/>\n</CorvaneTessel>\n",
        juce::String::fromUTF8 ("<CorvaneTessel><Extra x=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#10;&#x20AC;\">text <![CDATA[<kept out>]]>"
                                "<?pi data?><Deeper><Deepest y=\"\xc3\xa9t\xc3\xa9\"/></Deeper></Extra>"
                                "<PARAM id=\"drive\" value=\"0.5\" extra=\"kept\"/></CorvaneTessel>"),
        "<CorvaneTessel><Data base64:blob=\"aGVsbG8=\" base64:notbase64=\"***\" plain=\"x\"/></CorvaneTessel>",
        "<CORVANETESSEL><PARAM id=\"drive\" value=\"0.9\"/></CORVANETESSEL>",
        "<!DOCTYPE CorvaneTessel><CorvaneTessel><PARAM id=\"drive\" value=\"0.9\"/></CorvaneTessel>",
        juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CorvaneTessel name=\"\xc3\xa9\"/>"),
    };

    for (const auto& text : documents)
    {
        // Each document in the list must parse with the framework's reader, because its result is
        // dereferenced here without a check.
        const auto expected = juce::ValueTree::fromXml (*juce::parseXML (text));
        const auto tree = read (makeBlob (text));
        ASSERT_TRUE (tree.isValid()) << text;
        // Both comparisons are made: the text form also holds property order and printed binary
        // data, while isEquivalentTo compares the trees themselves.
        EXPECT_EQ (describe (tree), describe (expected)) << text;
        EXPECT_TRUE (tree.isEquivalentTo (expected)) << text;
    }
}

TEST (StateReader, BlobHeaderRules)
{
    const auto text = "<CorvaneTessel><PARAM id=\"drive\" value=\"0.9\"/></CorvaneTessel>";
    const auto good = makeBlob (text);
    EXPECT_TRUE (read (good).isValid());

    // No prefix of a good blob up to 8 bytes long is accepted, and a null pointer with a nonzero
    // size is refused too.
    for (size_t size = 0; size <= 8; ++size)
        EXPECT_FALSE (StateReader::readBlob (good.getData(), (int) size, rootType).isValid()) << size;
    EXPECT_FALSE (StateReader::readBlob (nullptr, 100, rootType).isValid());

    auto wrongMagic = good;
    // Byte 3 is the last of the four magic bytes ("VC2!") that a blob begins with, so changing it
    // must refuse the blob.
    static_cast<char*> (wrongMagic.getData())[3] = 'X';
    EXPECT_FALSE (read (wrongMagic).isValid());
    // A declared length of 0 or below is refused. A length one byte short of the text cuts off the
    // closing '>', leaving the document unfinished.
    EXPECT_FALSE (read (makeBlob (text, 0)).isValid());
    EXPECT_FALSE (read (makeBlob (text, -1)).isValid());
    EXPECT_FALSE (read (makeBlob (text, (int) std::strlen (text) - 1)).isValid()) << "the length cuts the text";

    // A length beyond the data is cut to the data, whose text ends at the
    // closing zero byte; what follows the root element is not read.
    EXPECT_TRUE (read (makeBlob (text, 0x7fffffff)).isValid());
    // Text after the root element, even an unfinished tag, does not affect the read.
    EXPECT_TRUE (read (makeBlob (juce::String (text) + " trailing <junk", 0x7fffffff)).isValid());
    // The declared length runs 40 bytes past the text, into bytes that are not valid UTF-8. The
    // read still succeeds because the text stops at the zero byte.
    auto padded = makeBlob (text, (int) std::strlen (text) + 40);
    padded.append ("\xff\xfe garbage after the zero byte \x01\x02 .......", 40);
    EXPECT_TRUE (read (padded).isValid());
}

TEST (StateReader, RootNameIgnoresCaseAndNothingElse)
{
    // Only case differences in the root name pass. A suffix, a shorter prefix, a namespace prefix
    // or a child element's name are all refused.
    for (auto root : { "CorvaneTessel", "CORVANETESSEL", "corvanetessel", "cOrVaNeTeSsEl" })
        EXPECT_TRUE (read (makeBlob (juce::String ("<") + root + "/>")).isValid()) << root;
    for (auto root : { "OtherPlugin", "CorvaneTessel2", "Corvane", "ns:CorvaneTessel", "PARAM" })
        EXPECT_FALSE (read (makeBlob (juce::String ("<") + root + "/>")).isValid()) << root;
}

TEST (StateReader, MalformedTextIsRefused)
{
    // Every entry must be refused: unclosed or mismatched elements, a cut or unknown entity
    // reference (&AMP; included, since entity names are case-sensitive), duplicate or unquoted
    // attributes, '<' inside a value, character references to zero, to a surrogate, beyond
    // U+10FFFF or with overflowing digits, a control character, and each kind of invalid UTF-8.
    const std::string cases[] {
        "",
        "not a document",
        "<CorvaneTessel>",
        "<CorvaneTessel>&#x",
        "<CorvaneTessel><PARAM id=\"drive\" value=\"0.9\"></CorvaneTessel>",
        "<CorvaneTessel><PARAM id=\"drive\" id=\"mix\"/></CorvaneTessel>",
        "<CorvaneTessel><PARAM id=\"drive\" value=0.9/></CorvaneTessel>",
        "<CorvaneTessel><PARAM id=\"<\"/></CorvaneTessel>",
        "<CorvaneTessel>&unknown;</CorvaneTessel>",
        "<CorvaneTessel>&AMP;</CorvaneTessel>",
        "<CorvaneTessel a=\"&#0;\"/>",
        "<CorvaneTessel a=\"&#xD800;\"/>",
        "<CorvaneTessel a=\"&#x110000;\"/>",
        "<CorvaneTessel a=\"&#99999999999999999999;\"/>",
        "<CorvaneTessel a=\"\x01\"/>",
        // Invalid UTF-8: a lone byte, an overlong form, a surrogate, a code
        // point beyond U+10FFFF, a sequence cut short.
        "<l>\xff",
        "<CorvaneTessel>\xff</CorvaneTessel>",
        "<CorvaneTessel a=\"\xc0\xaf\"/>",
        "<CorvaneTessel a=\"\xed\xa0\x80\"/>",
        "<CorvaneTessel a=\"\xf4\x90\x80\x80\"/>",
        "<CorvaneTessel a=\"\xe2\x82\"/>",
        "<CorvaneTessel \xe2\x82=\"1\"/>",
    };
    for (const auto& text : cases)
        EXPECT_FALSE (read (makeRawBlob (text)).isValid()) << text;
}

TEST (StateReader, DocumentTypeDeclarationsWithContentAreRefused)
{
    // Each entry has an internal subset or an external identifier, while the first test shows that
    // a bare DOCTYPE is accepted.
    const std::string cases[] {
        // Entities that expand a billion times, or from outside.
        "<!DOCTYPE CorvaneTessel [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<CorvaneTessel x=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/>",
        "<!DOCTYPE CorvaneTessel [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><CorvaneTessel>&e;</CorvaneTessel>",
        "<!DOCTYPE CorvaneTessel SYSTEM \"/dev/zero\"><CorvaneTessel/>",
        "<!DOCTYPE CorvaneTessel PUBLIC \"-//X//Y\" \"http://localhost/x.dtd\"><CorvaneTessel/>",
        // Attribute defaults would add to the tree what the document never says.
        "<!DOCTYPE CorvaneTessel [<!ATTLIST PARAM value CDATA \"1\">]><CorvaneTessel><PARAM id=\"drive\"/></CorvaneTessel>",
        "<!DOCTYPE CorvaneTessel [<!ENTITY % p \"\">%p;]><CorvaneTessel/>",
    };
    for (const auto& text : cases)
        EXPECT_FALSE (read (makeRawBlob (text)).isValid()) << text;
}

TEST (StateReader, LimitsOfSizeDepthAndWidth)
{
    // The depth counts the root: nested (3) gives the root with two nested <a> levels.
    const auto nested = [] (int depth)
    {
        return "<CorvaneTessel>" + juce::String::repeatedString ("<a>", depth - 1)
             + juce::String::repeatedString ("</a>", depth - 1) + "</CorvaneTessel>";
    };
    // Exactly maxDepth levels pass and one more is refused; a far deeper document is refused as
    // well.
    EXPECT_TRUE (read (makeBlob (nested (StateReader::maxDepth))).isValid());
    EXPECT_FALSE (read (makeBlob (nested (StateReader::maxDepth + 1))).isValid());
    EXPECT_FALSE (read (makeBlob (nested (100000))).isValid());

    // The attributes are named a0, a1 and so on, so no count is refused for a duplicate name.
    const auto withAttributes = [] (int count)
    {
        juce::String element ("<CorvaneTessel");
        for (int i = 0; i < count; ++i)
            element << " a" << i << "=\"" << i << "\"";
        return element + "/>";
    };
    EXPECT_TRUE (read (makeBlob (withAttributes (StateReader::maxAttributesPerElement))).isValid());
    EXPECT_FALSE (read (makeBlob (withAttributes (StateReader::maxAttributesPerElement + 1))).isValid());

    // As many children as fit in the limit are read; a byte more is refused.
    const juce::String child ("<PARAM id=\"x\" value=\"1\"/>");
    const auto frame = juce::String ("<CorvaneTessel>") + "</CorvaneTessel>";
    // The frame is 31 characters and each child is 25, so the number of children is (maxTextBytes
    // - 31) / 25 rounded down. Spaces pad the remainder, making the text exactly maxTextBytes
    // long; all of it is ASCII, so characters equal bytes.
    const int children = (StateReader::maxTextBytes - frame.length()) / child.length();
    auto wide = "<CorvaneTessel>" + juce::String::repeatedString (child, children);
    wide << juce::String::repeatedString (" ", StateReader::maxTextBytes - frame.length() - children * child.length())
         << "</CorvaneTessel>";
    ASSERT_EQ (wide.length(), StateReader::maxTextBytes);
    const auto tree = read (makeBlob (wide));
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumChildren(), children);
    // One more space takes the text a byte past the limit, and the whole blob is refused rather
    // than cut short.
    EXPECT_FALSE (read (makeBlob (wide + " ")).isValid());
}

TEST (StateReader, WellFormedOddsAndEndsAreAbsorbed)
{
    // A processing instruction or text inside the root has no place in the
    // tree; numbers are read later, as parameter values.
    const auto pi = read (makeBlob ("<CorvaneTessel><?pi?>x</CorvaneTessel>"));
    ASSERT_TRUE (pi.isValid());
    // Neither the processing instruction nor the text "x" becomes a child.
    EXPECT_EQ (pi.getNumChildren(), 0);

    const auto number = read (makeBlob ("<CorvaneTessel><PARAM id=\"drive\" value=\"5e09999099900\"/></CorvaneTessel>"));
    ASSERT_TRUE (number.isValid());
    // The exponent is far out of float range, but it stays the literal text, unparsed.
    EXPECT_EQ (number.getChild (0).getProperty ("value").toString(), "5e09999099900");

    // The declared encoding is not believed: the text is UTF-8, as the
    // framework has always read it.
    const auto utf16 = read (makeRawBlob ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><CorvaneTessel n=\"\xc3\xa9\"/>"));
    ASSERT_TRUE (utf16.isValid());
    // The two UTF-8 bytes come out as one character, even though the document declares UTF-16.
    EXPECT_EQ (utf16.getProperty ("n").toString(), juce::String::fromUTF8 ("\xc3\xa9"));
}

TEST (StateReader, BinaryAttributesStayTextAndAreWrittenBackAsTheyCame)
{
    // The framework's binary form declares its size first ("N.payload") and
    // its decoder would allocate that much: huge, negative or beyond the text.
    const juce::String values[] { juce::MemoryBlock ("hello", 5).toBase64Encoding(), "300000000.a", "2147483647.zz",
                                  "-5.aGVsbG8", "99.aGVsbG8", "***" };

    for (const auto& value : values)
    {
        // The element printed back must match this input exactly, so a base64-named attribute is
        // neither decoded nor re-encoded, whatever its declared size.
        const auto element = "<Data base64:blob=\"" + value + "\" plain=\"x\"/>";
        const auto tree = read (makeBlob ("<CorvaneTessel>" + element + "</CorvaneTessel>"));
        ASSERT_TRUE (tree.isValid()) << value;

        const auto& property = tree.getChild (0).getProperty ("base64:blob");
        // The property stays a string even for the well-formed encoding of "hello".
        EXPECT_TRUE (property.isString()) << value;
        EXPECT_EQ (property.toString(), value);
        EXPECT_TRUE (describe (tree).endsWith ("<CorvaneTessel>" + element + "</CorvaneTessel>")) << describe (tree);
    }
}
