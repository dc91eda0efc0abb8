/*
 * A read-only IBStream over its own copy of a saved state, used to test state loading against
 * streams shaped as hosts give them. Shape sets how many bytes each read hands over, which size is
 * told, and whether ISizeableStream is offered. read and seek share one position, which both keep
 * within 0 to the number of bytes held.
 */
#include "host/StateStream.h"

#include <cstring>

namespace directhost
{
    using namespace Steinberg;

    StateStream::StateStream (const juce::MemoryBlock& bytesIn, Shape shapeIn)
        : bytes (bytesIn), shape (shapeIn)
    {
    }

    tresult PLUGIN_API StateStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        // The count is clamped to what is left and to the request. For example, with 10 bytes
        // held, at position 8 and asked for 4, it gives 2; a negative request gives 0.
        // bytesPerRead then caps it, so at 100 bytes a read a 4096-byte request comes back in
        // parts of 100.
        auto count = juce::jlimit ((int64) 0, (int64) bytes.getSize() - position, (int64) numBytes);
        if (shape.bytesPerRead > 0)
            count = juce::jmin (count, (int64) shape.bytesPerRead);

        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (size_t) count);

        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;
        // A read at the end still returns kResultOk with 0 bytes read, so the reader must stop
        // when the count comes back zero.
        return kResultOk;
    }

    tresult PLUGIN_API StateStream::write (void*, int32, int32* numBytesWritten)
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kNotImplemented;
    }

    tresult PLUGIN_API StateStream::seek (int64 pos, int32 mode, int64* result)
    {
        // Any mode other than set or current counts from the end.
        const auto origin = mode == kIBSeekSet ? (int64) 0 : mode == kIBSeekCur ? position : (int64) bytes.getSize();
        // The position is clamped rather than failing, so seeking -5 from the start lands on 0.
        position = juce::jlimit ((int64) 0, (int64) bytes.getSize(), origin + pos);
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API StateStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API StateStream::getStreamSize (int64& size)
    {
        // The size told may differ from the bytes held, but reads still stop at the real end.
        size = shape.reportedSize.value_or ((int64) bytes.getSize());
        return kResultOk;
    }

    tresult PLUGIN_API StateStream::setStreamSize (int64) { return kNotImplemented; }

    tresult PLUGIN_API StateStream::queryInterface (const TUID requested, void** object)
    {
        // ISizeableStream is offered only when shape.sizeable is set, so a plain stream gives the
        // client no getStreamSize to find.
        if (FUnknownPrivate::iidEqual (requested, IBStream::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid))
            *object = static_cast<IBStream*> (this);
        else if (shape.sizeable && FUnknownPrivate::iidEqual (requested, ISizeableStream::iid))
            *object = static_cast<ISizeableStream*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }
}
