// The processor's audio road: preparation, the block entries that cut host
// blocks into chunks for the bypass crossfader, and the oversampled core.

#include "engine/CorvaneTesselProcessor.h"
#include "engine/NonFiniteSamples.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int oversamplingStages = 3; // three 2x stages: 8x
    constexpr float oversamplingFactor = 8.0f;
    constexpr int driveUpdateInterval = 64;
    constexpr int coreBlockLength = 64; // oversampled samples per pass of the core; its scratch lives on the stack
    constexpr double driveTimeConstantSeconds = 0.03;
    constexpr double rampSeconds = 0.05;
    constexpr float characterFadeSeconds = 0.02f;
    constexpr float toneSplitRadiansPerSecond = 7539.8228f; // 2 pi x 1200 Hz
    constexpr float toneRangeDb = 8.0f;                      // tone 1 = +4 dB above, -4 dB below the split
    constexpr float meterAttackSeconds = 0.01f;
    constexpr float meterReleaseSeconds = 0.3f;

    float decibelsToGain (float decibels) noexcept
    {
        return juce::Decibels::decibelsToGain (decibels); // 0 at -100 dB and below
    }

    /** The value the core works with: a host that sends a NaN or an infinity
        for a parameter leaves the last usable value in place. */
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    /** The output level in dB as a gain; the framework's conversion would read
        a NaN as silence, so it is checked first. */
    float outputGainFor (float decibels, float fallback) noexcept
    {
        return std::isfinite (decibels) ? decibelsToGain (decibels) : fallback;
    }

    /** A new ramp only for a target that really differs: the same value read
        back from a parameter, give or take an ulp, must not restart it. This
        framework's setTargetValue compares with == and its approximatelyEqual
        is wrong for negative values, hence this guard. */
    void setTargetUnlessEqual (juce::SmoothedValue<float>& smoothed, float target) noexcept
    {
        const float current = smoothed.getTargetValue();
        const float tolerance = juce::jmax (std::numeric_limits<float>::min(),
                                            std::numeric_limits<float>::epsilon()
                                                * juce::jmax (std::abs (current), std::abs (target)));
        if (std::abs (target - current) <= tolerance)
            return;

        smoothed.setTargetValue (target);
    }
}

//==============================================================================
bool CorvaneTesselProcessor::getVariantFlag (int character) const noexcept
{
    return variantFlagFor (character, tubeTypeValue->load(), tapeSpeedValue->load());
}

CharacterSelection CorvaneTesselProcessor::readCharacterSelection() const noexcept
{
    const int character = characterIndexFromRaw (characterValue->load());
    return { character, getVariantFlag (character) };
}

/** The selection, unless a state load was writing its values meanwhile: it
    may have written the character and not yet the variant. */
std::optional<CharacterSelection> CorvaneTesselProcessor::readWholeCharacterSelection() const noexcept
{
    return stateLoadGuard.readUnlessLoading ([this] { return readCharacterSelection(); });
}

void CorvaneTesselProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = (float) sampleRate;
    const int maxBlock = juce::jmax (samplesPerBlock, 1);

    // Half-band equiripple stages at maximum quality; integer latency keeps
    // the dry path of the bypass aligned to the sample.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, oversamplingStages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing ((size_t) maxBlock);

    // Halves away from zero, where the framework's roundToInt goes to even.
    const int latency = (int) std::lround (oversampler->getLatencyInSamples());
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    crossfader.prepare (sampleRate, samplesPerBlock, getLatencySamples());

    const float fs8 = hostSampleRate * oversamplingFactor;

    driveSmoother.coefficient = (float) (1.0 - std::exp (-(double) driveUpdateInterval / ((double) fs8 * driveTimeConstantSeconds)));
    driveSmoother.snapThreshold = 0.0001f;

    for (auto& stage : stages)
        stage.prepare (fs8);

    characterFadeStep = 1.0f / (fs8 * characterFadeSeconds);

    const int oversampledRampSteps = (int) std::floor ((double) fs8 * rampSeconds);
    toneSmoothed.reset (oversampledRampSteps);
    mixSmoothed.reset (oversampledRampSteps);
    outputGainSmoothed.reset ((int) std::floor (sampleRate * rampSeconds));

    for (auto& filter : toneFilters)
        filter.coefficient = std::exp (-toneSplitRadiansPerSecond / fs8);

    startAtPresentSettings();
}

