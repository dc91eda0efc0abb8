#include "engine/CorvaneTesselProcessor.h"

#include "editor/CorvaneTesselEditor.h"

#include <cmath>

namespace
{
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    /** Makes a loaded tree safe to install: a parameter that the tree leaves
        out, or gives a value that is not a finite number, keeps its current
        value. (JUCE would otherwise reset a missing parameter to its default
        while it adds the parameter's child, and would load a NaN as is.) */
    void keepCurrentValuesWhereMissing (juce::ValueTree& loaded, juce::AudioProcessor& processor)
    {
        for (int i = loaded.getNumChildren(); --i >= 0;)
        {
            const auto value = loaded.getChild (i).getProperty (valueProperty);

            if (! value.isVoid() && ! std::isfinite (static_cast<double> (value)))
                loaded.removeChild (i, nullptr);
        }

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || loaded.getChildWithProperty (idProperty, ranged->paramID).isValid())
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->paramID, nullptr);
            child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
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
}

CorvaneTesselProcessor::~CorvaneTesselProcessor() = default;

//==============================================================================
const juce::String CorvaneTesselProcessor::getName() const { return "Corvane Tessel"; }

// prepareToPlay, processBlock and processBlockBypassed: see ProcessingCore.cpp.

void CorvaneTesselProcessor::releaseResources() {}

double CorvaneTesselProcessor::getTailLengthSeconds() const { return 0.0; }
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
void CorvaneTesselProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneTesselProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our own blob is ignored: the parameters stay as they are.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    keepCurrentValuesWhereMissing (state, *this);
    parameters.replaceState (state);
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
