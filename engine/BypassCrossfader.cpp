#include "engine/BypassCrossfader.h"

#include <algorithm>

namespace
{
    constexpr double fadeSeconds = 0.02;
}

void BypassCrossfader::prepare (double sampleRate, int samplesPerBlock, int latencySamples)
{
    maxBlockSize = juce::jmax (samplesPerBlock, 1);

    // The ring must hold a whole chunk plus the delay, in a power of two so
    // that both read and write positions wrap with a mask: the smallest power
    // of two strictly above that length (512 gives 1024).
    const int needed = maxBlockSize + juce::jmax (latencySamples, 0) + 1;
    ringMask = juce::nextPowerOfTwo (needed + 1) - 1;

    for (auto& ring : rings)
        ring.resize ((size_t) ringMask + 1);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maxBlockSize)
        dryBuffer.setSize (2, maxBlockSize, false, false, false);

    const int rampSamples = juce::jmax (1, juce::roundToInt (sampleRate * fadeSeconds));
    gainStep = 1.0f / (float) rampSamples;

    reset();
}

void BypassCrossfader::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
    gain = targetGain;
    takesTargetAtNextChunk = true;
}

void BypassCrossfader::copyDry (const juce::AudioBuffer<float>& chunk, int inChannels, int outChannels)
{
    const int numSamples = chunk.getNumSamples();

    for (int ch = 0; ch < outChannels; ++ch)
    {
        if (inChannels > 0)
            dryBuffer.copyFrom (ch, 0, chunk, juce::jmin (inChannels - 1, ch), 0, numSamples);
        else
            dryBuffer.clear (ch, 0, numSamples);
    }
}

void BypassCrossfader::mixWithDelayedDry (juce::AudioBuffer<float>& chunk, int outChannels, int delaySamples) noexcept
{
    const int numSamples = chunk.getNumSamples();

    if (takesTargetAtNextChunk && outChannels > 0)
    {
        gain = targetGain;
        takesTargetAtNextChunk = false;
    }

    const bool done = (gain == targetGain);

    float g = gain;
    int w = writeIndex;

    for (int ch = 0; ch < outChannels; ++ch)
    {
        // Every channel starts from the same gain and ring position, so both fade alike.
        g = gain;
        w = writeIndex;

        auto* ring = rings[ch].data();
        const auto* dry = dryBuffer.getReadPointer (ch);
        auto* out = chunk.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            ring[w] = dry[i];
            const float delayed = ring[(w - delaySamples) & ringMask];
            w = (w + 1) & ringMask;

            if (done)
            {
                if (g != 1.0f)
                    out[i] = (out[i] - delayed) * g + delayed;
            }
            else
            {
                // Clamped steps rather than a SmoothedValue, so a fade turned
                // around midway moves back from where it stands.
                g = targetGain > g ? juce::jmin (g + gainStep, targetGain)
                                   : juce::jmax (g - gainStep, targetGain);
                out[i] = (out[i] - delayed) * g + delayed;
            }
        }
    }

    if (outChannels > 0)
    {
        gain = g;
        writeIndex = w;
    }
}
