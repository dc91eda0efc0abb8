/*
 * Runs a drive-controlled saturator with four characters. Tube and Sizzle split off a steep high
 * band and drive it harder than the lows. Iron shapes a one-pole low band and its remainder with
 * different curves. Tape shapes the whole signal between two peaking sections and a lowpass.
 * prepare sets the sample-rate poles, clears filter memory and re-applies the stored settings,
 * from which setParameters or setParametersForBlocks derive gains, biases, cached tanh terms,
 * makeup gains and cutoffs. processSample and transfer work one sample at a time, while
 * processBlock runs up to two channel stages in 64-sample passes that alternate recursive filters
 * with four-lane curve work.
 */
#include "engine/SaturationStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace
{
    // Character indices as passed to setParameters; any other index leaves a stage as an exact
    // pass-through in processSample, transfer and the block path.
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
    // For every character but Sizzle, drive maps to -8 dB at d = 0 and 22 dB at d = 1 before the
    // Tape and pentode offsets; Sizzle spans 0 to 40 dB with no offset.
    constexpr float rangeDb = 30.0f;
    constexpr float offsetDb = -8.0f;
    constexpr float tape15OffsetDb = 1.0f;
    constexpr float tape30OffsetDb = -2.0f;
    constexpr float pentodeOffsetDb = 6.0f;
    // Floor handed to decibelsToGain: levels at or below it give a gain of 0.
    constexpr float silentDb = -100.0f;

    // The filter records of a stage, by kind: clearing and copying filter
    // state walk these lists, so a filter added to the stage is added here.
    constexpr DcBlocker SaturationStage::* dcBlockers[] { &SaturationStage::dcBlock1, &SaturationStage::dcBlock2 };

    // Pointers to members, so one loop can reach the same filter both in this stage and in a copy
    // of it; the order within a list carries no meaning.
    constexpr OnePole SaturationStage::* onePoles[] {
        &SaturationStage::tubeSplitA, &SaturationStage::tubeSplitB, &SaturationStage::sizzleSplitA,
        &SaturationStage::sizzleSplitB, &SaturationStage::ironSplit, &SaturationStage::tubeOutLowpass,
        &SaturationStage::tapeOutLowpass, &SaturationStage::sizzleMidLowpass,
        &SaturationStage::sizzleOutLowpass1, &SaturationStage::sizzleOutLowpass2,
    };

    constexpr Biquad SaturationStage::* biquads[] {
        &SaturationStage::tapeLow1, &SaturationStage::tapeLow2, &SaturationStage::presence,
        &SaturationStage::sizzlePre, &SaturationStage::sizzlePost,
    };
}

//==============================================================================
const makeupProbe::Signal& makeupProbe::signal() noexcept
{
    // Built on the first call and shared by every stage afterwards; C++ runs the initialisation of
    // a function-local static once, even with concurrent callers.
    static const Signal probe = []
    {
        constexpr float twoPi = 6.2831855f;
        constexpr float amplitude = 0.35f;

        Signal result {};
        result.sumOfSquares = 0.0;

        // Fills one full period of a sine at amplitude 0.35 over size points, accumulating the sum
        // of squares in double so rounding across the loop stays small.
        for (int i = 0; i < size; ++i)
        {
            // Half-sample offset: the points cover the period symmetrically,
            // so the probe's own mean is 0.
            const float phase = (static_cast<float> (i) + 0.5f) * twoPi * inverseSize;
            const float s = std::sin (phase) * amplitude;
            result.points[i] = s;
            result.sumOfSquares += static_cast<double> (s) * static_cast<double> (s);
        }
        return result;
    }();

    return probe;
}

//==============================================================================
void SaturationStage::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    // r = 1 - 2π·8/fs, the first-order form of exp(-2π·8/fs); at 48 kHz that is 1 - 0.00105 ≈
    // 0.99895 for both DC blockers.
    dcBlock1.r = 1.0f - dcBlockerTwoPiCutoff / sampleRate;
    dcBlock2.r = 1.0f - dcBlockerTwoPiCutoff / sampleRate;

    // Exact pole of the 220 Hz split: at 48 kHz, exp(-1382.3008 / 48000) = exp(-0.0288) ≈ 0.9716.
    // Tube's two cascaded splits and Iron's single split share it.
    const float tubeIronSplit = std::exp (minusTwoPiTubeIronSplit / sampleRate);
    tubeSplitA.coefficient = tubeIronSplit;
    tubeSplitB.coefficient = tubeIronSplit;
    ironSplit.coefficient = tubeIronSplit;

    // Same form for Sizzle's 150 Hz split: at 48 kHz, exp(-0.019635) ≈ 0.9806.
    const float sizzleSplit = std::exp (minusTwoPiSizzleSplit / sampleRate);
    sizzleSplitA.coefficient = sizzleSplit;
    sizzleSplitB.coefficient = sizzleSplit;

    // Memory built under the old coefficients is cleared, then the stored settings are re-applied,
    // because the cutoffs and peaking sections set in applyParameters depend on sampleRate.
    clearFilterState();
    setParameters (characterIndex, driveAmount, variant);
}

