#include "host/DirectHost.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// A fetch's thread holds the module, so that a host that unloads it
// meanwhile never takes the code from under the thread. When the system
// refuses that reference, the fetch must not start. Runs only with
// RefuseModuleReference.c preloaded, as its CTest entry of the same name
// runs it.
TEST (ModuleReferenceRefused, NoFetchStartsThatCouldOutliveItsCode)
{
    testsupport::LocalHttpServer server;
    server.respondWith (200, R"({"Corvane Tessel": "0.3.4"})");
    testsupport::setEnvironmentVariable ("TAMSEL_UPDATE_URL", server.getUrl());
    testsupport::bypassProxiesForLoopback();

    directhost::Module module;
    const auto path = juce::File (CORVANE_VST3_MODULE).getFullPathName();

    if (auto* handle = ::dlopen (path.toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD))
    {
        ::dlclose (handle);
        GTEST_SKIP() << "module references are not refused here (run with RefuseModuleReference preloaded)";
    }

    {
        directhost::Plugin plugin (module);
        auto* view = plugin.createView();
        ASSERT_NE (view, nullptr);

        // The thread started all the same, and fetched.
        EXPECT_FALSE (server.waitForRequest (1000));
        view->release();
    }

    testsupport::unsetEnvironmentVariable ("TAMSEL_UPDATE_URL");
    EXPECT_EQ (server.getRequestCount(), 0);
}
