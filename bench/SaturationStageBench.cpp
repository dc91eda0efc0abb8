/*
 * Each benchmark draws one of six character settings by the index that DenseRange passes as
 * range(0), prepares its stage at the oversampled rate, and loops over one shared, deterministic
 * test signal. processSample times one sample per iteration, while processBlock times 64-sample
 * stretches on a pair of stages with one item per sample, so the two times per item compare
 * directly. The setParameters template times a settings change with a moving drive in either form,
 * and copySettings times copying a prepared stage's settings into another stage.
 */
#include "engine/SaturationStage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// Cost of the saturation model at the processor's oversampled rate for a
// 48 kHz host: the exact per-sample form (processSample, setParameters) next
// to the block path the processor runs (processBlock for a stereo pair,
// setParametersForBlocks), per sample and channel and per settings change.
namespace
{
    // The 48 kHz host rate times 8: 384000 / 48000 = 8.
    constexpr float oversampledRate = 384000.0f;
    // Must stay a power of two, because read positions wrap with & (signalLength - 1): 4095 & 4095
    // stays 4095, and 4096 & 4095 gives 0.
    constexpr int signalLength = 4096;

    // Parallel to settingNames; both hold six entries, matching DenseRange (0, 5) below.
    struct Setting { int character; int variant; };
    constexpr Setting settings[] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 } };
    const char* const settingNames[] = { "Triode", "Pentode", "Tape15", "Tape30", "Iron", "Sizzle" };

    // Peak stays at or below 0.8 + 0.1 = 0.9, so the input never reaches full scale.
    std::array<float, signalLength> makeSignal()
    {
        std::array<float, signalLength> signal {};
        for (int n = 0; n < signalLength; ++n)
            signal[(size_t) n] = 0.8f * std::sin (static_cast<float> (n) * 0.016362461f)
                               + 0.1f * std::sin (static_cast<float> (n) * 0.31f);
        return signal;
    }

    // One call per iteration, reading the signal cyclically; DoNotOptimize keeps the returned
    // sample live.
    void processSample (benchmark::State& state)
    {
        const auto& setting = settings[state.range (0)];
        state.SetLabel (settingNames[state.range (0)]);

        SaturationStage stage;
        stage.prepare (oversampledRate);
        stage.setParameters (setting.character, 0.6f, setting.variant);

        const auto signal = makeSignal();
        size_t n = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (stage.processSample (signal[n]));
            n = (n + 1) & (signalLength - 1);
        }

        state.SetItemsProcessed (state.iterations());
    }

    /** A stereo pair through processBlock in 64-sample stretches; items are
        samples per channel, so the time per item compares with processSample. */
    void processBlock (benchmark::State& state)
    {
        // Divides 4096 evenly, so n steps 0, 64, …, 4032 and wraps to 0, and each stretch ends
        // inside the signal.
        constexpr int stretch = 64;
        const auto& setting = settings[state.range (0)];
        state.SetLabel (settingNames[state.range (0)]);

        SaturationStage stages[2];
        for (auto& stage : stages)
        {
            stage.prepare (oversampledRate);
            stage.setParametersForBlocks (setting.character, 0.6f, setting.variant);
        }

        const auto signal = makeSignal();
        float output[2][stretch];
        size_t n = 0;

        for (auto _ : state)
        {
            // Both channels read the same input stretch.
            const float* in[2] = { signal.data() + n, signal.data() + n };
            float* out[2] = { output[0], output[1] };
            SaturationStage::processBlock (stages, 2, in, out, stretch);
            benchmark::DoNotOptimize (output);
            n = (n + stretch) & (signalLength - 1);
        }

        state.SetItemsProcessed (state.iterations() * stretch);
    }

    // forBlocks is fixed at compile time, so the branch in the loop selects one setter per
    // instantiation.
    template <bool forBlocks>
    void setParameters (benchmark::State& state)
    {
        const auto& setting = settings[state.range (0)];
        state.SetLabel (settingNames[state.range (0)]);

        SaturationStage stage;
        stage.prepare (oversampledRate);
        // Starts at 0.3 and climbs by 0.001 per iteration; on reaching about 0.9, after roughly
        // 600 steps, it drops back to 0.3.
        float drive = 0.3f;

        for (auto _ : state)
        {
            // A moving drive, as while the drive smoother runs.
            drive = drive < 0.9f ? drive + 0.001f : 0.3f;
            if (forBlocks)
                stage.setParametersForBlocks (setting.character, drive, setting.variant);
            else
                stage.setParameters (setting.character, drive, setting.variant);
            // Keeps a value the setter writes observable, so the call is not dropped.
            benchmark::DoNotOptimize (stage.makeupHigh);
        }
    }

    // The source is set up once with character 3 (Sizzle in the settings table); each iteration
    // copies its settings into the second stage.
    void copySettings (benchmark::State& state)
    {
        SaturationStage first, second;
        first.prepare (oversampledRate);
        first.setParametersForBlocks (3, 0.6f, 0);

        for (auto _ : state)
        {
            second.copySettingsFrom (first);
            benchmark::DoNotOptimize (second.makeupHigh);
        }
    }
}

BENCHMARK (processSample)->DenseRange (0, 5);
BENCHMARK (processBlock)->DenseRange (0, 5);
BENCHMARK_TEMPLATE (setParameters, false)->Name ("setParameters")->DenseRange (0, 5);
BENCHMARK_TEMPLATE (setParameters, true)->Name ("setParametersForBlocks")->DenseRange (0, 5);
BENCHMARK (copySettings);
