#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Makes bypass seamless. The processed signal is late by the oversampler's
    latency, so the dry input is kept in a ring buffer per channel and
    delayed by the same amount; the output moves linearly between the
    processed chunk (gain 1) and the delayed dry signal (gain 0) in 20 ms. */
class BypassCrossfader
{
public:
    /** Sizes the rings and the dry buffer, then resets. Allocates: call only
        while no audio is processed. */
    void prepare (double sampleRate, int samplesPerBlock, int latencySamples);

    /** Clears the delayed dry signal and ends any fade at its target. The
        first chunk with output after this takes the target as it then
        stands, without a fade: the processor sets the target only when that
        chunk's block arrives, and a project saved bypassed must open
        bypassed. Allocates nothing and takes no lock. */
    void reset() noexcept;

    /** Keeps a dry copy of the chunk, runs processInPlace on it, then mixes
        the result with the dry signal delayed by delaySamples. The ring holds
        one chunk plus the delay, so the chunk holds at most maxBlockSize
        samples and delaySamples lies in 0..ringMask - maxBlockSize. */
    template <typename ProcessInPlace>
    void process (juce::AudioBuffer<float>& chunk, int numInputChannels, int numOutputChannels,
                  int delaySamples, ProcessInPlace&& processInPlace)
    {
        const int outChannels = juce::jmin (numOutputChannels, 2, chunk.getNumChannels());
        const int inChannels = juce::jmin (numInputChannels, 2, chunk.getNumChannels());

        copyDry (chunk, inChannels, outChannels);
        processInPlace (chunk);
        mixWithDelayedDry (chunk, outChannels, delaySamples);
    }

    bool isPrepared() const noexcept { return ! rings[0].empty(); }

    //==============================================================================
    std::vector<float> rings[2];
    juce::AudioBuffer<float> dryBuffer;
    int maxBlockSize = 512;
    int ringMask = 0;
    int writeIndex = 0;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float gainStep = 0.001f;
    bool takesTargetAtNextChunk = false;

private:
    void copyDry (const juce::AudioBuffer<float>& chunk, int inChannels, int outChannels);
    void mixWithDelayedDry (juce::AudioBuffer<float>& chunk, int outChannels, int delaySamples) noexcept;
};
