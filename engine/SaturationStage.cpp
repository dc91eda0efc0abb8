#include "engine/SaturationStage.h"

namespace
{
    constexpr int tube = 0;
    constexpr int tape = 1;
    constexpr int iron = 2;
    constexpr int sizzle = 3;

    // Poles of the fixed filters as -2 pi fc in single precision: 8 Hz DC
    // blockers, the 220 Hz split of Tube and Iron, the 150 Hz split of Sizzle.
    constexpr float dcBlockerTwoPiCutoff = 50.265484f;
    constexpr float minusTwoPiTubeIronSplit = -1382.3008f;
    constexpr float minusTwoPiSizzleSplit = -942.47784f;

    // The whole wet mix is reached at this drive; below it the stage fades in
    // from an exact pass-through.
    constexpr float fullWetDrive = 0.08f;

    // Levels into the shapers in dB: gain law * range + offset.
    constexpr float sizzleRangeDb = 40.0f;
    constexpr float rangeDb = 30.0f;
    constexpr float offsetDb = -8.0f;
    constexpr float tape15OffsetDb = 1.0f;
    constexpr float tape30OffsetDb = -2.0f;
    constexpr float pentodeOffsetDb = 6.0f;
    constexpr float silentDb = -100.0f;

    // The low band of Tube sees only part of the low-band bias.
    constexpr float tubeLowBiasScale = 0.3f;
    constexpr float sizzleLowBias = 0.08f;
}

//==============================================================================
void SaturationStage::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    dcBlock1.r = 1.0f - dcBlockerTwoPiCutoff / sampleRate;
    dcBlock2.r = 1.0f - dcBlockerTwoPiCutoff / sampleRate;

    const float tubeIronSplit = std::exp (minusTwoPiTubeIronSplit / sampleRate);
    tubeSplitA.coefficient = tubeIronSplit;
    tubeSplitB.coefficient = tubeIronSplit;
    ironSplit.coefficient = tubeIronSplit;

    const float sizzleSplit = std::exp (minusTwoPiSizzleSplit / sampleRate);
    sizzleSplitA.coefficient = sizzleSplit;
    sizzleSplitB.coefficient = sizzleSplit;

    clearFilterState();
    setParameters (characterIndex, driveAmount, variant);
}

void SaturationStage::clearFilterState() noexcept
{
    dcBlock1.reset();
    dcBlock2.reset();

    for (auto* onePole : { &tubeSplitA, &tubeSplitB, &sizzleSplitA, &sizzleSplitB, &ironSplit,
                           &tubeOutLowpass, &tapeOutLowpass, &sizzleMidLowpass,
                           &sizzleOutLowpass1, &sizzleOutLowpass2 })
        onePole->reset();

    for (auto* biquad : { &tapeLow1, &tapeLow2, &presence, &sizzlePre, &sizzlePost })
        biquad->reset();
}