void SaturationStage::clearFilterState() noexcept
{
    // Walks the three member lists, so a filter missing from them keeps its memory across prepare
    // and is not restored by copySettingsFrom.
    for (auto filter : dcBlockers)
        (this->*filter).reset();
    for (auto filter : onePoles)
        (this->*filter).reset();
    for (auto filter : biquads)
        (this->*filter).reset();
}

void SaturationStage::copySettingsFrom (const SaturationStage& source) noexcept
{
    // Snapshot taken before the whole-object assignment overwrites this stage. After it,
    // everything comes from source (settings, coefficients, cached terms, makeup gains, sample
    // rate) except the filter memory restored below.
    const SaturationStage own = *this;
    *this = source;

    // Only memory fields come back: x1 and y1 of each DC blocker, state of each one-pole, s1 and
    // s2 of each biquad; r and the coefficients stay as source set them.
    for (auto filter : dcBlockers)
    {
        (this->*filter).x1 = (own.*filter).x1;
        (this->*filter).y1 = (own.*filter).y1;
    }
    for (auto filter : onePoles)
        (this->*filter).state = (own.*filter).state;
    for (auto filter : biquads)
    {
        (this->*filter).s1 = (own.*filter).s1;
        (this->*filter).s2 = (own.*filter).s2;
    }
}

//==============================================================================
void SaturationStage::setParameters (int newCharacterIndex, float drive, int newVariant) noexcept
{
    // Scalar path: cached tanh terms and makeup measurements use the float curves, the type
    // processSample and transfer run on.
    applyParameters<float> (newCharacterIndex, drive, newVariant);
}

void SaturationStage::setParametersForBlocks (int newCharacterIndex, float drive, int newVariant) noexcept
{
    // Block path: cached tanh terms and makeup gains are measured with the four-lane FloatBatch
    // curves that processBlock runs, so the terms subtracted and multiplied there come from the
    // same curve implementation.
    applyParameters<FloatBatch> (newCharacterIndex, drive, newVariant);
}