void CorvaneTesselProcessor::reset()
{
    crossfader.reset();
    startAtPresentSettings();

    if (oversampler != nullptr)
        oversampler->reset();
}

/** Every filter from silence, no fade running, every smoother at the value
    its parameter has now and the meter at rest: what follows sounds, and
    shows, as from a fresh start. */
void CorvaneTesselProcessor::startAtPresentSettings() noexcept
{
    driveSmoother.current = driveSmoother.target = finiteOr (driveValue->load(), driveSmoother.current);
    driveSmoother.counter = 0;

    const auto selection = readCharacterSelection();
    activeCharacter = selection.characterIndex;
    activeVariant = selection.variant ? 1 : 0;
    characterFade = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        stages[ch].clearFilterState();
        stages[ch].setParametersForBlocks (activeCharacter, driveSmoother.current, activeVariant);
        previousStages[ch] = stages[ch];
    }

    toneSmoothed.setCurrentAndTargetValue (finiteOr (toneValue->load(), toneSmoothed.getTargetValue()));

    const float tilt = toneRangeDb * toneSmoothed.getCurrentValue();
    for (auto& filter : toneFilters)
    {
        filter.state = 0.0f;
        filter.highGain = decibelsToGain (tilt * 0.5f);
        filter.lowGain = decibelsToGain (tilt * -0.5f);
    }

    mixSmoothed.setCurrentAndTargetValue (finiteOr (mixValue->load(), mixSmoothed.getTargetValue()));
    outputGainSmoothed.setCurrentAndTargetValue (outputGainFor (outputValue->load(), outputGainSmoothed.getTargetValue()));

    // The meter starts from silence, and so does what the editor shows.
    meterEnvelope = 0.0f;
    inputLevel.store (0.0f);
}

//==============================================================================
void CorvaneTesselProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    crossfader.targetGain = 1.0f;
    processInChunks (buffer);
}

void CorvaneTesselProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The effect keeps running while bypassed; only the crossfade moves, so
    // entering and leaving bypass both fade.
    crossfader.targetGain = 0.0f;
    processInChunks (buffer);
}

void CorvaneTesselProcessor::processInChunks (juce::AudioBuffer<float>& buffer)
{
    const int latency = getLatencySamples();
    const int numIn = getMainBusNumInputChannels();
    const int numOut = getMainBusNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    hostBlockSeconds.store ((float) numSamples / hostSampleRate, std::memory_order_relaxed);

    if (! crossfader.isPrepared() || numSamples == 0)
    {
        processChain (buffer);
        return;
    }

    const int delay = latency < 0 ? 0 : juce::jmin (latency, crossfader.ringMask - crossfader.maxBlockSize);

    for (int pos = 0; pos < numSamples; pos += crossfader.maxBlockSize)
    {
        const int length = juce::jmin (crossfader.maxBlockSize, numSamples - pos);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, length);
        crossfader.process (chunk, numIn, numOut, delay, [this] (juce::AudioBuffer<float>& c) { processChain (c); });
    }
}