//==============================================================================
void SaturationStage::setParameters (int newCharacterIndex, float drive, int newVariant) noexcept
{
    const float d = drive;

    characterIndex = newCharacterIndex;
    variant = newVariant;
    driveAmount = d;

    // Level law: 0 at d = 0, 1 at d = 1, flat at the bottom so the first few
    // percent of drive change nothing audible but the wet mix.
    const float law = (d * d) * (d * 0.4f + 0.6f);

    float levelDb;

    if (characterIndex == sizzle)
    {
        levelDb = law * sizzleRangeDb;
    }
    else
    {
        levelDb = law * rangeDb + offsetDb;

        if (characterIndex == tape)
            levelDb = levelDb + (variant == 0 ? tape15OffsetDb : tape30OffsetDb);
        else if (characterIndex == tube && variant != 0)
            levelDb = levelDb + pentodeOffsetDb;
    }

    preGain = levelDb > silentDb ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;

    const float wetQuotient = d / fullWetDrive;
    wet = wetQuotient < 0.0f ? 0.0f : (wetQuotient > 1.0f ? 1.0f : wetQuotient);

    switch (characterIndex)
    {
        case tube:
        {
            lowBandGain = preGain * 0.55f;
            lowBandBias = (d * 0.16f) * d + (d * 0.26f + 0.06f);

            if (variant == 0)
                bias = (d * 0.3f + 0.06f) + (d * 0.4f) * d;
            else
                bias = (d * 0.06f) * d + (d * 0.05f + 0.02f);

            updateBiasTerms();

            makeupLow = measureMakeupGain ([this] (float s)
            {
                return biasedTanh (s, lowBandGain, lowBandBias * tubeLowBiasScale, tanhOfLowBandBias);
            });

            if (variant == 0)
            {
                makeupHigh = measureMakeupGain ([this] (float s)
                {
                    return biasedTanh (s, preGain, bias, tanhOfBias);
                });
                tubeOutLowpass.setCutoff (18000.0f - d * 8500.0f, sampleRate);
            }
            else
            {
                makeupHigh = measureMakeupGain ([this] (float s)
                {
                    return asymmetricSoftClip (preGain * s, bias, pentodeClipTerms) / preGain;
                });
                tubeOutLowpass.setCutoff (20000.0f - d * 6000.0f, sampleRate);
                makePeakingCoefficients (presence, 2800.0f, 0.8f, d * 2.5f, sampleRate);
            }
            break;
        }

        case tape:
        {
            makeupHigh = measureMakeupGain ([this] (float s)
            {
                return std::tanh (s * preGain) / preGain;
            });

            if (variant == 0)
            {
                makePeakingCoefficients (tapeLow1, 60.0f, 0.8f, d * 3.0f, sampleRate);
                makePeakingCoefficients (tapeLow2, 28.0f, 1.0f, 0.0f, sampleRate); // flat
                tapeOutLowpass.setCutoff (17000.0f - d * 10500.0f, sampleRate);
            }
            else
            {
                makePeakingCoefficients (tapeLow1, 110.0f, 1.0f, d * 1.5f, sampleRate);
                makePeakingCoefficients (tapeLow2, 40.0f, 1.0f, d * -2.0f, sampleRate);
                tapeOutLowpass.setCutoff (20000.0f - d * 9000.0f, sampleRate);
            }
            break;
        }

        case iron:
        {
            lowBandGain = preGain * 1.8f;
            highBandGain = preGain * 0.6f;

            makeupLow = measureMakeupGain ([this] (float s)
            {
                return cubicSoftClip (s * lowBandGain) / lowBandGain;
            });
            makeupHigh = measureMakeupGain ([this] (float s)
            {
                return std::tanh (s * highBandGain) / highBandGain;
            });
            break;
        }

        case sizzle:
        {
            sizzleStage1Gain = std::pow (preGain, 0.55f);
            sizzleStage2Gain = std::pow (preGain, 0.45f);
            lowBandGain = preGain * 0.35f;
            bias = d * 0.25f + 0.2f;
            updateBiasTerms();

            const float emphasisDb = d * 6.0f + 3.0f;
            makePeakingCoefficients (sizzlePre, 1800.0f, 0.7f, emphasisDb, sampleRate);
            makePeakingCoefficients (sizzlePost, 1800.0f, 0.7f, emphasisDb * -0.6f, sampleRate);

            sizzleMidLowpass.setCutoff (16000.0f - d * 9500.0f, sampleRate);
            sizzleOutLowpass1.setCutoff (18000.0f - d * 9000.0f, sampleRate);
            sizzleOutLowpass2.coefficient = sizzleOutLowpass1.coefficient;

            makeupHigh = measureMakeupGain ([this] (float s) { return sizzleShape (s); });
            makeupLow = measureMakeupGain ([this] (float s)
            {
                return biasedTanh (s, lowBandGain, sizzleLowBias, tanhOfSizzleLowBias);
            });
            break;
        }

        default:
            break;
    }
}

void SaturationStage::updateBiasTerms() noexcept
{
    tanhOfBias = std::tanh (bias);
    tanhOfLowBandBias = std::tanh (lowBandBias * tubeLowBiasScale);
    tanhOfSizzleLowBias = tanhAtRunTime (sizzleLowBias);
    pentodeClipTerms = makeSoftClipBiasTerms (bias);
}

