#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

/** The one way the tests take the largest difference between two signals, or
    the peak of one: a difference or a sample that is not finite counts as the
    largest of all (infinity), so that every bound fails on a NaN.

    `juce::jmax (worst, std::abs (a - b))` keeps `worst` when the difference is
    a NaN, so a check built on it passes an output that is NaN. Use these
    instead:

        largestDifference (output, expected)            // every channel, every sample
        largestDifference (output, expected, 2000)      // from sample 2000 to the end
        largestDifference (out.getReadPointer (ch, i), in.getReadPointer (ch, i - delay), n)
        peakOf (output, from, length)
        Largest worst;  worst.add (std::abs (a - b));   // for anything else: a stream of magnitudes
*/
namespace comparison
{
    /** The largest of a stream of magnitudes (absolute differences, samples,
        distances in ulps); one that is not finite makes it infinite for good. */
    class Largest
    {
    public:
        void add (float magnitude) noexcept
        {
            if (! (magnitude <= value)) // a NaN fails every comparison
                value = std::isfinite (magnitude) ? magnitude : std::numeric_limits<float>::infinity();
        }

        void addDifference (float a, float b) noexcept { add (std::abs (a - b)); }

        float value = 0.0f;
    };

    /** The largest absolute difference of two stretches of samples. */
    inline float largestDifference (const float* a, const float* b, int numSamples) noexcept
    {
        Largest largest;
        for (int i = 0; i < numSamples; ++i)
            largest.addDifference (a[i], b[i]);
        return largest.value;
    }

    /** The largest absolute difference of two buffers over every channel of
        the first (the second must have at least as many), from sample `from`
        for `length` samples, or to the end when length is negative. */
    inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                    int from = 0, int length = -1) noexcept
    {
        jassert (b.getNumChannels() >= a.getNumChannels());
        const int n = length < 0 ? a.getNumSamples() - from : length;

        Largest largest;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            largest.add (largestDifference (a.getReadPointer (ch, from), b.getReadPointer (ch, from), n));
        return largest.value;
    }

    /** The largest absolute sample of a stretch. */
    inline float peakOf (const float* samples, int numSamples) noexcept
    {
        Largest largest;
        for (int i = 0; i < numSamples; ++i)
            largest.add (std::abs (samples[i]));
        return largest.value;
    }

    /** The largest absolute sample over every channel of a buffer, from sample
        `from` for `length` samples, or to the end when length is negative. */
    inline float peakOf (const juce::AudioBuffer<float>& buffer, int from = 0, int length = -1) noexcept
    {
        const int n = length < 0 ? buffer.getNumSamples() - from : length;

        Largest largest;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            largest.add (peakOf (buffer.getReadPointer (ch, from), n));
        return largest.value;
    }
}
