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
        state they last had. */
    void setParameters (int newCharacterIndex, float drive, int newVariant) noexcept;

    /** Runs one sample through the selected character; only that character's
        filters advance. */
    float processSample (float x) noexcept;

    /** Returns all filter memory to silence; settings and coefficients stay. */
    void clearFilterState() noexcept;

    /** The static curve of the selected character's main shaper with its
        makeup gain and the wet mix, without filters or state. */
    float transfer (float x) const noexcept;

    /** Sizzle's two shapers in series without their filters: 0 at 0 with
        slope 1 there. */
    float sizzleShape (float x) const noexcept;

    /** Input RMS over output RMS (output mean removed) of a shaper fed 64
        points of one period of a 0.35 sine, raised to 0.95 and limited to
        1..30. The bias of a shaper shifts its mean; that DC is not level. */
    template <typename Shaper>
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

    // Bias terms that depend only on the settings, kept by setParameters so
    // the per-sample path spends no transcendental function on constants.
    // They follow bias and lowBandBias; write those through setParameters.
    float tanhOfBias = tanhAtRunTime (0.2f);
    float tanhOfLowBandBias = tanhAtRunTime (0.2f * 0.3f);
    float tanhOfSizzleLowBias = tanhAtRunTime (0.08f);
    SoftClipBiasTerms pentodeClipTerms = makeSoftClipBiasTerms (runTimeValue (0.2f));

private:
    float processTube (float x) noexcept;
    float processTape (float x) noexcept;
    float processIron (float x) noexcept;
    float processSizzle (float x) noexcept;

    void updateBiasTerms() noexcept;
};

static_assert (std::is_trivially_copyable<SaturationStage>::value,
               "stages are copied whole on the audio thread");

//==============================================================================
template <typename Shaper>
float SaturationStage::measureMakeupGain (Shaper&& shaper) noexcept
{
    constexpr int probeSize = 64;
    constexpr float inverseProbeSize = 0.015625f;
    constexpr float twoPi = 6.2831855f;
    constexpr float probeAmplitude = 0.35f;
    constexpr float maximumMakeup = 30.0f;

    float outputs[probeSize];
    double sumSq = 0.0;
    double sumY = 0.0;

    for (int i = 0; i < probeSize; ++i)
    {
        // Half-sample offset: the points cover the period symmetrically, so the
        // probe's own mean is 0.
        const float phase = (static_cast<float> (i) + 0.5f) * twoPi * inverseProbeSize;
        const float s = std::sin (phase) * probeAmplitude;
        const float y = shaper (s);
        outputs[i] = y;
        sumSq += static_cast<double> (s) * static_cast<double> (s);
        sumY += static_cast<double> (y);
    }

    const double mean = sumY * static_cast<double> (inverseProbeSize);
    double varianceSum = 0.0;

    for (int i = 0; i < probeSize; ++i)
    {
        const double deviation = static_cast<double> (outputs[i]) - mean;
        varianceSum += deviation * deviation;
    }

    if (varianceSum <= 1e-12)
        return 1.0f;

    const auto ratio = static_cast<float> (std::sqrt (sumSq / varianceSum));
    const float makeup = std::pow (ratio, 0.95f);

    // Slightly under-compensated, never an attenuation, never more than 30.
    return makeup < 1.0f ? 1.0f : std::min (makeup, maximumMakeup);
}
