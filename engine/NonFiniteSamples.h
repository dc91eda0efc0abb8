#pragma once

#include <cstdint>
#include <cstring>

// A NaN or an infinity that reaches a recursive filter stays in its memory
// for good, so the processing core keeps such samples out of its filters.

/** True for a NaN or an infinity: all exponent bits set. Read from the bits,
    so the test holds whatever the compiler assumes about floating point. */
inline bool isNonFinite (float sample) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & exponentBits) == exponentBits;
}

/** True when the stretch holds a NaN or an infinity. The usual all-finite
    stretch costs one branch-free pass. */
inline bool containsNonFinite (const float* samples, int numSamples) noexcept
{
    std::uint32_t found = 0;

    for (int i = 0; i < numSamples; ++i)
        found |= isNonFinite (samples[i]) ? 1u : 0u;

    return found != 0;
}

/** Replaces every NaN and infinity in the stretch with silence; true when
    there was one. Finite samples are left exactly as they are. */
inline bool silenceNonFinite (float* samples, int numSamples) noexcept
{
    if (! containsNonFinite (samples, numSamples))
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (isNonFinite (samples[i]))
            samples[i] = 0.0f;

    return true;
}
