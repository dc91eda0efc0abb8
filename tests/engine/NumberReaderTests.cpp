/*
 * Checks readLeadingNumber, which reads a number from the start of a text and gives an empty
 * optional when none is there or it is not finite; the last test covers the overload given a
 * pointer and a byte count.
 */
#include "engine/NumberReader.h"

#include <gtest/gtest.h>

TEST (NumberReader, ReadsTheLeadingNumberAsTheFrameworkDoes)
{
    struct Case { const char* text; double value; };
    // Whitespace and a sign may come first and any text after the number is ignored; an exponent
    // without digits is dropped and the mantissa kept ("7e-x" gives 7); "0x10" stops at the x; a
    // result too small for a double becomes 0.
    const Case cases[] {
        { "0.300000011920929", 0.300000011920929 }, { "1.0", 1.0 }, { "-18.0", -18.0 }, { "3", 3.0 },
        { "  \t45 %", 45.0 }, { "+3.0 dB", 3.0 }, { "-6", -6.0 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "1e3", 1000.0 }, { "2.5E-2", 0.025 }, { "1e", 1.0 }, { "1e+", 1.0 }, { "7e-x", 7.0 },
        { "0x10", 0.0 }, { "1.2.3", 1.2 }, { "1e45", 1.0e45 }, { "-0", 0.0 },
        { "1e-400", 0.0 }, { "0.00000001e-320", 0.0 }, { "-1e-400", 0.0 },
        { "00000000000000000000000000000000000000012.5", 12.5 },
        { "0.1234567890123456789012345678901234567890", 0.12345678901234568 },
    };
    for (const auto& c : cases)
    {
        const auto number = readLeadingNumber (juce::String (c.text));
        ASSERT_TRUE (number.has_value()) << "'" << c.text << "'";
        EXPECT_EQ (*number, c.value) << "'" << c.text << "'";
    }
}

TEST (NumberReader, NothingFinite)
{
    for (const char* text : { "", "   ", "abc", "-", "+", ".", "-.", "e5", "nan", "-nan", "NaN%", "inf", "-inf",
                              "Infinity", "1e400", "-1e400", "5e09999099900", "1e99999999999999999999999" })
        EXPECT_FALSE (readLeadingNumber (juce::String (text)).has_value()) << "'" << text << "'";

    // Digits without end, in the integer part or the exponent.
    EXPECT_FALSE (readLeadingNumber (juce::String::repeatedString ("9", 100000)).has_value());
    EXPECT_FALSE (readLeadingNumber ("1e" + juce::String::repeatedString ("9", 100000)).has_value());
    EXPECT_EQ (readLeadingNumber ("1e-" + juce::String::repeatedString ("9", 100000)), 0.0);
}

TEST (NumberReader, ReadsOnlyTheBytesItIsGiven)
{
    const char text[] { '1', '2', '5' };
    // A count of 2 stops before the '5', so the array needs no terminator.
    EXPECT_EQ (readLeadingNumber (text, 2), 12.0);
    EXPECT_FALSE (readLeadingNumber (text, 0).has_value());

    // Bytes that are no UTF-8 at all stop the number like any other letter.
    const char bytes[] { '4', '2', '\xff', '7' };
    EXPECT_EQ (readLeadingNumber (bytes, 4), 42.0);
}
