#include "engine/SaturationStage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// Cost of the saturation model at the processor's oversampled rate for a
// 48 kHz host: one processSample per oversampled sample and channel, and
// setParameters once per chunk and every 64 samples while the drive moves.
namespace
{
    constexpr float oversampledRate = 384000.0f;
    constexpr int signalLength = 4096;

    struct Setting { int character; int variant; };
    constexpr Setting settings[] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 } };
    const char* const settingNames[] = { "Triode", "Pentode", "Tape15", "Tape30", "Iron", "Sizzle" };

    std::array<float, signalLength> makeSignal()
    {
        std::array<float, signalLength> signal {};
        for (int n = 0; n < signalLength; ++n)
            signal[(size_t) n] = 0.8f * std::sin (static_cast<float> (n) * 0.016362461f)
                               + 0.1f * std::sin (static_cast<float> (n) * 0.31f);
        return signal;
    }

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

    void setParameters (benchmark::State& state)
    {
        const auto& setting = settings[state.range (0)];
        state.SetLabel (settingNames[state.range (0)]);

        SaturationStage stage;
        stage.prepare (oversampledRate);
        float drive = 0.3f;

        for (auto _ : state)
        {
            // A moving drive, as while the drive smoother runs.
            drive = drive < 0.9f ? drive + 0.001f : 0.3f;
            stage.setParameters (setting.character, drive, setting.variant);
            benchmark::DoNotOptimize (stage.makeupHigh);
        }
    }
}

BENCHMARK (processSample)->DenseRange (0, 5);
BENCHMARK (setParameters)->DenseRange (0, 5);
