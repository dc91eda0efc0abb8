#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>

#include <optional>

namespace directhost
{
    /** A host's stream over a saved state, shaped as hosts' streams come:
        it may tell its size (ISizeableStream) or not, may hand over fewer
        bytes a read than asked, as a file or a chunked stream does, and may
        tell a size other than that of the bytes it holds. Read-only. */
    class StateStream : public Steinberg::IBStream,
                        public Steinberg::ISizeableStream
    {
    public:
        struct Shape
        {
            bool sizeable = true;
            int bytesPerRead = 0;                           // 0: as many as asked
            std::optional<Steinberg::int64> reportedSize;   // the bytes held, unless given
        };

        StateStream (const juce::MemoryBlock& bytes, Shape);

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

        Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
        Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        juce::MemoryBlock bytes;
        Shape shape;
        Steinberg::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (StateStream)
    };
}
