#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

/** The built bundle, loaded the way a DAW loads it: through JUCE's VST3
    hosting, by the bundle's absolute path. */
namespace testhost
{
    /** Absolute path of the built "Corvane Tessel.vst3" bundle. */
    juce::File bundle();

    /** The bundle's one plug-in, as the host's scan describes it. */
    juce::PluginDescription describePlugin();

    /** A new instance, prepared for playback when sampleRate is above 0. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512);

    /** Runs the host's message loop for a while, so that asynchronous
        notifications from the module (latency, parameter changes) arrive. */
    void pumpMessages (int milliseconds = 50);

    /** The hosted parameter with this display name, or null. */
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

    /** Tells the module that processing stops or starts, as a host's
        transport does (the VST3 setProcessing call), without deactivating it. */
    void setProcessing (juce::AudioPluginInstance&, bool processing);

    /** The latency the module itself answers, read directly through its VST3
        interface rather than from what the host last took from it. */
    int moduleLatency (juce::AudioPluginInstance&);

    //==============================================================================
    /** Wraps a blob the way the host hands component state to the module, so
        that exactly these bytes reach the processor's setStateInformation. */
    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& processorBlob);

    /** The processor's own blob inside a host state, with the framework's
        private trailer removed. */
    juce::MemoryBlock extractProcessorBlob (const juce::MemoryBlock& hostState);

    //==============================================================================
    /** One class of the module's VST3 factory, read through the module's own
        entry points rather than through JUCE. */
    struct FactoryClass
    {
        juce::String name, category, subCategories, vendor, version;
        std::array<juce::uint32, 4> classId {};
    };

    struct FactoryInfo
    {
        juce::String vendor;
        std::vector<FactoryClass> classes;
        std::vector<juce::String> exportedEntryPoints;
    };

    FactoryInfo readFactory();
}
