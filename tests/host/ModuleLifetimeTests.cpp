#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// A host that rescans or removes plug-ins closes the module and expects it to
// go, static destructors and all. An ELF module that exports GNU-unique
// symbols is pinned in memory instead, until the host exits.
namespace
{
    bool moduleIsLoaded()
    {
        auto* handle = ::dlopen (juce::File (CORVANE_VST3_MODULE).getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle != nullptr)
            ::dlclose (handle);
        return handle != nullptr;
    }
}

TEST (ModuleLifetime, UnloadsWhenTheHostClosesItAndLoadsAgain)
{
    if (moduleIsLoaded())
        GTEST_SKIP() << "an earlier test of this process holds the module; run this test on its own";

    for (int round = 0; round < 3; ++round)
    {
        const auto info = testhost::readFactory();
        EXPECT_EQ (info.classes.size(), 2u) << "round " << round;
        EXPECT_FALSE (moduleIsLoaded()) << "round " << round;
    }
}
