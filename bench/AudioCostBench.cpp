// What one instance costs on the audio thread, as the ratio of its time to
// the time of the bare 8x oversampler it is built on, both measured in this
// run: a ratio survives a busy machine where a real-time factor does not.
//
// Usage: corvane_audio_cost [passes [case]]
//   case: only the cases whose name starts with this text, for a profiler.
// Pin it to one core for steady figures: taskset -c 3 corvane_audio_cost

#include "engine/CorvaneTesselProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    constexpr double secondsPerPass = 0.25; // of audio
    constexpr float stillDrive = 0.6f;

    struct Character { const char* name; float character, tubeType, tapeSpeed; };
    const Character characters[] {
        { "Triode", 0, 0, 0 }, { "Pentode", 0, 1, 0 }, { "Tape 15", 1, 0, 0 },
        { "Tape 30", 1, 0, 1 }, { "Iron", 2, 0, 0 }, { "Sizzle", 3, 0, 0 },
    };

    enum class Drive { still, automated };

    struct Case
    {
        const Character* character;
        Drive drive;
        int blockSize = 512;
        bool monoIn = false;
        const Character* alternate = nullptr; // switched to and back, so a character fade always runs
    };

    void setParameter (CorvaneTesselProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void selectCharacter (CorvaneTesselProcessor& processor, const Character& character)
    {
        setParameter (processor, "character", character.character);
        setParameter (processor, "tubetype", character.tubeType);
        setParameter (processor, "tapespeed", character.tapeSpeed);
    }

    /** Pink-ish noise at about -6 dBFS, the same on every run. */
    juce::AudioBuffer<float> programme (int numSamples)
    {
        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
        {
            float state = 0.0f;
            for (int i = 0; i < numSamples; ++i)
            {
                state = state * 0.9f + (random.nextFloat() * 2.0f - 1.0f) * 0.1f;
                buffer.setSample (ch, i, state * 2.5f + (random.nextFloat() - 0.5f) * 0.2f);
            }
        }
        return buffer;
    }

    /** Processor time one pass took, per second of audio. Processor time and
        not wall time, so that being preempted by other work on a busy
        machine does not count. */
    double timePass (const std::function<void()>& pass)
    {
        const auto start = std::clock();
        pass();
        return (double) (std::clock() - start) / CLOCKS_PER_SEC / secondsPerPass;
    }

    /** The bare oversampler on the same programme, one pass at a time. */
    struct BareOversampler
    {
        BareOversampler (double sampleRate, int size)
            : blockSize (size), numBlocks ((int) std::ceil (sampleRate * secondsPerPass / size)),
              input (programme (size * numBlocks)), buffer (2, size)
        {
            oversampler.initProcessing ((size_t) blockSize);
        }

        void pass()
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
                juce::dsp::AudioBlock<float> block (buffer);
                auto up = oversampler.processSamplesUp (block);
                juce::ignoreUnused (up);
                oversampler.processSamplesDown (block);
            }
        }

        juce::dsp::Oversampling<float> oversampler { 2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true };
        int blockSize, numBlocks;
        juce::AudioBuffer<float> input, buffer;
    };

    /** One instance of the processor set up for a case, one pass at a time. */
    struct ProcessorRun
    {
        ProcessorRun (const Case& which, double sampleRate)
            : c (which), numBlocks ((int) std::ceil (sampleRate * secondsPerPass / which.blockSize)),
              fadeBlocks (juce::jmax (1, (int) (sampleRate * 0.025 / which.blockSize))), // a new fade every 25 ms
              input (programme (which.blockSize * numBlocks)), buffer (2, which.blockSize)
        {
            if (c.monoIn)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::stereo());
                processor.setBusesLayout (layout);
            }
            selectCharacter (processor, *c.character);
            setParameter (processor, "drive", stillDrive);
            processor.setRateAndBufferSizeDetails (sampleRate, c.blockSize);
            processor.prepareToPlay (sampleRate, c.blockSize);
        }

        void pass()
        {
            for (int b = 0; b < numBlocks; ++b, ++blockCount)
            {
                if (c.drive == Drive::automated) // a slow sweep between 0.4 and 0.8, one value per block
                    setParameter (processor, "drive", stillDrive + 0.2f * std::sin ((float) blockCount * 0.02f));

                if (c.alternate != nullptr && blockCount % fadeBlocks == 0)
                    selectCharacter (processor, (blockCount / fadeBlocks) % 2 == 0 ? *c.alternate : *c.character);

                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input, ch, b * c.blockSize, c.blockSize);
                processor.processBlock (buffer, midi);
            }
        }

        const Case& c;
        CorvaneTesselProcessor processor;
        int numBlocks, fadeBlocks, blockCount = 0;
        juce::AudioBuffer<float> input, buffer;
        juce::MidiBuffer midi;
    };

    juce::String caseName (const Case& c)
    {
        juce::String name = juce::String (c.character->name) + ", " + (c.drive == Drive::still ? "still" : "automated");
        if (c.blockSize != 512) name << ", " << c.blockSize << "-sample blocks";
        if (c.monoIn) name << ", mono in";
        if (c.alternate != nullptr) name << ", fading with " << c.alternate->name;
        return name;
    }
}

