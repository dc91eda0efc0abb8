#pragma once

#include <cstdint>
#include <cstring>

// A NaN or an infinity that reaches a recursive filter stays in its memory
// for good, so the processing core keeps such samples out of its filters.

/** True when the stretch holds a NaN or an infinity. The test reads the
    exponent bits, so the usual all-finite stretch costs one branch-free pass. */
inline bool containsNonFinite (const float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t found = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= (bits & exponentBits) == exponentBits ? 1u : 0u;
    }

    return found != 0;
}

/** Replaces every NaN and infinity in the stretch with silence; true when
    there was one. Finite samples are left exactly as they are. */
inline bool silenceNonFinite (float* samples, int numSamples) noexcept
{
    if (! containsNonFinite (samples, numSamples))
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (containsNonFinite (samples + i, 1))
            samples[i] = 0.0f;

    return true;
}
