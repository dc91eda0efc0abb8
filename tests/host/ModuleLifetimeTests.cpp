#include "host/HostedPlugin.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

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
    template <typename Interface>
    Interface* queryFrom (Steinberg::FUnknown* object)
    {
        Interface* found = nullptr;

        if (object != nullptr)
            object->queryInterface (Interface::iid, reinterpret_cast<void**> (&found));

        return found;
    }

    /** The plug-in's window opened straight through the module's entry
        points, as a host that loads and unloads modules itself does: the
        module is opened, its component and controller made and connected,
        and its view attached to a window of this process. Closing does all
        of it in reverse, down to unloading the module. */
    class ModuleWindow
    {
    public:
        ModuleWindow()
        {
            parent.setSize (820, 510);
            parent.addToDesktop (0);
            parent.setVisible (true);

            handle = ::dlopen (juce::File (CORVANE_VST3_MODULE).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            using ModuleEntry = bool (PLUGIN_API*) (void*);
            using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();
            auto* entry = reinterpret_cast<ModuleEntry> (::dlsym (handle, "ModuleEntry"));
            auto* getFactory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"));

            if (entry == nullptr || getFactory == nullptr || ! entry (handle) || (factory = getFactory()) == nullptr)
                return;

            for (Steinberg::int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
            {
                Steinberg::PClassInfo info;

                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && juce::String (info.category) == kVstAudioEffectClass)
                    factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&component));
            }

            Steinberg::TUID controllerId {};

            if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk
                || component->getControllerClassId (controllerId) != Steinberg::kResultOk
                || factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != Steinberg::kResultOk
                || controller->initialize (nullptr) != Steinberg::kResultOk)
                return;

            componentPoint = queryFrom<Steinberg::Vst::IConnectionPoint> (component);
            controllerPoint = queryFrom<Steinberg::Vst::IConnectionPoint> (controller);

            if (componentPoint == nullptr || controllerPoint == nullptr)
                return;

            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            view = controller->createView (Steinberg::Vst::ViewType::kEditor);

            if (view != nullptr && view->attached (parent.getWindowHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultOk)
                attached = true;
        }

        ~ModuleWindow() { close(); }

        bool isOpen() const { return attached; }

        void close()
        {
            if (view != nullptr)
            {
                if (std::exchange (attached, false))
                    view->removed();

                view->release();
                view = nullptr;
            }

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (auto** point : { &componentPoint, &controllerPoint })
                if (*point != nullptr)
                    std::exchange (*point, nullptr)->release();

            if (controller != nullptr)
            {
                controller->terminate();
                std::exchange (controller, nullptr)->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                std::exchange (component, nullptr)->release();
            }

            if (factory != nullptr)
                std::exchange (factory, nullptr)->release();

            if (handle != nullptr)
            {
                using ModuleExit = bool (PLUGIN_API*)();

                if (auto* exit = reinterpret_cast<ModuleExit> (::dlsym (handle, "ModuleExit")))
                    exit();

                ::dlclose (std::exchange (handle, nullptr));
            }
        }

    private:
        juce::Component parent;
        void* handle = nullptr;
        Steinberg::IPluginFactory* factory = nullptr;
        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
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
