#pragma once

#include <charconv>
#include <limits>
#include <string_view>

namespace tamsel
{

/** Reads leading blanks, one sign and the digits that follow as a number of
    IntType; reading stops at the first other character, no digits read as 0.

    A value beyond the type's range clamps to the nearer limit instead of
    wrapping: a version field or a stored time that is too large must still
    compare as large, never come back small or negative. Works on raw bytes,
    so text of any origin (a damaged settings file, a fetched list) is read
    without being decoded first.
*/
template <typename IntType>
IntType readClampedInteger (std::string_view text) noexcept
{
    using Limits = std::numeric_limits<IntType>;

    std::size_t position = 0;

    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;

    bool negative = false;

    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        negative = (text[position++] == '-');

    const auto firstDigit = position;

    while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        ++position;

    if (position == firstDigit)
        return 0;

    // from_chars takes a minus but no plus; handing it the minus lets the
    // lowest value, which has no positive counterpart, read exactly.
    const auto* first = text.data() + firstDigit - (negative ? 1 : 0);
    IntType value = 0;

    if (std::from_chars (first, text.data() + position, value).ec == std::errc::result_out_of_range)
        return negative ? Limits::min() : Limits::max();

    return value;
}

} // namespace tamsel
