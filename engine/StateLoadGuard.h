#pragma once

#include <atomic>
#include <optional>

/** Lets the audio thread read several parameter values as one set while a
    state load may be writing them on the message thread: a load writes its
    values one after another, so a read that overlaps it could see the new
    character with the old variant. The load counts itself in and out; a read
    that overlaps any part of a load gives nothing, and the audio thread reads
    again at its next chunk. No lock, no allocation. */
class StateLoadGuard
{
public:
    /** Marks a state load for as long as it lives. */
    class ScopedLoad
    {
    public:
        explicit ScopedLoad (StateLoadGuard& guardToMark) noexcept : guard (guardToMark) { guard.loads.fetch_add (1); }
        ~ScopedLoad() { guard.loads.fetch_add (1); }

        ScopedLoad (const ScopedLoad&) = delete;
        ScopedLoad& operator= (const ScopedLoad&) = delete;

    private:
        StateLoadGuard& guard;
    };

    /** What the read returned, or nothing when a load was running as it
        began, or began (and perhaps ended) while it ran. */
    template <typename Read>
    auto readUnlessLoading (Read&& read) const noexcept -> std::optional<decltype (read())>
    {
        const unsigned loadsBefore = loads.load();
        auto value = read();

        if (isLoading (loadsBefore))
            return std::nullopt;

        if (loads.load() != loadsBefore) // a load began meanwhile
            return std::nullopt;

        return value;
    }

private:
    // Counts the loads begun and ended: odd while one writes its values.
    static bool isLoading (unsigned count) noexcept { return (count & 1u) != 0; }

    std::atomic<unsigned> loads { 0 };
};
