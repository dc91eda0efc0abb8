#pragma once

#include "engine/BypassCrossfader.h"
#include "engine/DriveSmoother.h"
#include "engine/ParameterLayout.h"
#include "engine/SaturationStage.h"
#include "engine/StateLoadGuard.h"
#include "engine/ToneFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

/** The plug-in's audio processor: one per instance of the effect, alive for
    the instance's whole life. It owns the parameters and all DSP state. */
class CorvaneTesselProcessor : public juce::AudioProcessor
{
public:
    CorvaneTesselProcessor();
    ~CorvaneTesselProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** Returns everything that sounds to silence, as the host asks when it
        stops processing: a render after it does not depend on what played
        before. Allocates nothing and takes no lock, since a host may call it
        from its audio thread. */
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    /** Peak follower of the input (1.0 = full scale), published by the audio
        thread once per chunk for the editor's meter. */
    std::atomic<float> inputLevel { 0.0f };

    /** Counts the chunks measured into inputLevel, so that the editor can tell
        a steady input from a host that has stopped sending blocks. */
    std::atomic<juce::uint32> inputLevelUpdates { 0 };

    /** The length of the host's last block in seconds: the editor's meter
        waits longer than the gap between two blocks before it rests. */
    std::atomic<float> hostBlockSeconds { 0.0f };

private:
    //==============================================================================
    // Signal chain. Sized and prepared in prepareToPlay, so that the audio
    // thread, its only user, never allocates.
    BypassCrossfader crossfader;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    SaturationStage stages[2];
    SaturationStage previousStages[2];
    int activeCharacter = 0;
    int activeVariant = 0;
    float characterFade = 0.0f;
    float characterFadeStep = 0.001f;
    ToneFilter toneFilters[2];
    DriveSmoother driveSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> toneSmoothed;
    float meterEnvelope = 0.0f;
    float hostSampleRate = 48000.0f;

    // A load makes one change of character, never a character with another's variant.
    StateLoadGuard stateLoadGuard;

    //==============================================================================
    // Looked up once at construction: the audio thread never searches the tree.
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* characterValue = nullptr;

public:
    std::atomic<float>* tubeTypeValue = nullptr;
    std::atomic<float>* tapeSpeedValue = nullptr;

private:
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* outputValue = nullptr;

    //==============================================================================
    void processInChunks (juce::AudioBuffer<float>& buffer);
    void processChain (juce::AudioBuffer<float>& buffer);
    void startAtPresentSettings() noexcept;
    void clearFilterMemory() noexcept;
    void stepDrive (int numChannels) noexcept;
    void applyStageParameters (int numChannels) noexcept;
    void processOversampled (float* const* up, int numChannels, int start, int length) noexcept;
    void applyToneAndMix (float* const* x, const float* const* y, int numChannels, int n) noexcept;
    bool getVariantFlag (int character) const noexcept;
    CharacterSelection readCharacterSelection() const noexcept;
    std::optional<CharacterSelection> readWholeCharacterSelection() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneTesselProcessor)
};
