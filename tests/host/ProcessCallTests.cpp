/*
 * Drives the module through the direct host as an audio thread would, calling process with raw
 * sample pointers and parameter changes. It checks two things from outside the call. First, that
 * nothing is allocated once the instance is prepared. Second, that a block longer than the
 * announced maximum comes out exactly as the same samples and automation sent in announced blocks.
 * programme makes the repeatable stereo input that both tests use.
 */
#include "host/DirectHost.h"
#include "support/LargestDifference.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using comparison::largestDifference;

// The module's process call as a host's audio thread makes it, measured from
// the host's side of the call: everything the client does counts.
namespace
{
    // These are the rate and block maximum given to prepare. The long-block test goes past the
    // maximum on purpose.
    constexpr double rate = 44100.0;
    constexpr int announcedMaximum = 512;

    // Two sines 0.3 and 0.2 high keep the samples within ±0.5. The first sine is shifted one
    // radian per channel, so left and right differ. A given length always gives the same samples,
    // which lets two instances be fed alike.
    juce::AudioBuffer<float> programme (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, (float) (0.3 * std::sin (0.031 * i + ch) + 0.2 * std::sin (0.47 * i)));
        return buffer;
    }
}

TEST (ProcessCall, AllocatesNothingAfterActivation)
{
    REQUIRE_PROBE();
    directhost::Module module;
    directhost::Plugin plugin (module);
    // Preparing comes first: allocation is allowed up to here, and every process call after it is
    // measured.
    plugin.prepare (rate, announcedMaximum);

    const auto drive = plugin.parameterId ("Drive"), output = plugin.parameterId ("Output");
    const auto bypass = plugin.bypassId();
    const auto input = programme (announcedMaximum);
    juce::AudioBuffer<float> result (2, announcedMaximum);
    const float* in[] { input.getReadPointer (0), input.getReadPointer (1) };
    float* out[] { result.getWritePointer (0), result.getWritePointer (1) };

    struct Point { Steinberg::Vst::ParamID id; Steinberg::int32 offset; double value; };
    struct Step { const char* what; std::vector<Point> changes; };
    // The steps run in order on one instance, so each starts from the state the last one left.
    // Bypass is switched on, held for a whole step, then switched off together with a drive
    // change.
    const Step steps[] {
        { "no change", {} },
        { "drive moves", { { drive, 100, 0.9 } } },
        { "two parameters, several points", { { drive, 0, 0.2 }, { drive, 300, 0.7 }, { output, 50, 0.3 } } },
        { "bypass on", { { bypass, 0, 1.0 } } },
        { "while bypassed", {} },
        { "bypass off and drive", { { bypass, 10, 0.0 }, { drive, 20, 0.5 } } },
    };

    for (const auto& step : steps)
    {
        directhost::ParameterChanges changes;
        for (const auto& point : step.changes)
            changes.add (point.id, point.offset, point.value);

        // Each step's changes go out three times with the same points. The last argument is set
        // only on the middle call, so both of its values are measured.
        for (int call = 0; call < 3; ++call)
        {
            const allocationprobe::Probe probe;
            plugin.process (in, out, announcedMaximum, &changes, call == 1);
            // Allocations must be zero in every step and call. Mutex locks are printed for the
            // first call only and are not limited.
            EXPECT_EQ (allocationprobe::allocations, 0) << step.what << ", call " << call;
            if (call == 0)
                std::cout << "[ measured ] " << step.what << ": " << allocationprobe::locks << " mutex locks in the call\n";
        }
    }
}

TEST (ProcessCall, BlocksLongerThanAnnouncedSoundAsAnnouncedBlocks)
{
    // Hosts break the announced maximum, in offline renders and elsewhere.
    // Cut into announced blocks by the client, the audio and the automation
    // in such a block must come out as if the host had sent announced blocks:
    // a change at an offset takes effect in the piece that holds it.
    directhost::Module module;
    // Both instances get the same preparation and run the same 8192 samples in announced blocks,
    // so they start the block under test from the same state.
    const auto settle = programme (8192);

    for (const int length : { 520, 1024, 4096 })
    {
        directhost::Plugin plugin (module), twin (module);
        for (auto* p : { &plugin, &twin })
        {
            p->prepare (rate, announcedMaximum);
            p->run (settle, announcedMaximum);
        }

        const auto drive = plugin.parameterId ("Drive");
        // The change falls inside the long block. With 520 samples it lands at 325, in the first
        // piece. With 1024 it lands at 640, offset 128 in the second piece. With 4096 it lands at
        // 2560, offset 0 of the sixth piece.
        const int changeAt = length * 5 / 8;
        const auto input = programme (length);

        directhost::ParameterChanges changes;
        changes.add (drive, changeAt, 0.9);
        juce::AudioBuffer<float> output (2, length);
        const float* in[] { input.getReadPointer (0), input.getReadPointer (1) };
        float* out[] { output.getWritePointer (0), output.getWritePointer (1) };
        plugin.process (in, out, length, &changes, true);

        juce::AudioBuffer<float> expected (2, length);
        // The twin gets the same samples in announced pieces, the last one shorter (520 gives 512,
        // then 8). It gets the change only in the piece that holds it, at an offset relative to
        // that piece.
        for (int pos = 0; pos < length; pos += announcedMaximum)
        {
            const int blockLength = juce::jmin (announcedMaximum, length - pos);
            directhost::ParameterChanges blockChanges;
            if (changeAt >= pos && changeAt < pos + blockLength)
                blockChanges.add (drive, changeAt - pos, 0.9);
            const float* blockIn[] { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
            float* blockOut[] { expected.getWritePointer (0, pos), expected.getWritePointer (1, pos) };
            twin.process (blockIn, blockOut, blockLength, &blockChanges, true);
        }

        // The difference must be exactly zero, with no tolerance: the client's cutting has to
        // match announced blocks sample for sample.
        EXPECT_EQ (largestDifference (output, expected), 0.0f) << length << " samples";

        // And the next announced block goes on from there alike.
        const auto next = programme (announcedMaximum);
        // A following announced block checks that the two instances were left in the same state,
        // not only that they gave the same output.
        EXPECT_EQ (largestDifference (plugin.run (next, announcedMaximum, nullptr, true),
                                    twin.run (next, announcedMaximum, nullptr, true)), 0.0f) << length << " samples";
    }
}
