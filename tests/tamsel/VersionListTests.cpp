/*
 * Checks the version-list reader, the web-scheme test for download addresses and the clamped
 * integer reader against tables of inputs. Each parameterised case gives a body, whether
 * readVersionList must accept it, and the two strings the result must then hold. A refused body is
 * checked only for an empty optional. Other tests check the text the reader keeps, bodies nested
 * far deeper than usual, which address schemes pass, and how integer text is read and clamped at
 * both limits.
 */
#include "tamsel/ClampedInteger.h"
#include "tamsel/VersionList.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace
{
    // One body and the outcome the reader must give. latestVersion and downloadUrl are compared
    // only when accepted is true, so they default to empty and refused cases leave them out.
    struct ListCase
    {
        const char* name;
        std::string body;
        bool accepted;
        const char* latestVersion = "";
        const char* downloadUrl = "";
    };

    // Names the case in test listings in place of a dump of its bytes.
    void PrintTo (const ListCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class VersionListTest : public ::testing::TestWithParam<ListCase> {};
}

TEST_P (VersionListTest, ReadsTheProductEntryAndTheDownloadAddress)
{
    const auto& c = GetParam();
    const auto list = tamsel::readVersionList (c.body);

    // An ASSERT, so a wrong accept or refuse ends the case before the fields are read through an
    // empty optional.
    ASSERT_EQ (list.has_value(), c.accepted);

    if (list.has_value())
    {
        EXPECT_EQ (list->result.latestVersion, juce::String::fromUTF8 (c.latestVersion));
        EXPECT_EQ (list->result.downloadUrl, juce::String::fromUTF8 (c.downloadUrl));
    }
}

// The name generator below uses each case's name as the test name, so every name must be unique
// and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P (Bodies, VersionListTest, ::testing::Values (
    // Values that are not strings read as the framework's variant type writes them.
    ListCase { "integers", R"({"Corvane Tessel": 1, "download": -9223372036854775807})", true, "1", "-9223372036854775807" },
    ListCase { "fractions", R"({"Corvane Tessel": 1.0, "download": 2.5e-3})", true, "1.0", "0.0025" },
    ListCase { "exponent", R"({"Corvane Tessel": 1e25, "download": -0})", true, "1.0e25", "0" },
    ListCase { "booleans", R"({"Corvane Tessel": false, "download": true})", true, "", "1" },
    ListCase { "containers", R"({"Corvane Tessel": [1], "download": {"a": 1}})", true, "", "[Object]" },
    ListCase { "lastDuplicateWins", R"({"Corvane Tessel": "0.3.4", "Corvane Tessel": "0.3.2", "download": "a", "download": "b"})", true, "", "b" },
    ListCase { "emptyKey", R"({"": 1, "Corvane Tessel": "0.3.4"})", true, "0.3.4" },
    ListCase { "unicodeElsewhere", "{\"Corvane Tessel\": \"0.3.4\", \"note\": \"caf\xc3\xa9 \\u00e9\"}", true, "0.3.4" },
    ListCase { "byteOrderMark", "\xef\xbb\xbf{\"Corvane Tessel\": \"0.3.4\"}", true, "0.3.4" },

    // Numbers the framework's reader overflowed on.
    ListCase { "integerBeyond63Bits", R"({"Corvane Tessel": 10000000000000000000})", true, "10000000000000000000" },
    ListCase { "integerBeyond64Bits", R"({"download": 100000000000000000000000})", true, "", "9.999999999999999e22" },
    ListCase { "exponentBeyondDouble", R"({"Corvane Tessel": "0.3.4", "x": [1e10000000000]})", false },
    ListCase { "longIntegerArray", "[10000000000000000000]", true },

    // Text the framework could not hold safely: the list is refused whole.
    ListCase { "onlyByteOrderMark", "\xef\xbb\xbf", false },
    ListCase { "twoByteOrderMarks", "\xef\xbb\xbf\xef\xbb\xbf{}", false },
    ListCase { "overlongDot", "{\"Corvane Tessel\": \"0\xc0\xae" "4\"}", false },
    ListCase { "fiveByteSequence", "{\"Corvane Tessel\": \"\xf8\x88\x80\x80\x80.4\"}", false },
    ListCase { "truncatedSequence", "{\"Corvane Tessel\": \"0.3.4\xe2\x82\"}", false },
    ListCase { "latin1", "{\"Corvane Tessel\": \"0.3.4\", \"x\": \"caf\xe9\"}", false },
    ListCase { "loneSurrogate", R"({"Corvane Tessel": "\ud800.4"})", false },
    ListCase { "nulInVersion", R"({"Corvane Tessel": "0.3.4\u0000"})", false },

    // Not JSON, though the framework's reader let it pass.
    ListCase { "trailingText", R"({"Corvane Tessel": "0.3.4"} <!-- cached -->)", false },
    ListCase { "singleQuotes", R"({"Corvane Tessel": '0.3.4'})", false },
    ListCase { "trailingComma", R"({"Corvane Tessel": "0.3.4",})", false },
    ListCase { "leadingZero", R"({"Corvane Tessel": 04})", false },
    ListCase { "unknownEscape", R"({"Corvane Tessel": "\q0.3.4"})", false },
    ListCase { "rawLineBreakInString", "{\"Corvane Tessel\": \"0.3.4\n\"}", false },
    ListCase { "formFeedAsBlank", "{\f\"Corvane Tessel\": \"0.3.4\"}", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (VersionList, CachesTheTextOfTheBody)
{
    // The text holds a non-ASCII character and a trailing newline. Comparing it whole shows that
    // the cached text keeps its UTF-8 bytes and is not trimmed.
    const std::string text = "{\"Corvane Tessel\": \"0.3.4\", \"note\": \"caf\xc3\xa9\"}\n";

    // Without its byte-order mark, and ending where a zero byte ends the text.
    for (const auto& body : { text, "\xef\xbb\xbf" + text, text + std::string (1, '\0') + "{\"Corvane Tessel\": \"9\"}" })
    {
        const auto list = tamsel::readVersionList (body);
        ASSERT_TRUE (list.has_value());
        EXPECT_EQ (list->text.toStdString(), text);
        // In the third body, a second object after the zero byte names version "9". Reading
        // "0.3.4" therefore shows that reading stopped at the zero byte.
        EXPECT_EQ (list->result.latestVersion, "0.3.4");
    }
}

TEST (VersionList, DeepNestingIsReadWithoutRecursion)
{
    // 100000 arrays nested in one another. Closed, they must be accepted. The same opening
    // brackets with no closing ones must be refused.
    const auto depth = 100000;
    EXPECT_TRUE (tamsel::readVersionList (std::string (depth, '[') + std::string (depth, ']')).has_value());
    EXPECT_FALSE (tamsel::readVersionList (std::string (depth, '[')).has_value());
}

TEST (DownloadAddress, OnlyHttpAndHttpsInAnyCase)
{
    // Only the scheme and its colon are checked: case is ignored, and "hTtP:x" passes with nothing
    // after the colon.
    for (auto* address : { "https://k.example/", "http://k.example/", "HTTPS://k.example/", "hTtP:x" })
        EXPECT_TRUE (tamsel::hasWebScheme (address)) << address;

    for (auto* address : { "", "https", ":https://", "ftp://k.example/", "file:///etc/passwd", "httpx://k",
                           "mailto:a@k.example", "k.example/dl", "\xc5\xbfhttps://k", "http\xc5\xbf://k" })
        EXPECT_FALSE (tamsel::hasWebScheme (juce::String::fromUTF8 (address))) << address;
}

//==============================================================================
TEST (ClampedInteger, ReadsSignedDigitsAndClampsAtTheLimits)
{
    using Limits = std::numeric_limits<juce::int64>;

    struct Case { const char* text; juce::int64 value; };
    // Blanks and tabs before the sign are skipped (" \t42abc" gives 42), and the digits stop at
    // the first other character. A newline is not skipped ("\n5" gives 0). A blank after the sign,
    // a second sign, or no digits gives 0. Leading zeros do not count toward overflow, so
    // twenty-four zeros and "12" still give 12.
    const Case cases[] = {
        { "1700000000000", 1700000000000 }, { " \t42abc", 42 }, { "+7", 7 }, { "-7", -7 },
        { "", 0 }, { "soon", 0 }, { "-", 0 }, { "+-1", 0 }, { " - 1", 0 }, { "\n5", 0 },
        { "9223372036854775807", Limits::max() }, { "9223372036854775808", Limits::max() },
        { "-9223372036854775808", Limits::min() }, { "-99999999999999999999999", Limits::min() },
        { "00000000000000000000000012", 12 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tamsel::readClampedInteger<juce::int64> (c.text), c.value) << "'" << c.text << "'";

    // The clamp follows the width of the requested type: 4294967296 is 2^32, past the int32 range,
    // so it reads as the int32 maximum.
    EXPECT_EQ (tamsel::readClampedInteger<juce::int32> ("-2147483648"), std::numeric_limits<juce::int32>::min());
    EXPECT_EQ (tamsel::readClampedInteger<juce::int32> ("4294967296"), std::numeric_limits<juce::int32>::max());
}
