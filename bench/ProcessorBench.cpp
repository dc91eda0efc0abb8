// The processor's heap footprint once prepared. Its real-time cost is the
// table of corvane_audio_cost.

#include "engine/CorvaneTesselProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
    /** Bytes in use on the heap (glibc's count, which also sees the framework's
        HeapBlocks: they allocate with malloc, not operator new). */
    long long heapBytesInUse()
    {
        const auto info = mallinfo2();
        return (long long) info.uordblks + (long long) info.hblkhd;
    }
}

namespace
{
    constexpr int blockSize = 512;

    void heapFootprint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        long long footprint = 0;
        for (auto _ : state)
        {
            const auto before = heapBytesInUse();
            auto processor = std::make_unique<CorvaneTesselProcessor>();
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            processor->prepareToPlay (48000.0, blockSize);
            footprint = heapBytesInUse() - before;
            benchmark::DoNotOptimize (processor.get());
        }
        state.counters["heap_bytes"] = (double) footprint;
    }
}

BENCHMARK (heapFootprint)->Iterations (3)->Unit (benchmark::kMillisecond);
