#include "host/DirectHost.h"
#include "host/HostedPlugin.h"
#include "host/WindowTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>

#include <cstdlib>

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

//==============================================================================
namespace
{
    /** The plug-in's window opened through the direct host, as a host that
        loads and unloads modules itself does: the view attached to a window
        of this process. Closing does it all in reverse, down to unloading. */
    class ModuleWindow
    {
    public:
        ModuleWindow()
        {
            parent.setSize (820, 510);
            parent.addToDesktop (0);
            parent.setVisible (true);

            view = plugin->createView();
            attached = view != nullptr
                    && view->attached (parent.getWindowHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultOk;
        }

        ~ModuleWindow()
        {
            if (view != nullptr)
            {
                if (attached)
                    view->removed();

                view->release();
            }

            plugin.reset();
            module.reset();
        }

        bool isOpen() const noexcept { return attached; }

    private:
        juce::Component parent;
        std::unique_ptr<directhost::Module> module = std::make_unique<directhost::Module>();
        std::unique_ptr<directhost::Plugin> plugin = std::make_unique<directhost::Plugin> (*module);
        Steinberg::IPlugView* view = nullptr;
        bool attached = false;
    };
}

TEST (ModuleLifetime, AFetchLeftRunningKeepsTheModuleUntilItEndsAndThenItGoes)
{
    if (moduleIsLoaded())
        GTEST_SKIP() << "an earlier test of this process holds the module; run this test on its own";

    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";

    // Its window shares the display with the window tests' grabs.
    const windowtest::DisplayLock displayLock;
    ASSERT_TRUE (displayLock.isHeld()) << displayLock.describeFailure();

    // A server that sends the headers and then nothing, until it goes.
    auto server = std::make_unique<testsupport::LocalHttpServer>();
    server->stall();
    testsupport::setEnvironmentVariable ("TAMSEL_UPDATE_URL", server->getUrl());
    testsupport::bypassProxiesForLoopback();

    auto window = std::make_unique<ModuleWindow>();
    ASSERT_TRUE (window->isOpen());
    ASSERT_TRUE (server->waitForRequest (10000));
    juce::Thread::sleep (300);

    // Closed and unloaded by the host while the fetch waits for its body.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    const auto closingMs = juce::Time::getMillisecondCounterHiRes() - started;
    testsupport::unsetEnvironmentVariable ("TAMSEL_UPDATE_URL");

    std::cout << "[ closing and unloading during a stalled fetch ] " << closingMs << " ms" << std::endl;
    EXPECT_LT (closingMs, 1000.0);

    // The fetch's thread holds the module: its code stays mapped while it runs.
    EXPECT_TRUE (moduleIsLoaded());

    // Once the fetch ends, its thread lets the module go, and nothing of it runs on.
    server.reset();
    bool unloaded = false;

    for (int waited = 0; waited < 15000 && ! unloaded; waited += 50)
    {
        juce::Thread::sleep (50);
        unloaded = ! moduleIsLoaded();
    }

    EXPECT_TRUE (unloaded);
}
