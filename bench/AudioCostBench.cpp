// What one instance costs on the audio thread, as the ratio of its time to
// the time of the bare 8x oversampler it is built on, both measured in this
// run: a ratio survives a busy machine where a real-time factor does not.
//
// Usage: corvane_audio_cost [passes [case]]
//   case: only the cases whose name starts with this text, for a profiler.
// Pin it to one core for steady figures: taskset -c 3 corvane_audio_cost

#include "engine/CorvaneTesselProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    constexpr double secondsPerPass = 1.0; // of audio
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

    /** Fastest of several passes, in seconds per second of audio. */
    double fastestPass (int passes, const std::function<void()>& pass)
    {
        pass(); // warm-up: caches, branch predictors, first-touch pages
        double best = std::numeric_limits<double>::max();
        for (int p = 0; p < passes; ++p)
        {
            const auto start = std::chrono::steady_clock::now();
            pass();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            best = std::min (best, elapsed.count() / secondsPerPass);
        }
        return best;
    }

    double timeOversampler (double sampleRate, int blockSize, int passes)
    {
        juce::dsp::Oversampling<float> oversampler (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing ((size_t) blockSize);

        const int numBlocks = (int) std::ceil (sampleRate * secondsPerPass / blockSize);
        const auto input = programme (blockSize * numBlocks);
        juce::AudioBuffer<float> buffer (2, blockSize);

        return fastestPass (passes, [&]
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
        });
    }

    double timeProcessor (const Case& c, double sampleRate, int passes)
    {
        CorvaneTesselProcessor processor;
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

        const int numBlocks = (int) std::ceil (sampleRate * secondsPerPass / c.blockSize);
        const auto input = programme (c.blockSize * numBlocks);
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        const int fadeBlocks = juce::jmax (1, (int) (sampleRate * 0.025 / c.blockSize)); // a new fade every 25 ms
        int blockCount = 0;

        return fastestPass (passes, [&]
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
        });
    }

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
    const int passes = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 7;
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

        // The reference is timed again before each case; its fastest time over
        // the whole rate is what every ratio divides by.
        double oversampler512 = std::numeric_limits<double>::max(), oversampler64 = oversampler512;
        const auto reference = [&] (int blockSize)
        {
            auto& best = blockSize == 64 ? oversampler64 : oversampler512;
            best = std::min (best, timeOversampler (sampleRate, blockSize, passes));
            return best;
        };

        struct Row { const Case* c; double seconds; };
        std::vector<Row> rows;
        for (const auto* list : { &barred, &unbarred })
            for (const auto& c : *list)
            {
                if (! caseName (c).startsWith (only))
                    continue;
                reference (c.blockSize);
                rows.push_back ({ &c, timeProcessor (c, sampleRate, passes) });
            }

        std::printf ("  bare oversampler: %.1fx real time (512-sample blocks), %.1fx (64-sample blocks)\n",
                     1.0 / oversampler512, 1.0 / oversampler64);
        std::printf ("  %-44s %12s %8s\n", "case", "real time", "ratio");

        for (const auto& row : rows)
        {
            const auto& c = *row.c;
            const bool isBarred = row.c >= barred.data() && row.c < barred.data() + barred.size();
            const double ratio = row.seconds / (c.blockSize == 64 ? oversampler64 : oversampler512);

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
