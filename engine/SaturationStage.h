#pragma once

#include "engine/ShaperPrimitives.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

/** The saturation model of one channel: one sample in, one sample out, in one
    of four characters (0 Tube, 1 Tape, 2 Iron, 3 Sizzle) with a variant flag
    (Tube: Triode or Pentode; Tape: 15 or 30 ips).

    Each character splits or filters the signal, drives one band into a
    shaping curve whose gain follows the drive, restores the level with
    makeup gains measured by a short sine probe whenever the settings change,
    and mixes the result with its own input by a wet amount that reaches 1 at
    8 % drive, so drive 0 is exactly transparent.

    A plain value: no allocation, no pointers, no locks; copying a stage
    copies its settings and its filter memory, and the copy continues exactly
    where the source was.
*/
struct SaturationStage
{
    //==============================================================================
    /** Fixes the rate-dependent coefficients, clears the filter state and
        re-applies the stored character, drive and variant. */
    void prepare (float newSampleRate) noexcept;

    /** Applies a character (0..3), a drive (0..1) and a variant flag. Writes
        gains, biases, coefficients and makeup gains only: the filter state is
        untouched, so a drive change takes effect at the next sample without a
        reset. The filters of a newly selected character resume from whatever
        state they last had. The makeup probes run the exact per-sample curves. */
    void setParameters (int newCharacterIndex, float drive, int newVariant) noexcept;

    /** The same settings for a stage that runs through processBlock: the
        makeup probes and the bias terms use the block path's vector maths,
        four points at a time, so they measure and fit the curves that stage
        will sound with. */
    void setParametersForBlocks (int newCharacterIndex, float drive, int newVariant) noexcept;

    /** Takes the parameters, settings and coefficients of another stage and
        keeps this stage's own filter state: the second channel of a pair
        follows the first without measuring its makeup gains again. */
    void copySettingsFrom (const SaturationStage& source) noexcept;

    /** Runs one sample through the selected character; only that character's
        filters advance. This is the model's exact per-sample form. */
    float processSample (float x) noexcept;

    /** Runs numSamples samples of one or two channels through their stages,
        from input to output (which may be the same buffers). The stages take
        their settings from setParametersForBlocks, and the channels share
        their character and variant, which the first stage's select.
        Each filter runs sample by sample as in processSample; the curves
        between the filters run four samples at a time with vector maths, so
        the result follows processSample to within the vector functions'
        few ulps. */
    static void processBlock (SaturationStage* channelStages, int numChannels,
                              const float* const* input, float* const* output, int numSamples) noexcept;

    /** Returns all filter memory to silence; settings and coefficients stay. */
    void clearFilterState() noexcept;

    /** The static curve of the selected character's main shaper with its
        makeup gain and the wet mix, without filters or state. */
    float transfer (float x) const noexcept;

    /** Sizzle's two shapers in series without their filters: 0 at 0 with
        slope 1 there. */
    float sizzleShape (float x) const noexcept { return sizzleShape (x, tanhOfBias); }

    /** The same with tanh (bias) given, for floats or batches alike. */
    template <typename Value>
    Value sizzleShape (Value x, Value tanhOfBiasValue) const noexcept;

    /** Input RMS over output RMS (output mean removed) of a shaper fed 64
        points of one period of a 0.35 sine, raised to 0.95 and limited to
        1..30. The bias of a shaper shifts its mean; that DC is not level.
        Value float feeds the shaper one point at a time, FloatBatch four. */
    template <typename Value = float, typename Shaper>
    static float measureMakeupGain (Shaper&& shaper) noexcept;

    //==============================================================================
    // Parameters
    float sampleRate = 48000.0f;
    int characterIndex = 0;
    float driveAmount = 0.0f;
    int variant = 0;

    // Settings derived by setParameters
    float preGain = 1.0f;
    float sizzleStage1Gain = 1.0f;
    float sizzleStage2Gain = 1.0f;
    float lowBandGain = 1.0f;
    float highBandGain = 1.0f;
    float wet = 0.0f;
    float lowBandBias = 0.2f;
    float bias = 0.2f;
    float makeupHigh = 1.0f;
    float makeupLow = 1.0f;

    // Filters: coefficients and state
    DcBlocker dcBlock1;
    DcBlocker dcBlock2;
    OnePole tubeSplitA;
    OnePole tubeSplitB;
    OnePole sizzleSplitA;
    OnePole sizzleSplitB;
    OnePole ironSplit;
    OnePole tubeOutLowpass;
    OnePole tapeOutLowpass;
    OnePole sizzleMidLowpass;
    OnePole sizzleOutLowpass1;
    OnePole sizzleOutLowpass2;
    Biquad tapeLow1;
    Biquad tapeLow2;
    Biquad presence;
    Biquad sizzlePre;
    Biquad sizzlePost;