//==============================================================================
void CorvaneTesselProcessor::processChain (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    // The framework's own clear flag needs no test here: copying, measuring
    // and clearing a buffer it knows to be silent already do nothing.
    const int numSamples = buffer.getNumSamples();
    const int totalOut = getTotalNumOutputChannels();

    if (getTotalNumInputChannels() == 1 && totalOut == 2 && numSamples > 0)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    const int numChannels = juce::jmin (totalOut, 2, buffer.getNumChannels());
    if (numSamples == 0 || numChannels == 0 || oversampler == nullptr)
        return;

    // A bad sample from upstream becomes a moment of silence instead of
    // silencing the track for good.
    for (int ch = 0; ch < numChannels; ++ch)
        silenceNonFinite (buffer.getWritePointer (ch), numSamples);

    // Input meter: a peak follower stepped once per chunk by the chunk's length.
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));

    const float timeConstant = peak > meterEnvelope ? meterAttackSeconds : meterReleaseSeconds;
    const float decay = std::exp (-((float) numSamples / hostSampleRate) / timeConstant);
    meterEnvelope = meterEnvelope + (peak - meterEnvelope) * (1.0f - decay);
    inputLevel.store (meterEnvelope);
    inputLevelUpdates.fetch_add (1, std::memory_order_relaxed);

    driveSmoother.target = finiteOr (driveValue->load(), driveSmoother.target);
    setTargetUnlessEqual (toneSmoothed, finiteOr (toneValue->load(), toneSmoothed.getTargetValue()));

    // A new character waits for a running fade to end: starting again from
    // the current stages would drop the character still fading out, a click.
    // A quick run of changes, as a drag across the selector makes, thus
    // sounds as one fade after another, each as smooth as a single change.
    const auto selection = characterFade > 0.0f ? std::nullopt : readWholeCharacterSelection();

    if (selection && (selection->characterIndex != activeCharacter || (selection->variant ? 1 : 0) != activeVariant))
    {
        // The old character fades out from where it is; the new one starts from silence.
        for (int ch = 0; ch < 2; ++ch)
        {
            previousStages[ch] = stages[ch];
            stages[ch].clearFilterState();
        }
        characterFade = 1.0f;
        activeCharacter = selection->characterIndex;
        activeVariant = selection->variant ? 1 : 0;
    }

    applyStageParameters (numChannels);

    setTargetUnlessEqual (mixSmoothed, finiteOr (mixValue->load(), mixSmoothed.getTargetValue()));
    setTargetUnlessEqual (outputGainSmoothed, outputGainFor (outputValue->load(), outputGainSmoothed.getTargetValue()));

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (hostBlock);

    float* upChannels[2] = { up.getChannelPointer (0), numChannels > 1 ? up.getChannelPointer (1) : nullptr };
    const int numUpSamples = (int) up.getNumSamples();

    // The drive moves the stages every 64th oversampled sample, counted across
    // chunks; between those points their settings hold, so each stretch runs
    // as one block. A settled drive changes nothing at those points.
    for (int start = 0; start < numUpSamples;)
    {
        int length = numUpSamples - start;

        if (driveSmoother.current == driveSmoother.target)
        {
            driveSmoother.counter = (driveSmoother.counter + length) % driveUpdateInterval;
        }
        else if (driveSmoother.counter == driveUpdateInterval - 1)
        {
            // This sample completes the interval: the drive steps before it sounds.
            driveSmoother.counter = 0;
            stepDrive (numChannels);
            length = juce::jmin (length, driveUpdateInterval);
            driveSmoother.counter += length - 1;
        }
        else
        {
            length = juce::jmin (length, driveUpdateInterval - 1 - driveSmoother.counter);
            driveSmoother.counter += length;
        }

        processOversampled (upChannels, numChannels, start, length);
        start += length;
    }

    oversampler->processSamplesDown (hostBlock);

    // Finite input can still overflow the filters at the edge of the float
    // range. Such a chunk is dropped and every filter starts from silence, so
    // the next chunk sounds again.
    bool overflowed = false;
    for (int ch = 0; ch < numChannels; ++ch)
        overflowed = overflowed || containsNonFinite (buffer.getReadPointer (ch), numSamples);

    if (overflowed)
    {
        clearFilterMemory();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    juce::AudioBuffer<float> processed (buffer.getArrayOfWritePointers(), numChannels, numSamples);
    outputGainSmoothed.applyGain (processed, numSamples);

    for (int ch = numChannels; ch < totalOut; ++ch)
        buffer.clear (ch, 0, numSamples);
}

