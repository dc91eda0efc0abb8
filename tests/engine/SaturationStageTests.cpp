/*
 * Checks SaturationStage, a per-sample saturator with six character and variant settings, by
 * reading its public fields and outputs. It covers the constructor defaults, the filter
 * coefficients that prepare derives from the rate, and the drive law, wet amount and makeup gains
 * that setParameters computes. It also covers the shape of the transfer curves, which filters each
 * character advances, and whether clearing, copying and re-preparing behave like a fresh stage.
 * The helpers build stages at 384 kHz and read each filter's memory as a magnitude. A second group
 * models the stage's small-signal frequency response from its own coefficients and compares it
 * against processSample.
 */
#include "engine/SaturationStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr float oversampledRate = 384000.0f; // 48 kHz at 8x

    // One selectable setting: index and variant are the two values passed to setParameters, and
    // name is used in trace messages and matched against case tables by string.
    struct Character
    {
        const char* name;
        int index;
        int variant;
        std::vector<std::string> filtersRun; // the filters whose memory moves at drive 0.5
    };

    const std::vector<Character>& allCharacters()
    {
        // Order matters: other tests pick characters by position (2 Tape 15 ips, 3 Tape 30 ips, 4
        // Iron, 5 Sizzle), and the makeup reference test walks this list in step with its own
        // table.
        static const std::vector<Character> characters {
            { "Triode", 0, 0, { "dcBlock1", "tubeSplitA", "tubeSplitB", "tubeOutLowpass" } },
            { "Pentode", 0, 1, { "dcBlock1", "tubeSplitA", "tubeSplitB", "tubeOutLowpass", "presence" } },
            // The flat 28 Hz section runs too, but its memory stays exactly 0.
            { "Tape 15 ips", 1, 0, { "tapeOutLowpass", "tapeLow1" } },
            { "Tape 30 ips", 1, 1, { "tapeOutLowpass", "tapeLow1", "tapeLow2" } },
            { "Iron", 2, 0, { "ironSplit" } },
            { "Sizzle", 3, 0, { "dcBlock1", "dcBlock2", "sizzleSplitA", "sizzleSplitB", "sizzleMidLowpass",
                                "sizzleOutLowpass1", "sizzleOutLowpass2", "sizzlePre", "sizzlePost" } },
        };
        return characters;
    }

    // Always prepares at the given rate before setting parameters, so the coefficients and makeup
    // gains belong to that rate.
    SaturationStage makeStage (const Character& character, float drive, float sampleRate = oversampledRate)
    {
        SaturationStage stage;
        stage.prepare (sampleRate);
        stage.setParameters (character.index, drive, character.variant);
        return stage;
    }

    float atRunTime (float v)
    {
        // The volatile read hides the value from the compiler, so any gain or shaper math that
        // takes it runs at run time instead of being folded when building.
        volatile float hidden = v;
        return hidden;
    }

    // A test signal with content at low, mid and high frequencies and a DC offset.
    float testSignal (int n)
    {
        const auto t = static_cast<float> (n);
        // Peaks at most 0.5 + 0.3 + 0.1 + 0.05 = 0.95; at 384 kHz the three sines sit near 98 Hz,
        // 3.06 kHz and 177 kHz.
        return 0.5f * std::sin (t * 0.0016f) + 0.3f * std::sin (t * 0.05f) + 0.1f * std::sin (t * 2.9f) + 0.05f;
    }

    // Each overload sums the absolute state of one filter, so the result is exactly 0 only while
    // that filter's memory has never left zero.
    double magnitude (const OnePole& f) { return std::abs (static_cast<double> (f.state)); }
    double magnitude (const DcBlocker& f) { return std::abs (static_cast<double> (f.x1)) + std::abs (static_cast<double> (f.y1)); }
    double magnitude (const Biquad& f) { return std::abs (f.s1) + std::abs (f.s2); }

    std::vector<std::pair<std::string, double>> filterMemory (const SaturationStage& s)
    {
        // Uses the same names as Character::filtersRun; a filter left out of this list is never
        // checked by the memory tests.
        return {
            { "dcBlock1", magnitude (s.dcBlock1) },
            { "dcBlock2", magnitude (s.dcBlock2) },
            { "tubeSplitA", magnitude (s.tubeSplitA) },
            { "tubeSplitB", magnitude (s.tubeSplitB) },
            { "sizzleSplitA", magnitude (s.sizzleSplitA) },
            { "sizzleSplitB", magnitude (s.sizzleSplitB) },
            { "ironSplit", magnitude (s.ironSplit) },
            { "tubeOutLowpass", magnitude (s.tubeOutLowpass) },
            { "tapeOutLowpass", magnitude (s.tapeOutLowpass) },
            { "sizzleMidLowpass", magnitude (s.sizzleMidLowpass) },
            { "sizzleOutLowpass1", magnitude (s.sizzleOutLowpass1) },
            { "sizzleOutLowpass2", magnitude (s.sizzleOutLowpass2) },
            { "tapeLow1", magnitude (s.tapeLow1) },
            { "tapeLow2", magnitude (s.tapeLow2) },
            { "presence", magnitude (s.presence) },
            { "sizzlePre", magnitude (s.sizzlePre) },
            { "sizzlePost", magnitude (s.sizzlePost) },
        };
    }

    bool contains (const std::vector<std::string>& names, const std::string& name)
    {
        for (const auto& n : names)
            if (n == name)
                return true;
        return false;
    }

    float makeupOfMainCurve (const SaturationStage& stage)
    {
        // Iron (index 2) takes its main curve's makeup from makeupLow and every other character
        // takes it from makeupHigh; the origin-slope test compares against this value.
        return stage.characterIndex == 2 ? stage.makeupLow : stage.makeupHigh;
    }
}