// Stores the three settings and derives every drive-dependent value that the chosen character
// reads; fields used only by other characters keep their old values. firstLane takes a single
// value back out of a Value.
template <typename Value>
void SaturationStage::applyParameters (int newCharacterIndex, float drive, int newVariant) noexcept
{
    const float d = drive;

    // Stored first because prepare re-applies exactly these three values.
    characterIndex = newCharacterIndex;
    variant = newVariant;
    driveAmount = d;

    // Level law: 0 at d = 0, 1 at d = 1, flat at the bottom so the first few
    // percent of drive change nothing audible but the wet mix.
    const float law = (d * d) * (d * 0.4f + 0.6f);

    float levelDb;

    // Example at d = 0.5: law = 0.25 · 0.8 = 0.2, so Sizzle gets 8 dB and the others -2 dB; Tape
    // 15 then adds 1 dB (-1 dB), Tape 30 subtracts 2 dB (-4 dB) and the pentode adds 6 dB (4 dB).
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

    // decibelsToGain gives 10^(dB/20): -2 dB is about 0.794 and 8 dB about 2.512.
    preGain = juce::Decibels::decibelsToGain (levelDb, silentDb);

    // Wet rises linearly to 1 at drive 0.08; for example, d = 0.04 gives 0.5.
    wet = std::clamp (d / fullWetDrive, 0.0f, 1.0f);

    switch (characterIndex)
    {
        case tube:
        {
            // The low band is driven at 0.55 of preGain with its own bias, which rises from 0.06
            // at d = 0 to 0.48 at d = 1.
            lowBandGain = preGain * 0.55f;
            lowBandBias = (d * 0.16f) * d + (d * 0.26f + 0.06f);

            // Triode bias grows from 0.06 at d = 0 to 0.76 at d = 1; pentode bias only grows from
            // 0.02 to 0.13.
            if (variant == 0)
                bias = (d * 0.3f + 0.06f) + (d * 0.4f) * d;
            else
                bias = (d * 0.06f) * d + (d * 0.05f + 0.02f);

            // Each term in step with the bias it belongs to.
            tanhOfLowBandBias = firstLane (tanhOf (Value (lowBandBias * tubeLowBiasScale)));
            tanhOfBias = firstLane (tanhOf (Value (bias)));
            // The clip terms are rebuilt only for the pentode; in triode mode pentodeClipTerms
            // keeps whatever it held, and the triode curves never use it.
            if (variant != 0)
                pentodeClipTerms = makeSoftClipBiasTerms<Value> (bias);

            const Value lowGain (lowBandGain), lowBias (lowBandBias * tubeLowBiasScale);
            const Value lowT0 (tanhOfLowBandBias);
            // Each band's makeup is measured on its curve exactly as the process code calls it,
            // with the same gain, bias and cached tanh, so makeup follows every parameter change.
            makeupLow = measureMakeupGain<Value> ([&] (Value s)
            {
                return biasedTanh (s, lowGain, lowBias, lowT0);
            });

            const Value gain (preGain), mainBias (bias);

            if (variant == 0)
            {
                const Value t0 (tanhOfBias);
                makeupHigh = measureMakeupGain<Value> ([&] (Value s)
                {
                    return biasedTanh (s, gain, mainBias, t0);
                });
                // Triode output lowpass falls from 18 kHz at d = 0 to 9.5 kHz at d = 1.
                tubeOutLowpass.setCutoff (18000.0f - d * 8500.0f, sampleRate);
            }
            else
            {
                // Gain in, clip, gain out, just as processTube does it, so makeupHigh is measured
                // on the curve the pentode high band actually passes through.
                const Value offset (pentodeClipTerms.offset), slopeDivisor (pentodeClipTerms.slopeDivisor);
                makeupHigh = measureMakeupGain<Value> ([&] (Value s)
                {
                    return asymmetricSoftClip (gain * s, mainBias, offset, slopeDivisor) / gain;
                });
                // Pentode: the lowpass falls from 20 kHz to 14 kHz, and a 2.8 kHz presence peak of
                // Q 0.8 boosts up to 2.5 dB at full drive.
                tubeOutLowpass.setCutoff (20000.0f - d * 6000.0f, sampleRate);
                makePeakingCoefficients (presence, 2800.0f, 0.8f, d * 2.5f, sampleRate);
            }
            break;
        }

        case tape:
        {
            // Tape has a single band, so only makeupHigh is measured and the band fields are left
            // untouched.
            const Value gain (preGain);
            makeupHigh = measureMakeupGain<Value> ([&] (Value s)
            {
                return tanhOf (s * gain) / gain;
            });

            if (variant == 0)
            {
                // Tape 15 (variant 0) boosts up to 3 dB at 60 Hz and sets tapeLow2 to a 0 dB peak,
                // so the two-section cascade in processTape runs for both variants. Its lowpass
                // falls to 6.5 kHz at full drive.
                makePeakingCoefficients (tapeLow1, 60.0f, 0.8f, d * 3.0f, sampleRate);
                makePeakingCoefficients (tapeLow2, 28.0f, 1.0f, 0.0f, sampleRate); // flat
                tapeOutLowpass.setCutoff (17000.0f - d * 10500.0f, sampleRate);
            }
            else
            {
                // Other variants boost up to 1.5 dB at 110 Hz against a cut of up to 2 dB at 40
                // Hz, with a lowpass falling to 11 kHz.
                makePeakingCoefficients (tapeLow1, 110.0f, 1.0f, d * 1.5f, sampleRate);
                makePeakingCoefficients (tapeLow2, 40.0f, 1.0f, d * -2.0f, sampleRate);
                tapeOutLowpass.setCutoff (20000.0f - d * 9000.0f, sampleRate);
            }
            break;
        }

        case iron:
        {
            // Iron drives the low band three times harder than the high band (1.8 against 0.6 of
            // preGain). Each measured curve divides its gain back out after shaping, as
            // processIron does.
            lowBandGain = preGain * 1.8f;
            highBandGain = preGain * 0.6f;

            const Value lowGain (lowBandGain), highGain (highBandGain);
            makeupLow = measureMakeupGain<Value> ([&] (Value s)
            {
                return cubicSoftClip (s * lowGain) / lowGain;
            });
            makeupHigh = measureMakeupGain<Value> ([&] (Value s)
            {
                return tanhOf (s * highGain) / highGain;
            });
            break;
        }

        case sizzle:
        {
            // The two powers multiply back to preGain: at d = 0.5, preGain ≈ 2.512 splits into
            // about 1.660 and 1.514.
            sizzleStage1Gain = std::pow (preGain, 0.55f);
            sizzleStage2Gain = std::pow (preGain, 0.45f);
            lowBandGain = preGain * 0.35f;
            // Sizzle's bias runs from 0.2 to 0.45 with drive; its low band uses the fixed
            // sizzleLowBias, whose tanh is cached beside it.
            bias = d * 0.25f + 0.2f;
            tanhOfBias = firstLane (tanhOf (Value (bias)));
            tanhOfSizzleLowBias = firstLane (sizzleLowBandTanhOfBias<Value>());

            // Pre-emphasis at 1.8 kHz rises from 3 dB to 9 dB with drive, and the post section
            // takes back 0.6 of it (5.4 of the 9 dB at full drive).
            const float emphasisDb = d * 6.0f + 3.0f;
            makePeakingCoefficients (sizzlePre, 1800.0f, 0.7f, emphasisDb, sampleRate);
            makePeakingCoefficients (sizzlePost, 1800.0f, 0.7f, emphasisDb * -0.6f, sampleRate);

            // The mid lowpass between the shapers falls from 16 kHz to 6.5 kHz; the output lowpass
            // falls from 18 kHz to 9 kHz and runs twice for a second-order slope.
            sizzleMidLowpass.setCutoff (16000.0f - d * 9500.0f, sampleRate);
            sizzleOutLowpass1.setCutoff (18000.0f - d * 9000.0f, sampleRate);
            // The coefficient is copied after setCutoff rather than computed again, so the second
            // section always matches the first.
            sizzleOutLowpass2.coefficient = sizzleOutLowpass1.coefficient;

            const Value t0 (tanhOfBias);
            // makeupHigh measures the high band's shaping through sizzleShape, using the same
            // cached tanh as the stored term.
            makeupHigh = measureMakeupGain<Value> ([&] (Value s) { return sizzleShape (s, t0); });

            const Value lowGain (lowBandGain), lowBias (sizzleLowBias);
            const Value lowT0 (tanhOfSizzleLowBias);
            makeupLow = measureMakeupGain<Value> ([&] (Value s)
            {
                return biasedTanh (s, lowGain, lowBias, lowT0);
            });
            break;
        }

        // Unknown characters still get preGain and wet above, but no band values, makeup or filter
        // settings.
        default:
            break;
    }
}

