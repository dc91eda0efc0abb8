// The version comparison, on the raw bytes of up to three version texts
// separated by zero bytes; a missing second text is this build's version.
//
// Versions compare as their field values, read as clamped 32-bit numbers,
// with missing fields as 0. That is an order over equivalence classes, so:
// - no version is newer than itself, and of two versions at most one is
//   newer than the other;
// - newer than newer is newer;
// - two versions of which neither is newer compare alike with any third;
// - blanks around a version, or a further ".0" field, change nothing.

#include "tamsel/VersionList.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "invariant broken: %s\n", what);
            std::abort();
        }
    }

    bool newer (std::string_view remote, std::string_view current)
    {
        return tamsel::isNewerVersion (remote, current);
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string_view input (reinterpret_cast<const char*> (data), size);
    std::array<std::string_view, 3> texts { std::string_view(), tamsel::productVersion, std::string_view() };

    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const auto end = input.find ('\0');
        texts[i] = input.substr (0, end);

        if (end == std::string_view::npos)
            break;

        input.remove_prefix (end + 1);
    }

    const auto [a, b, c] = texts;

    require (! newer (a, a), "a version is newer than itself");
    require (! (newer (a, b) && newer (b, a)), "two versions are each newer than the other");

    if (newer (a, b) && newer (b, c))
        require (newer (a, c), "newer than newer is not newer");

    if (! newer (a, b) && ! newer (b, a))
        require (newer (a, c) == newer (b, c) && newer (c, a) == newer (c, b), "equal versions compare differently");

    const auto padded = " \t" + std::string (a) + "\r\n ";
    require (newer (padded, b) == newer (a, b) && newer (b, padded) == newer (b, a), "blanks around a version count");

    const auto extended = std::string (a) + ".0";
    require (newer (extended, b) == newer (a, b) && newer (b, extended) == newer (b, a), "a further .0 field counts");

    return 0;
}