//==============================================================================
TEST (SaturationStage, ConstructedStageIsAtItsDefaultsAndPassesItsInput)
{
    SaturationStage stage;
    EXPECT_EQ (stage.sampleRate, 48000.0f);
    EXPECT_EQ (stage.characterIndex, 0);
    EXPECT_EQ (stage.driveAmount, 0.0f);
    EXPECT_EQ (stage.variant, 0);
    EXPECT_EQ (stage.wet, 0.0f);
    EXPECT_EQ (stage.bias, 0.2f);
    EXPECT_EQ (stage.lowBandBias, 0.2f);
    EXPECT_EQ (stage.dcBlock1.r, 0.999f);

    // With wet at 0 the default stage returns each input bit for bit, even without prepare.
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (stage.processSample (testSignal (n)), testSignal (n)) << n;
}

TEST (SaturationStage, PrepareSetsTheFixedFiltersFromTheRate)
{
    SaturationStage stage;
    stage.prepare (atRunTime (48000.0f));

    // Both split poles match what the OnePole tests expect at 48 kHz, 0.9716 for a 220 Hz cutoff
    // and 0.9806 for 150 Hz, so the tube and iron splits share one pole and the two sizzle splits
    // share the other.
    EXPECT_NEAR (stage.tubeSplitA.coefficient, 0.9716f, 5.0e-5f);
    EXPECT_EQ (stage.tubeSplitB.coefficient, stage.tubeSplitA.coefficient);
    EXPECT_EQ (stage.ironSplit.coefficient, stage.tubeSplitA.coefficient);
    EXPECT_NEAR (stage.sizzleSplitA.coefficient, 0.9806f, 5.0e-5f);
    EXPECT_EQ (stage.sizzleSplitB.coefficient, stage.sizzleSplitA.coefficient);
    // 50.265484 is 2π × 8, so at 48 kHz the radius is 1 − 50.265484 / 48000 ≈ 0.998953, the 8 Hz
    // blocker that the small-signal test waits out.
    EXPECT_FLOAT_EQ (stage.dcBlock1.r, 1.0f - 50.265484f / 48000.0f);
    EXPECT_EQ (stage.dcBlock2.r, stage.dcBlock1.r);
}

