// The saved state as a host hands it over, through setStateInformation.
// An input that begins with the blob's magic number is taken as a whole blob
// (the header rules are fuzzed too); any other input is the document text,
// framed in the header first, so that mutations reach the XML reader.
//
// Invariants: a blob that the state reader rejects changes no parameter;
// every value stays finite and in range; and the state saved afterwards
// loads into another instance with the same values.

#include "fuzz/FuzzSupport.h"
#include "engine/StateReader.h"
#include "support/StateBlobs.h"

#include <cstring>
#include <vector>

namespace
{
    juce::MemoryBlock frame (const uint8_t* data, size_t size)
    {
        if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
            return { data, size };

        return stateblobs::frame (data, size);
    }

    std::vector<float> valuesOf (CorvaneTesselProcessor& p)
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // A value goes through the parameter's range on each load, which may move
    // it by a rounding step.
    bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > 1.0e-6f)
                return false;
        return true;
    }

    CorvaneTesselProcessor& twin()
    {
        static auto* instance = (fuzzsupport::processor(), new CorvaneTesselProcessor());
        return *instance;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) StateReader::maxTextBytes + 16)
        return -1;

    auto& processor = fuzzsupport::processor();
    const auto blob = frame (data, size);
    const auto before = valuesOf (processor);

    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    const bool accepted = StateReader::readBlob (blob.getData(), (int) blob.getSize(),
                                                 processor.parameters.state.getType()).isValid();
    if (! accepted && valuesOf (processor) != before)
        fuzzsupport::fail ("a rejected blob changed a parameter", {});

    fuzzsupport::checkValuesInRange (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    twin().setStateInformation (saved.getData(), (int) saved.getSize());
    if (! sameValues (valuesOf (twin()), valuesOf (processor)))
        fuzzsupport::fail ("the saved state does not load back", saved.toString());

    return 0;
}
