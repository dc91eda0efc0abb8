// How long the output rings on after its input stops, down to -80 dBFS, over
// every character, variant, drive and tone at the rates hosts run: the
// figures behind the tail the processor reports to the host.
//
// Each run feeds 0.3 s of a full-scale signal (a low or a mid sine, or
// noise) at mix 100 % and output +12 dB, the loudest the plug-in plays, then
// silence; the ring is the time from the input's last sample to the last
// output sample above -80 dBFS, latency included.
//
// Usage: corvane_tail_length [threads]

#include "engine/CorvaneTesselProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    constexpr double signalSeconds = 0.3;
    constexpr double silenceSeconds = 1.0;
    constexpr float ringThreshold = 1.0e-4f; // -80 dBFS
    constexpr int blockSize = 512;

    struct Character { const char* name; float character, tubeType, tapeSpeed; };
    const Character characters[] {
        { "Triode", 0, 0, 0 }, { "Pentode", 0, 1, 0 }, { "Tape 15", 1, 0, 0 },
        { "Tape 30", 1, 0, 1 }, { "Iron", 2, 0, 0 }, { "Sizzle", 3, 0, 0 },
    };

    const double sampleRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const float tones[] { -1.0f, 0.0f, 1.0f };

    enum class Signal { lowSine, midSine, noise };
    const char* signalNames[] { "40 Hz sine", "1 kHz sine", "noise" };

    struct Job
    {
        double sampleRate;
        const Character* character;
        float drive, tone;
        Signal signal;
        double ringSeconds = 0.0;
    };

    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float signalSample (Signal signal, int i, double sampleRate, juce::Random& random)
    {
        const double t = i / sampleRate;
        switch (signal)
        {
            case Signal::lowSine: return (float) std::sin (juce::MathConstants<double>::twoPi * 40.0 * t);
            case Signal::midSine: return (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t);
            case Signal::noise:   return random.nextFloat() * 2.0f - 1.0f;
        }
        return 0.0f;
    }

    /** Runs one setting from a fresh start and returns its ring in seconds. */
    double measureRing (CorvaneTesselProcessor& processor, const Job& job)
    {
        setParameter (processor, "character", job.character->character);
        setParameter (processor, "tubetype", job.character->tubeType);
        setParameter (processor, "tapespeed", job.character->tapeSpeed);
        setParameter (processor, "drive", job.drive);
        setParameter (processor, "tone", job.tone);
        setParameter (processor, "mix", 1.0f);
        setParameter (processor, "output", 12.0f);
        processor.setRateAndBufferSizeDetails (job.sampleRate, blockSize);
        processor.prepareToPlay (job.sampleRate, blockSize);

        const int signalSamples = (int) (job.sampleRate * signalSeconds);
        const int total = signalSamples + (int) (job.sampleRate * silenceSeconds);
        juce::Random random (17);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int lastLoud = signalSamples - 1;

        for (int pos = 0; pos < total; pos += blockSize)
        {
            const int n = juce::jmin (blockSize, total - pos);
            juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, 0, n);
            for (int i = 0; i < n; ++i)
            {
                const float x = pos + i < signalSamples ? signalSample (job.signal, pos + i, job.sampleRate, random) : 0.0f;
                chunk.setSample (0, i, x);
                chunk.setSample (1, i, x);
            }

            processor.processBlock (chunk, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (chunk.getSample (ch, i)) < ringThreshold) && pos + i > lastLoud)
                        lastLoud = pos + i;
        }

        if (lastLoud >= total - blockSize)
            return std::numeric_limits<double>::infinity(); // rings for the whole measured second

        return (double) (lastLoud + 1 - signalSamples) / job.sampleRate;
    }
}

int main (int argc, char** argv)
{
    const int threads = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 4;
    const juce::ScopedJuceInitialiser_GUI juce;

    std::vector<Job> jobs;
    for (double rate : sampleRates)
        for (const auto& character : characters)
            for (int step = 0; step <= 10; ++step)
                for (float tone : tones)
                    for (auto signal : { Signal::lowSine, Signal::midSine, Signal::noise })
                        jobs.push_back ({ rate, &character, (float) step / 10.0f, tone, signal });

    // One processor per worker, made here on the message thread; each setting
    // starts afresh with prepareToPlay.
    std::vector<std::unique_ptr<CorvaneTesselProcessor>> processors;
    for (int t = 0; t < threads; ++t)
        processors.push_back (std::make_unique<CorvaneTesselProcessor>());

    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (size_t j = next++; j < jobs.size(); j = next++)
                jobs[j].ringSeconds = measureRing (*processors[(size_t) t], jobs[j]);
        });
    for (auto& worker : workers)
        worker.join();

    std::printf ("Longest ring to -80 dBFS after a full-scale input stops (mix 100 %%, output +12 dB),\n"
                 "over drives 0 to 1 in steps of 0.1, tones -1, 0 and 1, a 40 Hz sine, a 1 kHz sine and noise:\n\n");
    std::printf ("  %-9s", "rate");
    for (const auto& character : characters)
        std::printf ("%10s", character.name);
    std::printf ("\n");

    const Job* worst = nullptr;
    for (double rate : sampleRates)
    {
        std::printf ("  %5.1f kHz", rate / 1000.0);
        for (const auto& character : characters)
        {
            double longest = 0.0;
            for (const auto& job : jobs)
                if (job.sampleRate == rate && job.character == &character)
                {
                    longest = juce::jmax (longest, job.ringSeconds);
                    if (worst == nullptr || job.ringSeconds > worst->ringSeconds)
                        worst = &job;
                }
            std::printf ("%8.3f s", longest);
        }
        std::printf ("\n");
    }

    if (worst != nullptr)
        std::printf ("\nlongest: %.3f s, %s at %.1f kHz, drive %.1f, tone %.0f, %s\n", worst->ringSeconds,
                     worst->character->name, worst->sampleRate / 1000.0, (double) worst->drive, (double) worst->tone,
                     signalNames[(int) worst->signal]);

    // The longest rings by drive, every rate, character and signal together.
    std::printf ("\nby drive:");
    for (int step = 0; step <= 10; ++step)
    {
        double longest = 0.0;
        for (const auto& job : jobs)
            if (juce::roundToInt (job.drive * 10.0f) == step)
                longest = juce::jmax (longest, job.ringSeconds);
        std::printf (" %.1f: %.3f s%s", step / 10.0, longest, step < 10 ? "," : "\n");
    }
    return 0;
}