//==============================================================================
// Reference levels of the drive law.
TEST (SaturationStage, PreGainFollowsTheDriveLawPerCharacter)
{
    struct Case { int character; int variant; float dbAtDefaultDrive; float preGainAtFullDrive; };
    // Gives the level in dB at drive 0.3 and the linear gain at drive 1. For the first five rows
    // both columns shift by the same offset: Pentode sits 6 dB above Triode at both drives (−0.056
    // against −6.056 dB, and 25.12 ≈ 28 dB against 12.59 ≈ 22 dB), and Tape 30 ips sits 2 dB
    // below.
    const Case cases[] = {
        { 0, 0, -6.056f, 12.59f },  // Triode
        { 0, 1, -0.056f, 25.12f },  // Pentode
        { 1, 0, -5.056f, 14.13f },  // Tape 15 ips
        { 1, 1, -8.056f, 10.0f },   // Tape 30 ips
        { 2, 0, -6.056f, 12.59f },  // Iron
        { 3, 0, 2.592f, 100.0f },   // Sizzle
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "character " << c.character << " variant " << c.variant);
        SaturationStage stage;
        stage.prepare (oversampledRate);

        stage.setParameters (c.character, atRunTime (0.3f), c.variant);
        EXPECT_NEAR (20.0f * std::log10 (stage.preGain), c.dbAtDefaultDrive, 1.0e-3f);

        stage.setParameters (c.character, atRunTime (1.0f), c.variant);
        EXPECT_NEAR (stage.preGain, c.preGainAtFullDrive, 0.0051f);
    }

    // This stage is never prepared: 0.498 is 10^(−6.056 / 20), Triode's level at drive 0.3, so the
    // drive law does not depend on prepare.
    SaturationStage stage;
    stage.setParameters (0, atRunTime (0.3f), 0);
    EXPECT_NEAR (stage.preGain, 0.498f, 5.0e-4f);

    // Sizzle's two stage gains, 12.59 (22 dB) and 7.94 (18 dB), multiply to about 100, the 40 dB
    // preGain that Sizzle reaches at full drive in the table above.
    stage.setParameters (3, atRunTime (1.0f), 0);
    EXPECT_NEAR (stage.sizzleStage1Gain, 12.59f, 0.005f);
    EXPECT_NEAR (stage.sizzleStage2Gain, 7.94f, 0.005f);
}

TEST (SaturationStage, WetRisesOverTheFirstEightPercentOfDrive)
{
    struct Case { float drive; float wet; };
    // The cases trace wet = drive / 0.08 capped at 1: drive 0.02 gives 0.25, and any drive from
    // 0.08 up gives 1, for every character.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.02f, 0.25f }, Case { 0.04f, 0.5f },
                           Case { 0.08f, 1.0f }, Case { 0.3f, 1.0f }, Case { 1.0f, 1.0f } })
    {
        for (const auto& character : allCharacters())
        {
            const auto stage = makeStage (character, atRunTime (c.drive));
            EXPECT_FLOAT_EQ (stage.wet, c.wet) << character.name << " at drive " << c.drive;
        }
    }
}

TEST (SaturationStage, MakeupGainsMatchTheReferenceAtFullDrive)
{
    struct Case { const char* name; float makeupHigh; float makeupLow; };
    const Case cases[] = {
        { "Triode", 1.94f, 1.92f },
        { "Pentode", 5.87f, 3.38f },
        { "Tape 15 ips", 3.51f, 0.0f }, // Tape has no low band
        { "Tape 30 ips", 2.61f, 0.0f },
        { "Iron", 2.09f, 5.30f },
        { "Sizzle", 21.2f, 7.93f },
    };

    // Walks cases and allCharacters together by position; the ASSERT_STREQ stops the test if the
    // two orders drift apart.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& character = allCharacters()[i];
        ASSERT_STREQ (character.name, cases[i].name);
        const auto stage = makeStage (character, atRunTime (1.0f));

        // Gains of 10 or more get a bound ten times looser, so Sizzle's 21.2 is held to ±0.051 and
        // the other gains to ±0.0051.
        const auto tolerance = [] (float value) { return value >= 10.0f ? 0.051f : 0.0051f; };
        EXPECT_NEAR (stage.makeupHigh, cases[i].makeupHigh, tolerance (cases[i].makeupHigh)) << character.name;
        // A zero in the table marks a character with no low band, so makeupLow goes unchecked for
        // both Tape rows.
        if (cases[i].makeupLow > 0.0f)
        {
            EXPECT_NEAR (stage.makeupLow, cases[i].makeupLow, tolerance (cases[i].makeupLow)) << character.name;
        }
    }
}

