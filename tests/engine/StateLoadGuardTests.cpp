/*
 * Checks when readUnlessLoading keeps or drops a read, for each placement of a ScopedLoad around
 * it. Loads set up before the read go in `before`, and loads placed inside the read's callback go
 * in `during`.
 */
#include "engine/StateLoadGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The audio thread reads the character and its variant as one set; a state
// load on the message thread may write them at any point around that read.
TEST (StateLoadGuard, AReadGivesNothingWhenALoadOverlapsIt)
{
    using Load = std::optional<StateLoadGuard::ScopedLoad>;

    struct Case
    {
        const char* what;
        // `during` runs inside the callback passed to readUnlessLoading, so it acts between the
        // guard's checks on either side of the read.
        std::function<void (StateLoadGuard&, Load&)> before, during;
        bool readIsKept;
    };

    const auto noLoad = [] (StateLoadGuard&, Load&) {};
    // The load is kept in the shared optional, so it stays open until endLoad runs or until the
    // reset after the read.
    const auto beginLoad = [] (StateLoadGuard& guard, Load& load) { load.emplace (guard); };
    const auto endLoad = [] (StateLoadGuard&, Load& load) { load.reset(); };
    // The ScopedLoad is destroyed as the lambda returns, so the load opens and closes within this
    // one call.
    const auto wholeLoad = [] (StateLoadGuard& guard, Load&) { const StateLoadGuard::ScopedLoad load { guard }; };

    const Case cases[] {
        { "no load", noLoad, noLoad, true },
        { "a load that ended before the read", wholeLoad, noLoad, true },
        { "a load running as the read begins", beginLoad, noLoad, false },
        { "a load that begins between the two reads of the count", noLoad, beginLoad, false },
        { "a whole load between them", noLoad, wholeLoad, false },
        { "a load that ends between them", beginLoad, endLoad, false },
    };

    for (const auto& c : cases)
    {
        StateLoadGuard guard;
        Load load;
        c.before (guard, load);

        const auto read = guard.readUnlessLoading ([&]
        {
            c.during (guard, load);
            return 42;
        });

        // A dropped read gives an empty optional, which value_or turns into 0 rather than the
        // callback's 42.
        EXPECT_EQ (read.value_or (0), c.readIsKept ? 42 : 0) << c.what;

        load.reset();
        // This later read must succeed, which shows that no earlier load leaves the guard refusing
        // reads.
        EXPECT_TRUE (guard.readUnlessLoading ([] { return 1; }).has_value()) << c.what << ": the next read, with no load";
    }
}