//==============================================================================
float SaturationStage::processSample (float x) noexcept
{
    float y;

    // Filters run on every sample even while wet is 0, so their memory is current when drive comes
    // up.
    switch (characterIndex)
    {
        case tube:   y = processTube (x); break;
        case tape:   y = processTape (x); break;
        case iron:   y = processIron (x); break;
        case sizzle: y = processSizzle (x); break;
        default:     y = x; break;
    }

    // Blend (y - x) · wet + x returns x itself at wet 0 for finite y, and y at wet 1; at wet 0.5,
    // x = 0.2 and y = 0.3 give 0.25.
    return (y - x) * wet + x;
}

float SaturationStage::processTube (float x) noexcept
{
    // The low band is removed twice for a steeper high band; only the high
    // band is driven hard, so the lows stay round.
    const float high1 = x - tubeSplitA.process (x);
    // x - high is the low band, so the two bands still sum to x before shaping.
    const float high = high1 - tubeSplitB.process (high1);

    float hi;

    if (variant == 0)
    {
        hi = biasedTanh (high, preGain, bias, tanhOfBias);
    }
    else
    {
        // Presence sits before the clip, so the boosted frequencies are driven harder; it touches
        // only the high band, never the low band taken from x - high.
        const float p = presence.process (high);
        // Multiplying by preGain and dividing afterwards returns the clipped result to input
        // scale; makeupHigh then sets its level.
        hi = asymmetricSoftClip (p * preGain, bias, pentodeClipTerms) / preGain;
    }

    // lowBandBias is scaled by tubeLowBiasScale here and everywhere else it is read, including its
    // cached tanh, so the subtracted term belongs to the bias used.
    const float lo = biasedTanh (x - high, lowBandGain, lowBandBias * tubeLowBiasScale, tanhOfLowBandBias) * makeupLow;

    // The bands are summed first, then DC is removed at 8 Hz before the drive-dependent lowpass.
    return tubeOutLowpass.process (dcBlock1.process (lo + hi * makeupHigh));
}

