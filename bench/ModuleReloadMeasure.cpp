// Loads and unloads the built module through the direct host, each time
// with an editor whose update check runs a fetch (to a closed port, so it
// fails at once), and prints how much the host's resident memory grew.
// The host links no HTTP library of its own, as a bare host does not: what
// the module leaves behind when it unloads shows here, and a host that
// links one would hide it.
//
//   corvane_module_reload [loads [largest growth in KB]]
// Exits with 1 when the growth exceeds the limit (default: no limit).

#include "host/DirectHost.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
    double residentKilobytes()
    {
        long pages = 0, resident = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / 1024.0;
    }

    bool moduleIsLoaded()
    {
        auto* handle = ::dlopen (juce::File (CORVANE_VST3_MODULE).getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);

        if (handle != nullptr)
            ::dlclose (handle);

        return handle != nullptr;
    }

    /** One load with an editor, and the wait until the module has gone: the
        fetch's thread holds it until the fetch ends. */
    bool loadWithAFetchAndUnload()
    {
        {
            directhost::Module module;
            directhost::Plugin plugin (module);
            auto* view = plugin.createView();

            if (view == nullptr)
                return false;

            view->release();
        }

        for (int waited = 0; waited < 5000; waited += 2)
        {
            if (! moduleIsLoaded())
                return true;

            juce::Thread::sleep (2);
        }

        return false;
    }
}

int main (int argc, char* argv[])
{
    const auto loads = argc > 1 ? std::atoi (argv[1]) : 50;
    const auto limitKb = argc > 2 ? std::atof (argv[2]) : -1.0;

    ::setenv ("TAMSEL_UPDATE_URL", "http://127.0.0.1:9/raw/versions.json", 1);
    ::setenv ("no_proxy", "127.0.0.1", 1);

    // The first loads set up what the host keeps for good.
    for (int load = 0; load < 5; ++load)
        if (! loadWithAFetchAndUnload())
            return 2;

    const auto before = residentKilobytes();

    for (int load = 0; load < loads; ++load)
        if (! loadWithAFetchAndUnload())
            return 2;

    const auto grownKb = residentKilobytes() - before;
    std::cout << loads << " loads with a fetch each: resident memory " << before << " KB -> "
              << before + grownKb << " KB, grew by " << grownKb << " KB" << std::endl;

    return limitKb >= 0.0 && grownKb > limitKb ? 1 : 0;
}