TEST (SaturationStage, MakeupGainsStayWithinTheirRangeAtEveryDrive)
{
    for (const auto& character : allCharacters())
    {
        SCOPED_TRACE (character.name);
        // Even at drive 0 the gains may reach 1.06, while across 41 drives from 0 to 1 they stay
        // between 1 and the cap of 30 that the probe applies.
        const auto atZero = makeStage (character, atRunTime (0.0f));
        EXPECT_GE (atZero.makeupHigh, 1.0f);
        EXPECT_LE (atZero.makeupHigh, 1.06f);
        EXPECT_GE (atZero.makeupLow, 1.0f);
        EXPECT_LE (atZero.makeupLow, 1.06f);

        for (int step = 0; step <= 40; ++step)
        {
            const auto stage = makeStage (character, atRunTime (static_cast<float> (step) / 40.0f));
            EXPECT_GE (stage.makeupHigh, 1.0f) << step;
            EXPECT_LE (stage.makeupHigh, 30.0f) << step;
            EXPECT_GE (stage.makeupLow, 1.0f) << step;
            EXPECT_LE (stage.makeupLow, 30.0f) << step;
        }
    }
}

TEST (SaturationStage, MakeupProbeComparesLevelsWithoutTheMean)
{
    struct Case { const char* name; std::function<float (float)> shaper; float expected; };
    // The expected values trace the rule: the output level ratio raised to 0.95, with the mean
    // removed first, kept between 1 and 30. Half level gives 2^0.95 ≈ 1.93 with or without the 0.3
    // offset, doubling gives 1 and not 0.5, and a factor of 0.01 would give 100^0.95 ≈ 79.4 but is
    // held to 30. A constant output is expected to give 1.
    const Case cases[] = {
        { "identity", [] (float s) { return s; }, 1.0f },
        { "half level", [] (float s) { return s * 0.5f; }, std::pow (2.0f, 0.95f) },
        { "half level with an offset", [] (float s) { return s * 0.5f + 0.3f; }, std::pow (2.0f, 0.95f) },
        { "louder output is never attenuated", [] (float s) { return s * 2.0f; }, 1.0f },
        { "limited to 30", [] (float s) { return s * 0.01f; }, 30.0f },
        { "constant output", [] (float) { return 0.25f; }, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SaturationStage::measureMakeupGain (c.shaper), c.expected, 1.0e-5f) << c.name;
}

//==============================================================================
TEST (SaturationStage, TransferIsZeroAtZeroWithTheMixedSlope)
{
    for (const auto& character : allCharacters())
    {
        for (float drive : { 0.0f, 0.02f, 0.04f, 0.08f, 0.3f, 0.6f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << character.name << " at drive " << drive);
            const auto stage = makeStage (character, atRunTime (drive));

            // Zero in gives exactly zero out at every drive, so the curve itself adds no offset.
            EXPECT_EQ (stage.transfer (atRunTime (0.0f)), 0.0f);

            const float h = atRunTime (1.0e-4f);
            // Central difference over ±1e-4.
            const float slope = (stage.transfer (h) - stage.transfer (-h)) / (h + h);
            // Dry has slope 1 and the wet curve has its makeup gain as slope, so makeup 2.0 at wet
            // 0.5 gives 1.5; the 0.2% tolerance is relative because makeup gains run up to 30.
            const float expected = 1.0f + (makeupOfMainCurve (stage) - 1.0f) * stage.wet;
            EXPECT_NEAR (slope, expected, expected * 2.0e-3f);
        }
    }
}

TEST (SaturationStage, SizzleShapeIsZeroWithUnitSlopeAtOrigin)
{
    for (float drive : { 0.0f, 0.3f, 1.0f })
    {
        // Index 5 is Sizzle; its inner shape keeps unit slope at the origin at every drive, which
        // leaves the level to the makeup gains.
        const auto stage = makeStage (allCharacters()[5], atRunTime (drive));
        EXPECT_EQ (stage.sizzleShape (atRunTime (0.0f)), 0.0f) << drive;

        const float h = atRunTime (1.0e-4f);
        EXPECT_NEAR ((stage.sizzleShape (h) - stage.sizzleShape (-h)) / (h + h), 1.0f, 2.0e-3f) << drive;
    }
}

TEST (SaturationStage, IronLowBandIsFlatBeyondTheClamp)
{
    const auto stage = makeStage (allCharacters()[4], atRunTime (1.0f));
    // At drive 1 the transfer settles on makeupLow / lowBandGain for any input from 1.5 /
    // lowBandGain up, and on the negative of that level for the mirrored inputs.
    const float level = stage.makeupLow / stage.lowBandGain;

    for (float x : { 1.5f / stage.lowBandGain, 0.2f, 1.0f, 3.0f })
    {
        // Exact up to the rounding of the wet mix, (y - x) + x.
        const float mixRounding = 1.2e-7f * std::max (1.0f, x);
        EXPECT_NEAR (stage.transfer (atRunTime (x)), level, mixRounding) << x;
        EXPECT_NEAR (stage.transfer (atRunTime (-x)), -level, mixRounding) << -x;
    }
}

//==============================================================================
TEST (SaturationStage, DriveZeroPassesExactlyWhileTheFiltersRun)
{
    for (const auto& character : allCharacters())
    {
        SCOPED_TRACE (character.name);
        auto stage = makeStage (character, atRunTime (0.0f));

        for (int n = 0; n < 4000; ++n)
        {
            // Alternates 500 samples of the test signal with 500 samples of a ±1 square of
            // 200-sample period, and requires exact equality, not closeness.
            const float x = n % 1000 < 500 ? testSignal (n) : (n % 200 < 100 ? 1.0f : -1.0f);
            ASSERT_EQ (stage.processSample (x), x) << n;
        }

        // The selected character's band split or output filter has advanced.
        const auto memory = filterMemory (stage);
        // Only the summed memory of the listed filters must be non-zero, so at least one of them
        // ran even though the output equalled the dry input.
        double moved = 0.0;
        for (const auto& [name, amount] : memory)
            if (contains (character.filtersRun, name))
                moved += amount;
        EXPECT_GT (moved, 0.0);
    }
}

TEST (SaturationStage, ProcessingAdvancesOnlyTheSelectedCharactersFilters)
{
    for (const auto& character : allCharacters())
    {
        SCOPED_TRACE (character.name);
        // At drive 0.5, the level for which filtersRun was listed, every filter outside the list
        // must stay at exactly 0.
        auto stage = makeStage (character, atRunTime (0.5f));

        for (int n = 0; n < 3000; ++n)
            stage.processSample (testSignal (n));

        for (const auto& [name, amount] : filterMemory (stage))
        {
            if (contains (character.filtersRun, name))
                EXPECT_GT (amount, 0.0) << name << " should have run";
            else
                EXPECT_EQ (amount, 0.0) << name << " belongs to another character";
        }
    }
}

TEST (SaturationStage, TapeAtFifteenIpsShapesTheLowEndWithOneSection)
{
    auto stage = makeStage (allCharacters()[2], atRunTime (0.7f));
    // Works on a copy of the 28 Hz section, so the stage's own section is untouched. Passing the
    // signal exactly shows that Tape 15 ips leaves it flat, while tapeLow1 is designed away from
    // the identity b0 of 1.
    auto subSection = stage.tapeLow2;

    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (subSection.process (testSignal (n)), testSignal (n)) << n;

    EXPECT_NE (stage.tapeLow1.b0, 1.0);
}

TEST (SaturationStage, SetParametersWritesOnlyTheSelectedCharactersSettingsAndNoState)
{
    auto stage = makeStage (allCharacters()[5], atRunTime (0.9f)); // Sizzle
    for (int n = 0; n < 1000; ++n)
        stage.processSample (testSignal (n));

    const auto memoryBefore = filterMemory (stage);
    // A whole-stage copy taken while set to Sizzle, so that Sizzle-only fields can be compared
    // after switching to Tape 30 ips.
    const auto sizzleBefore = stage;

    stage.setParameters (1, atRunTime (0.5f), 1); // Tape 30 ips

    // Switching character leaves every filter's memory as it was; only Tape's own results, such as
    // makeupHigh, change.
    EXPECT_EQ (filterMemory (stage), memoryBefore);
    EXPECT_EQ (stage.sizzleStage1Gain, sizzleBefore.sizzleStage1Gain);
    EXPECT_EQ (stage.sizzleStage2Gain, sizzleBefore.sizzleStage2Gain);
    EXPECT_EQ (stage.lowBandGain, sizzleBefore.lowBandGain);
    EXPECT_EQ (stage.bias, sizzleBefore.bias);
    EXPECT_EQ (stage.makeupLow, sizzleBefore.makeupLow);
    EXPECT_EQ (stage.sizzlePre.b0, sizzleBefore.sizzlePre.b0);
    EXPECT_EQ (stage.sizzleOutLowpass2.coefficient, sizzleBefore.sizzleOutLowpass2.coefficient);
    // presence keeps the identity b0 of 1 until a Pentode setting designs it; a Triode setting
    // leaves it as it is.
    EXPECT_EQ (stage.presence.b0, 1.0) << "only Pentode designs the presence peak";
    EXPECT_NE (stage.makeupHigh, sizzleBefore.makeupHigh);

    stage.setParameters (0, atRunTime (1.0f), 0); // Triode
    EXPECT_EQ (stage.presence.b0, 1.0);
    stage.setParameters (0, atRunTime (1.0f), 1); // Pentode
    EXPECT_NE (stage.presence.b0, 1.0);
    EXPECT_EQ (filterMemory (stage), memoryBefore);
}

TEST (SaturationStage, RepeatedSetParametersLeavesIdenticalFields)
{
    for (const auto& character : allCharacters())
    {
        auto once = makeStage (character, atRunTime (0.2f));
        for (int n = 0; n < 500; ++n)
            once.processSample (testSignal (n));

        SaturationStage twice;
        // The byte copy gives both stages identical bytes, padding included, so memcmp afterwards
        // reports any field that a second identical call changes, such as one that accumulates.
        std::memcpy (&twice, &once, sizeof (SaturationStage));

        once.setParameters (character.index, atRunTime (0.65f), character.variant);
        twice.setParameters (character.index, atRunTime (0.65f), character.variant);
        twice.setParameters (character.index, atRunTime (0.65f), character.variant);

        EXPECT_EQ (std::memcmp (&once, &twice, sizeof (SaturationStage)), 0) << character.name;
    }
}

TEST (SaturationStage, PrepareAtANewRateKeepsTheParameters)
{
    auto stage = makeStage (allCharacters()[3], atRunTime (0.7f)); // Tape 30 ips
    for (int n = 0; n < 500; ++n)
        stage.processSample (testSignal (n));

    // Re-preparing at 96 kHz keeps character, variant and drive, re-derives the rate-dependent
    // coefficients and zeroes every filter's memory.
    stage.prepare (atRunTime (96000.0f));
    EXPECT_EQ (stage.sampleRate, 96000.0f);
    EXPECT_EQ (stage.characterIndex, 1);
    EXPECT_EQ (stage.variant, 1);
    EXPECT_EQ (stage.driveAmount, atRunTime (0.7f));

    OnePole expected;
    // At drive 0.7, Tape's output lowpass cutoff is 20000 − 0.7 × 9000 = 13700 Hz; the coefficient
    // must equal that of a OnePole set to 13700 Hz at the new rate.
    expected.setCutoff (20000.0f - atRunTime (0.7f) * 9000.0f, 96000.0f);
    EXPECT_EQ (stage.tapeOutLowpass.coefficient, expected.coefficient);

    for (const auto& [name, amount] : filterMemory (stage))
        EXPECT_EQ (amount, 0.0) << name;
}

//==============================================================================
TEST (SaturationStage, ClearedStageMatchesAFreshlyPreparedOne)
{
    for (const auto& character : allCharacters())
    {
        SCOPED_TRACE (character.name);
        auto used = makeStage (character, atRunTime (0.6f));
        for (int n = 0; n < 3000; ++n)
            used.processSample (testSignal (n) * 1.5f);

        // After clearFilterState the used stage must match a fresh one bit for bit, so clearing
        // has to reset every piece of state that processSample reads.
        used.clearFilterState();
        auto fresh = makeStage (character, atRunTime (0.6f));

        for (int n = 0; n < 3000; ++n)
            ASSERT_EQ (used.processSample (testSignal (n)), fresh.processSample (testSignal (n))) << n;
    }
}

TEST (SaturationStage, CopyContinuesLikeItsSource)
{
    for (const auto& character : allCharacters())
    {
        SCOPED_TRACE (character.name);
        auto source = makeStage (character, atRunTime (0.45f));
        for (int n = 0; n < 1500; ++n)
            source.processSample (testSignal (n));

        // The copy takes over mid-stream with the source's filter state and must stay
        // bit-identical to it for 2500 more samples.
        auto copy = source;
        for (int n = 1500; n < 4000; ++n)
            ASSERT_EQ (copy.processSample (testSignal (n)), source.processSample (testSignal (n))) << n;
    }
}

//==============================================================================
// With a tiny input every shaper is a unit-slope line, so the stage reduces to
// its filter network: bands, filters and makeup gains, which the frequency
// responses below describe without running the stage's own code.
namespace
{
    using Response = std::complex<double>;

    Response responseOf (const OnePole& f, Response zInv)
    {
        // One-pole lowpass (1 − p) / (1 − p z⁻¹), with unity gain at DC.
        const double pole = f.coefficient;
        return (1.0 - pole) / (1.0 - pole * zInv);
    }

    Response responseOf (const DcBlocker& f, Response zInv)
    {
        // DC blocker (1 − z⁻¹) / (1 − r z⁻¹), with a zero at DC and the pole at the radius.
        const double pole = f.r;
        return (1.0 - zInv) / (1.0 - pole * zInv);
    }

    Response responseOf (const Biquad& f, Response zInv)
    {
        // Biquad with a0 normalised to 1, using the same sign convention as the difference
        // equation in the primitives tests.
        return (f.b0 + f.b1 * zInv + f.b2 * zInv * zInv) / (1.0 + f.a1 * zInv + f.a2 * zInv * zInv);
    }

    Response smallSignalResponse (const SaturationStage& s, double frequencyHz)
    {
        // z⁻¹ on the unit circle at this frequency, at the stage's own rate.
        const auto zInv = std::polar (1.0, -2.0 * 3.14159265358979323846 * frequencyHz / s.sampleRate);
        // The high band is the complement of the split's lowpass, applied twice; only split A's
        // pole is used, which holds because split B is prepared with the same coefficient.
        const auto twiceHighPassed = [zInv] (const OnePole& split)
        {
            const auto high = 1.0 - responseOf (split, zInv);
            return high * high;
        };

        switch (s.characterIndex)
        {
            case 0:
            {
                const auto high = twiceHighPassed (s.tubeSplitA);
                const auto shapedHigh = s.variant != 0 ? high * responseOf (s.presence, zInv) : high;
                // Tube: the low and high bands sum to 1 before makeup, only Pentode adds the
                // presence peak to the high band, and the output lowpass and DC blocker act on the
                // sum.
                return responseOf (s.tubeOutLowpass, zInv) * responseOf (s.dcBlock1, zInv)
                     * ((1.0 - high) * (double) s.makeupLow + shapedHigh * (double) s.makeupHigh);
            }
            case 1:
                // Tape has no band split: the output lowpass and the two low-end sections in
                // series, scaled by makeupHigh.
                return responseOf (s.tapeOutLowpass, zInv) * responseOf (s.tapeLow1, zInv)
                     * responseOf (s.tapeLow2, zInv) * (double) s.makeupHigh;
            case 2:
            {
                // Iron uses one split: the lowpass side is scaled by makeupLow and the remainder
                // by makeupHigh.
                const auto low = responseOf (s.ironSplit, zInv);
                return (1.0 - low) * (double) s.makeupHigh + low * (double) s.makeupLow;
            }
            default:
            {
                // Sizzle: the high band runs through the whole pre, DC-blocking, lowpass and post
                // chain, while the low band passes only dcBlock2.
                const auto high = twiceHighPassed (s.sizzleSplitA);
                const auto highChain = responseOf (s.sizzlePre, zInv) * responseOf (s.dcBlock1, zInv)
                                     * responseOf (s.sizzleMidLowpass, zInv) * responseOf (s.sizzlePost, zInv)
                                     * responseOf (s.sizzleOutLowpass1, zInv) * responseOf (s.sizzleOutLowpass2, zInv);
                return high * highChain * (double) s.makeupHigh
                     + (1.0 - high) * responseOf (s.dcBlock2, zInv) * (double) s.makeupLow;
            }
        }
    }
}

TEST (SaturationStage, SmallSignalsFollowTheLinearResponseOfTheFilters)
{
    constexpr float amplitude = 1.0e-3f;
    constexpr int settleSamples = 100000; // well past the 8 Hz DC blockers' decay

    for (const auto& character : allCharacters())
    {
        for (double frequencyHz : { 300.0, 3000.0 })
        {
            SCOPED_TRACE (testing::Message() << character.name << " at " << frequencyHz << " Hz");
            auto stage = makeStage (character, atRunTime (0.7f));

            // Whole periods at the oversampled rate: 1280 and 128 samples.
            const int period = static_cast<int> (oversampledRate / frequencyHz);
            // Thirty whole periods, so the sum below picks up only the fundamental.
            const int measureSamples = period * 30;
            Response fundamental;

            for (int n = 0; n < settleSamples + measureSamples; ++n)
            {
                const double phase = 2.0 * 3.14159265358979323846 * static_cast<double> (n % period) / period;
                const float y = stage.processSample (amplitude * static_cast<float> (std::sin (phase)));

                if (n >= settleSamples)
                    fundamental += static_cast<double> (y) * std::polar (1.0, -phase);
            }

            const double measuredGain = std::abs (fundamental) * 2.0 / (static_cast<double> (measureSamples) * amplitude);
            const double expectedGain = std::abs (smallSignalResponse (stage, frequencyHz));
            EXPECT_NEAR (measuredGain, expectedGain, expectedGain * 0.01);
        }
    }
}

//==============================================================================
TEST (SaturationStage, StaysFiniteAndBoundedOnHardSignals)
{
    constexpr int length = 24000;
    constexpr float bound = 2.0f; // the model peaks near 1.35 on these

    // The phase steps give 1 kHz, 30 Hz and 150 kHz at 384 kHz (for example 2π × 1000 / 384000 ≈
    // 0.0163625); the step signal swings between +1 and −1 every 3000 samples, a jump of 2.
    const std::pair<const char*, std::function<float (int)>> signals[] = {
        { "full-scale 1 kHz sine", [] (int n) { return std::sin (static_cast<float> (n) * 0.016362461f); } },
        { "full-scale 30 Hz sine", [] (int n) { return std::sin (static_cast<float> (n) * 0.00049087385f); } },
        { "full-scale 150 kHz sine", [] (int n) { return std::sin (static_cast<float> (n) * 2.4543693f); } },
        { "DC +1", [] (int) { return 1.0f; } },
        { "DC -1", [] (int) { return -1.0f; } },
        { "steps of 2", [] (int n) { return (n / 3000) % 2 == 0 ? 1.0f : -1.0f; } },
    };

    for (const auto& character : allCharacters())
    {
        for (int step = 0; step <= 10; ++step)
        {
            const float drive = atRunTime (static_cast<float> (step) / 10.0f);

            for (const auto& [signalName, signal] : signals)
            {
                SCOPED_TRACE (testing::Message() << character.name << " at drive " << drive << ", " << signalName);
                // Each signal gets a fresh stage, so no run carries filter state into the next.
                auto stage = makeStage (character, drive);
                float peak = 0.0f;

                for (int n = 0; n < length; ++n)
                {
                    const float y = stage.processSample (signal (n));
                    ASSERT_TRUE (std::isfinite (y)) << n;
                    peak = std::max (peak, std::abs (y));
                }

                EXPECT_LT (peak, bound);
            }
        }
    }
}
