/*
 * Reads a leading decimal number in two passes. First, a scan skips blanks and a sign, finds where
 * the number ends and tracks the power of ten of its first significant digit. Then std::from_chars
 * reads exactly that span. The tracked power only decides an out-of-range result: above zero it is
 * an overflow and gives nothing; otherwise it is an underflow and gives zero.
 */
#include "engine/NumberReader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace
{
    bool isBlank (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
}

std::optional<double> readLeadingNumber (const char* text, std::size_t length) noexcept
{
    const char* const end = text + length;
    const char* p = text;

    while (p != end && isBlank (*p))
        ++p;

    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = (*p++ == '-');

    // The scan finds where the number ends and the power of ten of its first
    // significant digit, so that a result out of range can be told apart as
    // an overflow or an underflow.
    const char* const numberStart = p;
    // For example, "123.4" gives 3, "0.005" gives -2 and "1e400" gives 401; both counters stop at
    // a million, so long digit runs cannot overflow them.
    long magnitude = 0;
    bool anyDigit = false, significant = false;

    for (; p != end && isDigit (*p); ++p)
    {
        anyDigit = true;
        significant = significant || *p != '0';
        if (significant && magnitude < 1000000)
            ++magnitude;
    }

    if (p != end && *p == '.')
    {
        for (++p; p != end && isDigit (*p); ++p)
        {
            anyDigit = true;
            if (! significant && *p == '0' && magnitude > -1000000)
                --magnitude;
            significant = significant || *p != '0';
        }
    }

    if (! anyDigit)
        return std::nullopt;

    // The exponent counts only when a digit follows it: in "2e+" the span ends before the e and
    // reads as 2.
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q != end && (*q == '-' || *q == '+'))
            negativeExponent = (*q++ == '-');

        if (q != end && isDigit (*q))
        {
            long exponent = 0;
            for (; q != end && isDigit (*q); ++q)
                if (exponent < 1000000)
                    exponent = exponent * 10 + (*q - '0');

            magnitude += negativeExponent ? -exponent : exponent;
            p = q;
        }
    }

    double value = 0.0;
    // The scan already consumed the sign, so from_chars sees digits only and the sign is applied
    // afterwards; "-0" gives negative zero.
    const auto result = std::from_chars (numberStart, p, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
    {
        if (magnitude > 0)
            return std::nullopt;
        value = 0.0;
    }
    else if (result.ec != std::errc() || ! std::isfinite (value))
    {
        return std::nullopt;
    }

    return negative ? -value : value;
}

std::optional<double> readLeadingNumber (const juce::String& text) noexcept
{
    return readLeadingNumber (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

double limitedToFloatRange (double value) noexcept
{
    constexpr double largest = std::numeric_limits<float>::max();
    return juce::jlimit (-largest, largest, value);
}
