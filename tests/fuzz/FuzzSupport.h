#pragma once

#include "engine/CorvaneTesselProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry point, defined by each target.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** What the fuzz targets share: a processor that lives for the whole run
    (with the framework initialised, as in a host), and invariant checks that
    stop the run with the reason. */
namespace fuzzsupport
{
    /** A processor made once per run and never destroyed, so no input pays
        for its construction and shutdown never races the framework. */
    inline CorvaneTesselProcessor& processor()
    {
        static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new CorvaneTesselProcessor();
        juce::ignoreUnused (initialiser);
        return *instance;
    }

    /** Stops the run as a crash, which libFuzzer records with its input. */
    [[noreturn]] inline void fail (const char* what, const juce::String& detail)
    {
        std::fprintf (stderr, "invariant broken: %s (%s)\n", what, detail.toRawUTF8());
        std::abort();
    }

    /** Every parameter's value is finite and in range, normalised and plain. */
    inline void checkValuesInRange (CorvaneTesselProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const float normalised = parameter->getValue();
            const float plain = *p.parameters.getRawParameterValue (ranged->paramID);
            const auto& range = ranged->getNormalisableRange();

            if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f
                || ! std::isfinite (plain) || plain < range.start || plain > range.end)
                fail ("value out of range", ranged->paramID + " " + juce::String (normalised) + " " + juce::String (plain));
        }
    }
}