float SaturationStage::processTape (float x) noexcept
{
    // Both peaking sections run before the curve, so Tape's low boost and cut are driven into
    // saturation with the rest of the signal.
    const float t = tapeLow2.process (tapeLow1.process (x));
    // tanh(t·g)/g has slope 1 at zero, so small signals pass at unity before makeupHigh; with g =
    // 2, t = 0.5 maps to tanh(1)/2 ≈ 0.381.
    const float v = (std::tanh (t * preGain) / preGain) * makeupHigh;
    return tapeOutLowpass.process (v);
}

float SaturationStage::processIron (float x) noexcept
{
    // Only one split: low is the one-pole output and the high band is x - low, so the two bands
    // sum to x.
    const float low = ironSplit.process (x);
    const float hi = (std::tanh ((x - low) * highBandGain) / highBandGain) * makeupHigh;
    const float lo = (cubicSoftClip (low * lowBandGain) / lowBandGain) * makeupLow;
    // Iron has no DC blocker or lowpass after its curves, which is why its block pass can apply
    // wet inside the vector loop.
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
    // Dividing by 1 - t0², the slope of tanh at the bias, gives u a slope of sizzleStage1Gain at
    // zero, and u is near 0 when p is 0.
    const float u = (std::tanh (p * sizzleStage1Gain + bias) - t0) / (1.0f - t0 * t0);

    const float m = sizzleMidLowpass.process (dcBlock1.process (u));
    // Dividing by both stage gains brings small signals back to unity: u ≈ g1·p, then w ≈ g2·g1·p
    // / (g2·g1) = p.
    const float w = std::tanh (m * sizzleStage2Gain) / (sizzleStage2Gain * sizzleStage1Gain);
    // The post section takes back part of the pre-emphasis, then the two matched lowpasses run,
    // and makeupHigh is applied last.
    const float q = sizzleOutLowpass2.process (sizzleOutLowpass1.process (sizzlePost.process (w))) * makeupHigh;

    // The low band gets its own DC blocker, dcBlock2, because it never passes through dcBlock1 in
    // the high chain.
    const float lo = dcBlock2.process (biasedTanh (x - high, lowBandGain, sizzleLowBias, tanhOfSizzleLowBias) * makeupLow);

    return lo + q;
}