//==============================================================================
float SaturationStage::processSample (float x) noexcept
{
    float y;

    switch (characterIndex)
    {
        case tube:   y = processTube (x); break;
        case tape:   y = processTape (x); break;
        case iron:   y = processIron (x); break;
        case sizzle: y = processSizzle (x); break;
        default:     y = x; break;
    }

    return (y - x) * wet + x;
}

float SaturationStage::processTube (float x) noexcept
{
    // The low band is removed twice for a steeper high band; only the high
    // band is driven hard, so the lows stay round.
    const float high1 = x - tubeSplitA.process (x);
    const float high = high1 - tubeSplitB.process (high1);

    float hi;

    if (variant == 0)
    {
        hi = biasedTanh (high, preGain, bias, tanhOfBias);
    }
    else
    {
        const float p = presence.process (high);
        hi = asymmetricSoftClip (p * preGain, bias, pentodeClipTerms) / preGain;
    }

    const float lo = biasedTanh (x - high, lowBandGain, lowBandBias * tubeLowBiasScale, tanhOfLowBandBias) * makeupLow;

    return tubeOutLowpass.process (dcBlock1.process (lo + hi * makeupHigh));
}

float SaturationStage::processTape (float x) noexcept
{
    const float t = tapeLow2.process (tapeLow1.process (x));
    const float v = (std::tanh (t * preGain) / preGain) * makeupHigh;
    return tapeOutLowpass.process (v);
}

float SaturationStage::processIron (float x) noexcept
{
    const float low = ironSplit.process (x);
    const float hi = (std::tanh ((x - low) * highBandGain) / highBandGain) * makeupHigh;
    const float lo = (cubicSoftClip (low * lowBandGain) / lowBandGain) * makeupLow;
    return hi + lo;
}

float SaturationStage::processSizzle (float x) noexcept
{
    const float high1 = x - sizzleSplitA.process (x);
    const float high = high1 - sizzleSplitB.process (high1);

    const float p = sizzlePre.process (high);

    // First shaper: biased tanh without the division by its gain, so the
    // second stage is driven by the full first-stage gain.
    const float t0 = tanhOfBias;
    const float u = (std::tanh (p * sizzleStage1Gain + bias) - t0) / (1.0f - t0 * t0);

    const float m = sizzleMidLowpass.process (dcBlock1.process (u));
    const float w = std::tanh (m * sizzleStage2Gain) / (sizzleStage2Gain * sizzleStage1Gain);
    const float q = sizzleOutLowpass2.process (sizzleOutLowpass1.process (sizzlePost.process (w))) * makeupHigh;

    const float lo = dcBlock2.process (biasedTanh (x - high, lowBandGain, sizzleLowBias, tanhOfSizzleLowBias) * makeupLow);

    return lo + q;
}

//==============================================================================
float SaturationStage::sizzleShape (float x) const noexcept
{
    const float t0 = tanhOfBias;
    const float u = (std::tanh (sizzleStage1Gain * x + bias) - t0) / (1.0f - t0 * t0);
    return std::tanh (u * sizzleStage2Gain) / (sizzleStage2Gain * sizzleStage1Gain);
}

float SaturationStage::transfer (float x) const noexcept
{
    float y;

    switch (characterIndex)
    {
        case tube:
            if (variant == 0)
                y = biasedTanh (x, preGain, bias, tanhOfBias) * makeupHigh;
            else
                y = (asymmetricSoftClip (preGain * x, bias, pentodeClipTerms) / preGain) * makeupHigh;
            break;

        case tape:   y = (std::tanh (preGain * x) / preGain) * makeupHigh; break;
        case iron:   y = (cubicSoftClip (lowBandGain * x) / lowBandGain) * makeupLow; break;
        case sizzle: y = sizzleShape (x) * makeupHigh; break;
        default:     y = x; break;
    }

    return (y - x) * wet + x;
}
