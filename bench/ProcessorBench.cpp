// Real-time cost of the whole processor against the bare 8x oversampler it
// is built on, and the processor's heap footprint once prepared.

#include "engine/CorvaneTesselProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
    /** Bytes in use on the heap (glibc's count, which also sees the framework's
        HeapBlocks: they allocate with malloc, not operator new). */
    long long heapBytesInUse()
    {
        const auto info = mallinfo2();
        return (long long) info.uordblks + (long long) info.hblkhd;
    }
}

namespace
{
    constexpr int blockSize = 512;

    struct Character { const char* name; float character, tubeType, tapeSpeed; };
    const Character characters[] {
        { "Triode", 0, 0, 0 }, { "Pentode", 0, 1, 0 }, { "Tape15", 1, 0, 0 },
        { "Tape30", 1, 0, 1 }, { "Iron", 2, 0, 0 }, { "Sizzle", 3, 0, 0 },
    };

    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::AudioBuffer<float> noise()
    {
        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
        return buffer;
    }

    /** Seconds of audio processed per second of computing. */
    void reportRealTimeFactor (benchmark::State& state, double sampleRate)
    {
        const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }

    void processorBlock (benchmark::State& state)
    {
        const auto& character = characters[state.range (0)];
        const double sampleRate = (double) state.range (1);

        juce::ScopedJuceInitialiser_GUI juce;
        CorvaneTesselProcessor processor;
        setParameter (processor, "character", character.character);
        setParameter (processor, "tubetype", character.tubeType);
        setParameter (processor, "tapespeed", character.tapeSpeed);
        setParameter (processor, "drive", 0.6f);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = noise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetLabel (character.name);
        reportRealTimeFactor (state, sampleRate);
    }

    void bareOversampler (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        juce::dsp::Oversampling<float> oversampler (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing (blockSize);

        const auto input = noise();
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            juce::dsp::AudioBlock<float> block (buffer);
            auto up = oversampler.processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampler.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        reportRealTimeFactor (state, sampleRate);
    }

    void heapFootprint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        long long footprint = 0;
        for (auto _ : state)
        {
            const auto before = heapBytesInUse();
            auto processor = std::make_unique<CorvaneTesselProcessor>();
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            processor->prepareToPlay (48000.0, blockSize);
            footprint = heapBytesInUse() - before;
            benchmark::DoNotOptimize (processor.get());
        }
        state.counters["heap_bytes"] = (double) footprint;
    }
}

BENCHMARK (processorBlock)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 44100, 48000 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (bareOversampler)->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (heapFootprint)->Iterations (3)->Unit (benchmark::kMillisecond);