//==============================================================================
float SaturationStage::transfer (float x) const noexcept
{
    // Static curve of the character with no filters and no band split: Tube uses only its
    // high-band curve and Iron only its low-band curve. The wet blend is the same as in
    // processSample, and no state changes.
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

//==============================================================================
// The block path. A recursive filter must run sample after sample, but the
// curves between the filters remember nothing, so each character runs as
// passes over a short stretch: its filters sample by sample, both channels in
// one loop so that their independent chains overlap in the processor, and its
// curves four samples at a time. Filter records are copied into locals for a
// pass and back after it, so their state stays in registers.
namespace
{
    constexpr int blockLength = 64; // samples per pass: the scratch stays small and on the stack
    constexpr size_t scratchLength = blockLength;
    constexpr int lanes = lanesOf<FloatBatch>;

    // The scratch arrays below are aligned for, and padded to, this batch.
    static_assert (lanes == 4 && FloatBatch::arch_type::alignment() == 16,
                   "the scratch is laid out for four-lane batches at 16-byte alignment");
    static_assert (scratchLength % lanes == 0, "padding a stretch to whole batches stays inside its scratch");

    // One row of 64 floats per channel. Callers declare it alignas(16), so every offset that is a
    // multiple of four floats can use load_aligned and store_aligned.
    template <size_t numChannels>
    using Scratch = float[numChannels][scratchLength];

    /** Zeroes the end of each channel's scratch up to a whole batch, so the
        vector passes read only values that were written. */
    template <size_t numChannels>
    void padToBatches (Scratch<numChannels>& scratch, int numSamples) noexcept
    {
        // Example: n = 61 zeroes indices 61 to 63, while n = 64 or any other multiple of 4 writes
        // nothing; the asserts keep the highest index written at 63.
        for (auto& channel : scratch)
            for (int i = numSamples; i % lanes != 0; ++i)
                channel[i] = 0.0f;
    }

    /** A copy of one filter record of every channel, written back when the
        pass ends. */
    template <typename Filter, size_t numChannels>
    struct LocalFilters
    {
        // owners must point at numChannels stages. Each record is copied out here and copied back
        // only in the destructor, so the stage objects hold stale filter memory until the
        // enclosing scope ends.
        LocalFilters (SaturationStage* owners, Filter SaturationStage::* record) noexcept
            : stages (owners), member (record)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
                filters[ch] = stages[ch].*member;
        }

        // No two live copies may hold the same record, or the one destroyed last overwrites the
        // other's updates.
        ~LocalFilters()
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
                stages[ch].*member = filters[ch];
        }

        Filter& operator[] (size_t ch) noexcept { return filters[ch]; }

        std::array<Filter, numChannels> filters;
        SaturationStage* stages;
        Filter SaturationStage::* member;
    };

    /** One setting of every channel, read once for a pass. */
    template <size_t numChannels>
    std::array<float, numChannels> settingOf (const SaturationStage* stages, float SaturationStage::* member) noexcept
    {
        // Gathers one value per channel into a local array, so the per-sample loop indexes locals
        // rather than the stages.
        std::array<float, numChannels> values {};
        for (size_t ch = 0; ch < numChannels; ++ch)
            values[ch] = stages[ch].*member;
        return values;
    }

    /** The band split of Tube and Sizzle: the low band removed twice for a
        steeper high band, which then passes an emphasis section when the
        character has one. Writes the high band and the input minus it, both
        padded to whole batches for the curves. */
    template <size_t numChannels, bool withEmphasis>
    void splitBandsTwice (SaturationStage* stages, OnePole SaturationStage::* firstSplit,
                          OnePole SaturationStage::* secondSplit, Biquad SaturationStage::* emphasisSection,
                          const float* const* x, Scratch<numChannels>& high, Scratch<numChannels>& low, int n) noexcept
    {
        // emphasis is copied even when withEmphasis is false; it is then written back unchanged,
        // so Tube's triode mode leaves presence memory as it was.
        LocalFilters<OnePole, numChannels> splitA (stages, firstSplit);
        LocalFilters<OnePole, numChannels> splitB (stages, secondSplit);
        LocalFilters<Biquad, numChannels> emphasis (stages, emphasisSection);

        // Channels interleave inside the sample loop; each channel's filters depend only on their
        // own earlier outputs, so the two chains stay independent.
        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const float in = x[ch][i];
                const float high1 = in - splitA[ch].process (in);
                const float h = high1 - splitB[ch].process (high1);
                // low is taken from h before emphasis, as in processTube and processSizzle, so
                // emphasis colours only the high band.
                low[ch][i] = in - h;
                high[ch][i] = withEmphasis ? emphasis[ch].process (h) : h;
            }

        padToBatches (high, n);
        padToBatches (low, n);
    }

    //==============================================================================
    template <size_t numChannels, bool pentode>
    void processTubeBlock (SaturationStage* stages, const float* const* x, float* const* y, int n) noexcept
    {
        // high is reused in place: first the split output, then the curve output, which the final
        // filter pass reads.
        alignas (16) Scratch<numChannels> high, low;
        splitBandsTwice<numChannels, pentode> (stages, &SaturationStage::tubeSplitA, &SaturationStage::tubeSplitB,
                                               &SaturationStage::presence, x, high, low, n);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto& s = stages[ch];
            // Each setting is spread across all four lanes once per channel per stretch.
            const FloatBatch gain (s.preGain), bias (s.bias), makeupHigh (s.makeupHigh);
            const FloatBatch lowGain (s.lowBandGain), lowBias (s.lowBandBias * SaturationStage::tubeLowBiasScale);
            const FloatBatch makeupLow (s.makeupLow);
            const FloatBatch t0 (s.tanhOfBias), lowT0 (s.tanhOfLowBandBias);
            const FloatBatch offset (s.pentodeClipTerms.offset), slopeDivisor (s.pentodeClipTerms.slopeDivisor);

            // Runs up to n rounded up to a multiple of 4; the padded zeros pass through the curves
            // too, but the final loop reads only the first n results.
            for (int i = 0; i < n; i += lanes)
            {
                const auto h = FloatBatch::load_aligned (high[ch] + i);
                // pentode is a template flag, so each instantiation holds one curve. The pentode
                // curve takes offset and slopeDivisor as batches, matching the lambda that
                // measured makeupHigh.
                const auto hi = pentode ? asymmetricSoftClip (h * gain, bias, offset, slopeDivisor) / gain
                                        : biasedTanh (h, gain, bias, t0);
                const auto lo = biasedTanh (FloatBatch::load_aligned (low[ch] + i), lowGain, lowBias, lowT0) * makeupLow;
                (lo + hi * makeupHigh).store_aligned (high[ch] + i);
            }
        }

        // Created after the curve pass, these copies start from the memory each stage held at the
        // end of the previous stretch.
        LocalFilters<DcBlocker, numChannels> dcBlock (stages, &SaturationStage::dcBlock1);
        LocalFilters<OnePole, numChannels> outLowpass (stages, &SaturationStage::tubeOutLowpass);
        const auto wet = settingOf<numChannels> (stages, &SaturationStage::wet);

        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const float v = outLowpass[ch].process (dcBlock[ch].process (high[ch][i]));
                // Blends against the unfiltered input x, as processSample does.
                y[ch][i] = (v - x[ch][i]) * wet[ch] + x[ch][i];
            }
    }

    template <size_t numChannels>
    void processTapeBlock (SaturationStage* stages, const float* const* x, float* const* y, int n) noexcept
    {
        alignas (16) Scratch<numChannels> shaped;

        {
            LocalFilters<Biquad, numChannels> low1 (stages, &SaturationStage::tapeLow1);
            LocalFilters<Biquad, numChannels> low2 (stages, &SaturationStage::tapeLow2);

            // The inner scope writes both peaking sections back before the curve pass begins.
            for (int i = 0; i < n; ++i)
                for (size_t ch = 0; ch < numChannels; ++ch)
                    shaped[ch][i] = low2[ch].process (low1[ch].process (x[ch][i]));
        }

        padToBatches (shaped, n);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const FloatBatch gain (stages[ch].preGain), makeup (stages[ch].makeupHigh);

            for (int i = 0; i < n; i += lanes)
            {
                const auto t = FloatBatch::load_aligned (shaped[ch] + i);
                ((tanhOf (t * gain) / gain) * makeup).store_aligned (shaped[ch] + i);
            }
        }

        LocalFilters<OnePole, numChannels> outLowpass (stages, &SaturationStage::tapeOutLowpass);
        const auto wet = settingOf<numChannels> (stages, &SaturationStage::wet);

        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const float v = outLowpass[ch].process (shaped[ch][i]);
                y[ch][i] = (v - x[ch][i]) * wet[ch] + x[ch][i];
            }
    }

    template <size_t numChannels>
    void processIronBlock (SaturationStage* stages, const float* const* x, float* const* y, int n) noexcept
    {
        // input holds an aligned, padded copy of x, because the vector loop reads whole aligned
        // batches past n.
        alignas (16) Scratch<numChannels> input, low;

        {
            LocalFilters<OnePole, numChannels> split (stages, &SaturationStage::ironSplit);

            for (int i = 0; i < n; ++i)
                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    input[ch][i] = x[ch][i];
                    low[ch][i] = split[ch].process (x[ch][i]);
                }
        }

        padToBatches (input, n);
        padToBatches (low, n);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto& s = stages[ch];
            const FloatBatch highGain (s.highBandGain), lowGain (s.lowBandGain);
            const FloatBatch makeupHigh (s.makeupHigh), makeupLow (s.makeupLow), wet (s.wet);

            // With no filter after the curves, the wet blend is done here four samples at a time.
            for (int i = 0; i < n; i += lanes)
            {
                const auto in = FloatBatch::load_aligned (input[ch] + i);
                const auto l = FloatBatch::load_aligned (low[ch] + i);
                const auto hi = (tanhOf ((in - l) * highGain) / highGain) * makeupHigh;
                const auto lo = (cubicSoftClip (l * lowGain) / lowGain) * makeupLow;
                (((hi + lo) - in) * wet + in).store_aligned (input[ch] + i);
            }

            // Only the first n samples are copied, so the padded tail never reaches the output.
            std::copy (input[ch], input[ch] + n, y[ch]);
        }
    }

    template <size_t numChannels>
    void processSizzleBlock (SaturationStage* stages, const float* const* x, float* const* y, int n) noexcept
    {
        alignas (16) Scratch<numChannels> high, low;
        splitBandsTwice<numChannels, true> (stages, &SaturationStage::sizzleSplitA, &SaturationStage::sizzleSplitB,
                                            &SaturationStage::sizzlePre, x, high, low, n);

        // First shaper: biased tanh without the division by its gain, so the
        // second stage is driven by the full first-stage gain.
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto& s = stages[ch];
            const FloatBatch stage1Gain (s.sizzleStage1Gain), bias (s.bias), t0 (s.tanhOfBias);
            const FloatBatch lowGain (s.lowBandGain), lowBias (SaturationStage::sizzleLowBias), makeupLow (s.makeupLow);
            const FloatBatch lowT0 (s.tanhOfSizzleLowBias);

            // Both bands' curves share one loop; the low band takes its makeupLow here, before
            // dcBlock2 runs in the next pass.
            for (int i = 0; i < n; i += lanes)
            {
                const auto p = FloatBatch::load_aligned (high[ch] + i);
                ((tanhOf (p * stage1Gain + bias) - t0) / (FloatBatch (1.0f) - t0 * t0)).store_aligned (high[ch] + i);
                const auto l = FloatBatch::load_aligned (low[ch] + i);
                (biasedTanh (l, lowGain, lowBias, lowT0) * makeupLow).store_aligned (low[ch] + i);
            }
        }

        {
            LocalFilters<DcBlocker, numChannels> dcBlock1 (stages, &SaturationStage::dcBlock1);
            LocalFilters<DcBlocker, numChannels> dcBlock2 (stages, &SaturationStage::dcBlock2);
            LocalFilters<OnePole, numChannels> midLowpass (stages, &SaturationStage::sizzleMidLowpass);

            // Recursive work between the shapers: dcBlock1 and the mid lowpass on the high band,
            // dcBlock2 on the low band.
            for (int i = 0; i < n; ++i)
                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    high[ch][i] = midLowpass[ch].process (dcBlock1[ch].process (high[ch][i]));
                    low[ch][i] = dcBlock2[ch].process (low[ch][i]);
                }
        }

        // The tail entries still hold stage-one output of the earlier padding, so they are zeroed
        // again before the second vector pass.
        padToBatches (high, n);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto& s = stages[ch];
            // totalGain is stage2 · stage1 = preGain, so the second curve leaves small signals at
            // unity, as in processSizzle.
            const FloatBatch stage2Gain (s.sizzleStage2Gain), totalGain (s.sizzleStage2Gain * s.sizzleStage1Gain);

            for (int i = 0; i < n; i += lanes)
            {
                const auto m = FloatBatch::load_aligned (high[ch] + i);
                (tanhOf (m * stage2Gain) / totalGain).store_aligned (high[ch] + i);
            }
        }

        LocalFilters<Biquad, numChannels> post (stages, &SaturationStage::sizzlePost);
        LocalFilters<OnePole, numChannels> outLowpass1 (stages, &SaturationStage::sizzleOutLowpass1);
        LocalFilters<OnePole, numChannels> outLowpass2 (stages, &SaturationStage::sizzleOutLowpass2);
        const auto wet = settingOf<numChannels> (stages, &SaturationStage::wet);
        const auto makeupHigh = settingOf<numChannels> (stages, &SaturationStage::makeupHigh);

        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                // makeupHigh is applied after the output lowpasses, matching processSizzle.
                const float q = outLowpass2[ch].process (outLowpass1[ch].process (post[ch].process (high[ch][i])))
                              * makeupHigh[ch];
                const float v = low[ch][i] + q;
                y[ch][i] = (v - x[ch][i]) * wet[ch] + x[ch][i];
            }
    }

    template <size_t numChannels>
    void processStretch (SaturationStage* stages, const float* const* x, float* const* y, int n) noexcept
    {
        // Only the first stage's character and variant choose the pass, while each channel's own
        // settings are still read per channel, so the channel stages are expected to share
        // character and variant.
        switch (stages[0].characterIndex)
        {
            case tube:
                if (stages[0].variant == 0)
                    processTubeBlock<numChannels, false> (stages, x, y, n);
                else
                    processTubeBlock<numChannels, true> (stages, x, y, n);
                break;

            case tape:   processTapeBlock<numChannels> (stages, x, y, n); break;
            case iron:   processIronBlock<numChannels> (stages, x, y, n); break;
            case sizzle: processSizzleBlock<numChannels> (stages, x, y, n); break;

            // Unknown characters copy input to output, matching processSample's pass-through.
            default:
                for (size_t ch = 0; ch < numChannels; ++ch)
                    std::copy (x[ch], x[ch] + n, y[ch]);
                break;
        }
    }
}

void SaturationStage::processBlock (SaturationStage* channelStages, int numChannels,
                                    const float* const* input, float* const* output, int numSamples) noexcept
{
    // Example: numSamples = 150 runs stretches of 64, 64 and 22 samples; numSamples ≤ 0 runs none.
    for (int start = 0; start < numSamples; start += blockLength)
    {
        const int n = std::min (blockLength, numSamples - start);
        // Only channels 0 and 1 are read: any numChannels above 1 is processed as stereo and
        // further channels are left untouched. In mono the second pointer is null, and
        // processStretch<1> never reads it.
        const float* x[2] = { input[0] + start, numChannels > 1 ? input[1] + start : nullptr };
        float* y[2] = { output[0] + start, numChannels > 1 ? output[1] + start : nullptr };

        if (numChannels > 1)
            processStretch<2> (channelStages, x, y, n);
        else
            processStretch<1> (channelStages, x, y, n);
    }
}