int main (int argc, char** argv)
{
    const int passes = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 12;
    const juce::String only = argc > 2 ? juce::String (argv[2]) : juce::String();
    const juce::ScopedJuceInitialiser_GUI juce;

    std::vector<Case> barred, unbarred;
    for (const auto& character : characters)
        for (auto drive : { Drive::still, Drive::automated })
            barred.push_back ({ &character, drive });

    for (const auto& character : characters)
    {
        for (auto drive : { Drive::still, Drive::automated })
        {
            unbarred.push_back ({ &character, drive, 64 });
            unbarred.push_back ({ &character, drive, 512, true });
        }
        // Every character fades against Sizzle, Sizzle against Triode.
        const auto* other = &character == &characters[5] ? &characters[0] : &characters[5];
        unbarred.push_back ({ &character, Drive::automated, 512, false, other });
    }

    bool allWithinBar = true;

    for (double sampleRate : { 48000.0, 96000.0 })
    {
        std::printf ("\n%.0f kHz, stereo, drive %.1f still or moved before every block\n", sampleRate / 1000.0, stillDrive);

        // Each pass of a case follows a pass of the bare oversampler, so both
        // meet the same machine; the fastest pass of each counts, and a case's
        // ratio is taken against the oversampler's passes beside its own.
        double oversampler512 = std::numeric_limits<double>::max(), oversampler64 = oversampler512;
        BareOversampler bare512 (sampleRate, 512), bare64 (sampleRate, 64);

        struct Row { const Case* c; double seconds, ratio; };
        std::vector<Row> rows;
        for (const auto* list : { &barred, &unbarred })
            for (const auto& c : *list)
            {
                if (! caseName (c).startsWith (only))
                    continue;

                auto& bare = c.blockSize == 64 ? bare64 : bare512;
                auto& bareOverall = c.blockSize == 64 ? oversampler64 : oversampler512;
                ProcessorRun run (c, sampleRate);
                bare.pass(); // warm-up: caches, branch predictors, first-touch pages
                run.pass();

                double best = std::numeric_limits<double>::max(), bareBest = best;
                for (int p = 0; p < passes; ++p)
                {
                    bareBest = std::min (bareBest, timePass ([&] { bare.pass(); }));
                    best = std::min (best, timePass ([&] { run.pass(); }));
                }
                bareOverall = std::min (bareOverall, bareBest);
                rows.push_back ({ &c, best, best / bareBest });
            }

        std::printf ("  bare oversampler: %.1fx real time (512-sample blocks), %.1fx (64-sample blocks)\n",
                     1.0 / oversampler512, 1.0 / oversampler64);
        std::printf ("  %-44s %12s %8s\n", "case", "real time", "ratio");

        for (const auto& row : rows)
        {
            const auto& c = *row.c;
            const bool isBarred = row.c >= barred.data() && row.c < barred.data() + barred.size();
            const double ratio = row.ratio;

            const auto name = caseName (c);

            const char* verdict = "";
            if (isBarred)
            {
                verdict = ratio <= 2.0 ? "  within 2.0" : "  ABOVE 2.0";
                allWithinBar = allWithinBar && ratio <= 2.0;
            }
            std::printf ("  %-44s %11.1fx %8.2f%s\n", name.toRawUTF8(), 1.0 / row.seconds, ratio, verdict);
        }
    }

    std::printf ("\n%s\n", allWithinBar ? "every barred case within 2.0x the oversampler"
                                         : "some barred case above 2.0x the oversampler");
    return 0;
}
