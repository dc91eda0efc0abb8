// The saved state as a host hands it over: the built module, loaded through
// the framework's VST3 hosting, gets each input as its component state, so
// the framework's own reading of its private trailer comes first, then the
// plug-in's. An input that begins with the blob's magic number, or ends with
// the trailer's identifier, is the whole component state; any other input is
// the document text, framed as a blob first, so that mutations reach the XML
// reader too.
//
// Invariants:
// - a trailer other than the two the framework writes (Bypass off or on)
//   changes nothing at all;
// - a blob that the state reader rejects changes none of the plug-in's
//   parameters, and Bypass changes only as a well-formed trailer says;
// - every value stays finite and in range;
// - the state saved afterwards loads into another instance with the same values.
//
// Allocations are limited per input (the run's -malloc_limit_mb): a state may
// cost memory in proportion to its size, never what it declares.

#include "engine/StateReader.h"
#include "host/HostedPlugin.h"
#include "support/LargestDifference.h"
#include "support/StateBlobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }

    struct Instances
    {
        juce::ScopedJuceInitialiser_GUI framework;
        std::unique_ptr<juce::AudioPluginInstance> plugin = testhost::loadPlugin (0.0);
        std::unique_ptr<juce::AudioPluginInstance> twin = testhost::loadPlugin (0.0);
    };

    /** Loaded once, before the first input, and kept for the whole run: the
        module's coverage counters must stay mapped. */
    Instances& instances()
    {
        static auto* loaded = new Instances();
        return *loaded;
    }

    using stateblobs::privateDataName;

    /** The trailer the framework's VST3 client appends to the processor's
        blob, with Bypass off or on. */
    juce::MemoryBlock trailerFor (bool bypassed)
    {
        return stateblobs::componentState ({}, stateblobs::privateData (bypassed));
    }

    bool endsWith (const juce::MemoryBlock& block, const void* tail, size_t tailSize)
    {
        return block.getSize() >= tailSize
            && std::memcmp (static_cast<const char*> (block.getData()) + block.getSize() - tailSize, tail, tailSize) == 0;
    }

    juce::MemoryBlock componentStateOf (const uint8_t* data, size_t size)
    {
        const juce::MemoryBlock input (data, size);

        if ((size >= 4 && std::memcmp (data, "VC2!", 4) == 0) || endsWith (input, privateDataName, std::strlen (privateDataName)))
            return input;

        return stateblobs::frame (data, size);
    }

    /** What a state may change, by the rules of the trailer. */
    struct Expectation
    {
        bool trailerRefused = false;
        std::optional<float> bypass;
        juce::MemoryBlock processorBlob;
    };

    Expectation expectationFor (const juce::MemoryBlock& state)
    {
        Expectation expected;

        if (! endsWith (state, privateDataName, std::strlen (privateDataName)))
        {
            expected.processorBlob = state;
            return expected;
        }

        for (const bool bypassed : { false, true })
        {
            const auto trailer = trailerFor (bypassed);

            if (endsWith (state, trailer.getData(), trailer.getSize()))
            {
                expected.bypass = bypassed ? 1.0f : 0.0f;
                expected.processorBlob = juce::MemoryBlock (state.getData(), state.getSize() - trailer.getSize());
                return expected;
            }
        }

        expected.trailerRefused = true;
        return expected;
    }

    std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* parameter : plugin.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    bool bypassIsLast (const juce::AudioPluginInstance& plugin)
    {
        return plugin.getParameters().getLast()->getName (64) == "Bypass";
    }

    // A value goes through the parameter's range on each load, which may move
    // it by a rounding step.
    bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return false;
        return comparison::largestDifference (a.data(), b.data(), (int) a.size()) <= 1.0e-6f;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& loaded = instances();

    if (loaded.plugin == nullptr || loaded.twin == nullptr || ! bypassIsLast (*loaded.plugin))
        fail ("the built module does not load");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Beyond what the reader takes, a state is refused by its length alone.
    if (size > (size_t) StateReader::maxTextBytes + 128)
        return -1;

    auto& plugin = *instances().plugin;
    auto& twin = *instances().twin;

    const auto state = componentStateOf (data, size);
    const auto expected = expectationFor (state);
    const auto before = valuesOf (plugin);

    const auto hostState = testhost::wrapComponentState (state);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto after = valuesOf (plugin);

    const auto bypassIndex = after.size() - 1;

    if (expected.trailerRefused && after != before)
        fail ("a state with a damaged trailer changed a value");

    if (! expected.trailerRefused)
    {
        const auto& blob = expected.processorBlob;
        const bool blobAccepted = blob.getSize() > 0
                               && StateReader::readBlob (blob.getData(), (int) blob.getSize(), "CorvaneTessel").isValid();

        if (! blobAccepted && ! std::equal (before.begin(), before.begin() + (long) bypassIndex, after.begin()))
            fail ("a rejected blob changed a parameter");

        if (after[bypassIndex] != expected.bypass.value_or (before[bypassIndex]))
            fail ("Bypass is not what the trailer says");
    }

    for (const auto value : after)
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fail ("a value out of range");

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    twin.setStateInformation (saved.getData(), (int) saved.getSize());

    if (! sameValues (valuesOf (twin), after))
        fail ("the saved state does not load back");

    return 0;
}