void CorvaneTesselProcessor::clearFilterMemory() noexcept
{
    oversampler->reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        stages[ch].clearFilterState();
        previousStages[ch].clearFilterState();
        toneFilters[ch].state = 0.0f;
    }
}

void CorvaneTesselProcessor::stepDrive (int numChannels) noexcept
{
    driveSmoother.current = driveSmoother.current + (driveSmoother.target - driveSmoother.current) * driveSmoother.coefficient;
    if (std::abs (driveSmoother.target - driveSmoother.current) < driveSmoother.snapThreshold)
        driveSmoother.current = driveSmoother.target;

    applyStageParameters (numChannels);
}

void CorvaneTesselProcessor::applyStageParameters (int numChannels) noexcept
{
    const auto isSetTo = [this] (const SaturationStage& stage)
    {
        return stage.characterIndex == activeCharacter && stage.driveAmount == driveSmoother.current
            && stage.variant == activeVariant;
    };

    // Settings are a function of these three values alone, so a stage that
    // has them keeps its settings, and the second channel copies the first's.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (isSetTo (stages[ch]))
            continue;

        if (ch > 0 && isSetTo (stages[0]))
            stages[ch].copySettingsFrom (stages[0]);
        else
            stages[ch].setParametersForBlocks (activeCharacter, driveSmoother.current, activeVariant);
    }
}

void CorvaneTesselProcessor::processOversampled (float* const* up, int numChannels, int start, int length) noexcept
{
    for (int offset = start; offset < start + length; offset += coreBlockLength)
    {
        const int n = juce::jmin (coreBlockLength, start + length - offset);
        float* x[2] = { up[0] + offset, numChannels > 1 ? up[1] + offset : nullptr };

        float wet[2][coreBlockLength];
        float* y[2] = { wet[0], wet[1] };
        SaturationStage::processBlock (stages, numChannels, x, y, n);

        // The previous character sounds only while its fade runs: its stages
        // advance exactly as many samples as they are heard.
        float fade[coreBlockLength];
        int fading = 0;
        // Stepped by hand, not by a SmoothedValue: the fade ends where its
        // clamped steps reach 0, not after a counted number of steps.
        while (fading < n && characterFade > 0.0f)
        {
            fade[fading++] = characterFade;
            characterFade = juce::jmax (characterFade - characterFadeStep, 0.0f);
        }

        if (fading > 0)
        {
            float previous[2][coreBlockLength];
            float* p[2] = { previous[0], previous[1] };
            SaturationStage::processBlock (previousStages, numChannels, x, p, fading);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < fading; ++i)
                    wet[ch][i] = wet[ch][i] + (previous[ch][i] - wet[ch][i]) * fade[i];
        }

        applyToneAndMix (x, y, numChannels, n);
    }
}

void CorvaneTesselProcessor::applyToneAndMix (float* const* x, const float* const* y, int numChannels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float mix = mixSmoothed.getNextValue();

        // Both channels share the tilt, so its gains are worked out once.
        if (toneSmoothed.isSmoothing())
        {
            const float tilt = toneSmoothed.getNextValue() * toneRangeDb;
            const float highGain = decibelsToGain (tilt * 0.5f);
            const float lowGain = decibelsToGain (tilt * -0.5f);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                toneFilters[ch].highGain = highGain;
                toneFilters[ch].lowGain = lowGain;
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& tone = toneFilters[ch];
            const float in = x[ch][i];
            const float shaped = y[ch][i];

            const float low = shaped + (tone.state - shaped) * tone.coefficient;
            tone.state = low;
            x[ch][i] = in + ((shaped - low) * tone.highGain + low * tone.lowGain - in) * mix;
        }
    }
}
