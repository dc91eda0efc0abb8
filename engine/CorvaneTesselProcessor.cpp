#include "engine/CorvaneTesselProcessor.h"

#include "editor/CorvaneTesselEditor.h"
#include "engine/NumberReader.h"
#include "engine/StateReader.h"

namespace
{
    /** The 8x oversampler's latency in whole samples, the same at every rate.
        The host may read it before the first activation; prepareToPlay takes
        the oversampler's own figure and tells the host only if it differs. */
    constexpr int oversamplerLatencySamples = 65;

    /** How long the output rings on after the input stops, told to the host
        so that it neither cuts the ring off nor suspends the plug-in during
        it. The longest ring down to -80 dBFS, after a full-scale input at
        output +12 dB, over every character, variant, drive and tone at 44.1
        to 192 kHz, is 0.22 s (Sizzle at full drive: its DC blockers settle
        from the shaper's bias), measured by bench/TailLengthMeasure.cpp. One
        figure for every setting, 0.08 s longer: in that time the slowest
        ring falls by a further 35 dB. */
    constexpr double tailSeconds = 0.3;

    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    /** Makes a loaded tree safe to install. The framework gives each
        parameter the "value" of the child whose "id" names it, read with its
        own number reader, and sends a parameter to its default when that child
        has no value or when no child names it. Here every value that names a
        parameter becomes the number it reads as (a huge one the largest
        float, for the range to limit), and a value that is missing
        or is not a finite number, like a parameter no child names, becomes
        the parameter's current value, which the framework then leaves alone. */
    void readParameterValues (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : loaded)
        {
            const auto* current = parameters.getRawParameterValue (child.getProperty (idProperty).toString());

            if (current == nullptr)
                continue;

            const auto& value = child.getProperty (valueProperty);
            const auto number = value.isString() ? readLeadingNumber (value.toString()) : std::nullopt;
            child.setProperty (valueProperty, number.has_value() ? limitedToFloatRange (*number) : (double) current->load(),
                               nullptr);
        }

        for (auto* parameter : parameters.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || loaded.getChildWithProperty (idProperty, ranged->paramID).isValid())
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, parameters.getRawParameterValue (ranged->paramID)->load(), nullptr);
            loaded.appendChild (child, nullptr);
        }
    }
}

CorvaneTesselProcessor::CorvaneTesselProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "CorvaneTessel", createLayout())
{
    driveValue = parameters.getRawParameterValue (ParameterIds::drive);
    characterValue = parameters.getRawParameterValue (ParameterIds::character);
    tubeTypeValue = parameters.getRawParameterValue (ParameterIds::tubeType);
    tapeSpeedValue = parameters.getRawParameterValue (ParameterIds::tapeSpeed);
    toneValue = parameters.getRawParameterValue (ParameterIds::tone);
    mixValue = parameters.getRawParameterValue (ParameterIds::mix);
    outputValue = parameters.getRawParameterValue (ParameterIds::output);

    setLatencySamples (oversamplerLatencySamples);
}

CorvaneTesselProcessor::~CorvaneTesselProcessor() = default;

//==============================================================================
const juce::String CorvaneTesselProcessor::getName() const { return "Corvane Tessel"; }

// prepareToPlay, processBlock and processBlockBypassed: see ProcessingCore.cpp.

// No block comes until the next prepareToPlay: the editor's meter rests.
void CorvaneTesselProcessor::releaseResources()
{
    inputLevel.store (0.0f);
}

double CorvaneTesselProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool CorvaneTesselProcessor::acceptsMidi() const { return false; }
bool CorvaneTesselProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CorvaneTesselProcessor::createEditor()
{
    return new CorvaneTesselEditor (*this);
}

bool CorvaneTesselProcessor::hasEditor() const { return true; }

int CorvaneTesselProcessor::getNumPrograms() { return 1; }
int CorvaneTesselProcessor::getCurrentProgram() { return 0; }
void CorvaneTesselProcessor::setCurrentProgram (int) {}
const juce::String CorvaneTesselProcessor::getProgramName (int) { return {}; }
void CorvaneTesselProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// The host calls both through C interfaces, where an exception would end its
// process: one that reaches here (memory running out, say) fails the call quietly.
void CorvaneTesselProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        const auto state = parameters.copyState();

        if (const auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        destData.reset();
    }
}

void CorvaneTesselProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        // Anything that is not our own blob is ignored: the parameters stay as they are.
        auto state = StateReader::readBlob (data, sizeInBytes, parameters.state.getType());

        if (! state.isValid())
            return;

        readParameterValues (state, parameters);

        // The values are written one after another; the audio thread waits
        // for the last before it takes a new character and variant, so a
        // load makes one change of character, not two.
        const StateLoadGuard::ScopedLoad load { stateLoadGuard };
        parameters.replaceState (state);
    }
    catch (...)
    {
    }
}

bool CorvaneTesselProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneTesselProcessor();
}