    // Bias terms that depend only on the settings, kept so that no sample
    // spends a transcendental function on a constant. Each is computed with
    // the maths of the path that will use it, setParameters for
    // processSample and setParametersForBlocks for processBlock, and written
    // together with its bias: a term out of step with the curve it belongs to
    // would move that curve off 0 at 0. A constructed stage is dry (wet 0),
    // so these first values never sound.
    float tanhOfBias = std::tanh (0.2f);
    float tanhOfLowBandBias = std::tanh (0.2f * 0.3f);
    float tanhOfSizzleLowBias = std::tanh (0.08f);
    SoftClipBiasTerms pentodeClipTerms = makeSoftClipBiasTerms (0.2f);

    // Fixed biases: Tube's low band sees only part of lowBandBias, Sizzle's
    // low band a constant one.
    static constexpr float tubeLowBiasScale = 0.3f;
    static constexpr float sizzleLowBias = 0.08f;

private:
    float processTube (float x) noexcept;
    float processTape (float x) noexcept;
    float processIron (float x) noexcept;
    float processSizzle (float x) noexcept;

    template <typename Value>
    void applyParameters (int newCharacterIndex, float drive, int newVariant) noexcept;

    /** tanh of Sizzle's fixed low-band bias exactly as the curve computes it at
        zero input: the argument g * 0 + b is formed from the stage's gain at
        run time, so no build can fold it into a constant worked out by
        another library than the one each sample uses. */
    template <typename Value>
    Value sizzleLowBandTanhOfBias() const noexcept
    {
        return tanhOf (Value (lowBandGain) * Value (0.0f) + Value (sizzleLowBias));
    }
};

static_assert (std::is_trivially_copyable<SaturationStage>::value,
               "stages are copied whole on the audio thread");

//==============================================================================
namespace makeupProbe
{
    constexpr int size = 64;
    constexpr float inverseSize = 0.015625f;

    /** The probe's input: one period of a 0.35 sine in 64 points, and the sum
        of their squares. They depend on nothing, so they are computed once
        (by the single-precision sine, on first use) instead of on every call. */
    struct Signal
    {
        alignas (16) float points[size];
        double sumOfSquares;
    };

    // The probe runs a batch at a time over its points and its outputs.
    static_assert (lanesOf<FloatBatch> == 4 && FloatBatch::arch_type::alignment() == 16,
                   "the probe's buffers are laid out for four-lane batches at 16-byte alignment");
    static_assert (size % lanesOf<FloatBatch> == 0, "the probe is whole batches long");

    const Signal& signal() noexcept;
}

template <typename Value, typename Shaper>
float SaturationStage::measureMakeupGain (Shaper&& shaper) noexcept
{
    constexpr float maximumMakeup = 30.0f;
    const auto& probe = makeupProbe::signal();

    alignas (16) float outputs[makeupProbe::size];
    for (int i = 0; i < makeupProbe::size; i += lanesOf<Value>)
        storeAligned (outputs + i, static_cast<Value> (shaper (loadAligned<Value> (probe.points + i))));

    double sumY = 0.0;
    for (float y : outputs)
        sumY += static_cast<double> (y);

    const double mean = sumY * static_cast<double> (makeupProbe::inverseSize);
    double varianceSum = 0.0;

    for (float y : outputs)
    {
        const double deviation = static_cast<double> (y) - mean;
        varianceSum += deviation * deviation;
    }

    if (varianceSum <= 1e-12)
        return 1.0f;

    const auto ratio = static_cast<float> (std::sqrt (probe.sumOfSquares / varianceSum));
    const float makeup = std::pow (ratio, 0.95f);

    // Slightly under-compensated, never an attenuation, never more than 30.
    return std::clamp (makeup, 1.0f, maximumMakeup);
}

template <typename Value>
Value SaturationStage::sizzleShape (Value x, Value tanhOfBiasValue) const noexcept
{
    const Value t0 = tanhOfBiasValue;
    const Value u = (tanhOf (Value (sizzleStage1Gain) * x + Value (bias)) - t0) / (Value (1.0f) - t0 * t0);
    return tanhOf (u * Value (sizzleStage2Gain)) / Value (sizzleStage2Gain * sizzleStage1Gain);
}
