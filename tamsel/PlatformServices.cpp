#include "tamsel/PlatformServices.h"
#include "tamsel/WindowsHeaders.h"

#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <link.h>
 #include <pthread.h>
 #include <time.h>
#endif

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <chrono>
 #include <csignal>
 #include <optional>
 #include <string>
 #include <vector>

 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace tamsel
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** setsid forks and exits at once; one that takes longer than this is
        stuck, and the message thread stops waiting for it. */
    constexpr std::chrono::milliseconds handOverTimeout { 2000 };

    /** The program's path in the folders of PATH. Relative folders are
        skipped: they would depend on the host's working folder. */
    std::optional<std::string> findOnPath (const std::string& program)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (! folder.startsWithChar ('/'))
                continue;

            const auto candidate = folder.toStdString() + "/" + program;
            struct stat status {};

            if (::stat (candidate.c_str(), &status) == 0 && S_ISREG (status.st_mode)
                 && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return std::nullopt;
    }

    /** Starts the program with these arguments and no shell, taking nothing
        of the host's process state along: posix_spawn never copies the host's
        page tables or runs its libraries' fork handlers, as a fork of a DAW
        would; stdin, stdout and stderr are /dev/null, so the browser's chatter
        stays out of the host's output; every other descriptor is closed, since
        hosts and the framework open files without close-on-exec; no signal is
        blocked, and every signal has its default action. Returns the child's
        id, or -1. */
    pid_t spawnClean (const std::string& executable, const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        if (posix_spawn_file_actions_init (&actions) != 0)
            return -1;

        if (posix_spawnattr_init (&attributes) != 0)
        {
            posix_spawn_file_actions_destroy (&actions);
            return -1;
        }

        sigset_t noSignals, allSignals;
        sigemptyset (&noSignals);
        sigfillset (&allSignals);

        const auto prepared = posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
                           && posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                           && posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO) == 0
                           && posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0
                           && posix_spawnattr_setsigmask (&attributes, &noSignals) == 0
                           && posix_spawnattr_setsigdefault (&attributes, &allSignals) == 0
                           && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

        pid_t child = -1;

        if (! prepared || posix_spawn (&child, executable.c_str(), &actions, &attributes, argv.data(), environ) != 0)
            child = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return child;
    }

    /** Waits for a short-lived child, for at most the time-out; one still
        running then is killed. Either way it is reaped, and true is returned
        when it exited with status 0. */
    bool reapWithin (pid_t child, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        for (;;)
        {
            int status = 0;
            const auto result = ::waitpid (child, &status, WNOHANG);

            if (result == child)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;

            // A host that ignores SIGCHLD, or reaps every child itself, has
            // taken the exit status: the child is gone all the same.
            if (result < 0 && errno != EINTR)
                return errno == ECHILD;

            if (std::chrono::steady_clock::now() >= deadline)
                break;

            juce::Thread::sleep (1);
        }

        ::kill (child, SIGKILL);

        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
        {
        }

        return false;
    }
} // namespace
#endif

//==============================================================================
namespace
{
    /** The work of a detached thread and the thread's reference to this module. */
    struct DetachedWork
    {
        std::function<void()> work;
        juce::String name;
        void* module = nullptr;
    };

    void runWork (DetachedWork& job) noexcept
    {
        // Nothing may leave the thread: there is no one to hand it to.
        try
        {
            job.work();
        }
        catch (...)
        {
        }
    }

   #if JUCE_LINUX || JUCE_BSD
    /** Takes a reference of its own to the loaded module this code is in.
        True with a null module where there is nothing to hold: code linked
        into the program itself, which never unloads. False when a loaded
        module could not be held. */
    bool referenceThisModule (void*& module)
    {
        module = nullptr;
        Dl_info info {};
        link_map* object = nullptr;

        if (::dladdr1 (reinterpret_cast<void*> (&referenceThisModule), &info,
                       reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
            return false;

        // The program's own entry in the loader's list has no name.
        if (object->l_name == nullptr || object->l_name[0] == 0)
            return true;

        // NOLOAD: the module that is mapped already, never a second copy of its file.
        module = ::dlopen (object->l_name, RTLD_NOW | RTLD_NOLOAD);
        return module != nullptr;
    }

    /** Drops a detached thread's module reference as the thread's last act.
        The C library calls the destructor of a thread's key values after the
        thread function and every frame of this module have returned, from its
        own code. The destructor is dlclose itself, so when the host unloaded
        the module meanwhile and this is its last reference, the module goes
        there and nothing of it runs afterwards; a destructor of ours would
        have to return into the module it had just unloaded. (dlclose returns
        an int, which the caller of a key destructor ignores; every ABI this
        runs on returns it in a register.) */
    struct ModuleReleaseKey
    {
        ModuleReleaseKey()
        {
            const auto release = reinterpret_cast<void (*) (void*)> (reinterpret_cast<void (*)()> (&::dlclose));
            made = ::pthread_key_create (&key, release) == 0;
        }

        ~ModuleReleaseKey()
        {
            if (made)
                ::pthread_key_delete (key);
        }

        pthread_key_t key {};
        bool made = false;
    };

    ModuleReleaseKey& getModuleReleaseKey()
    {
        static ModuleReleaseKey releaseKey;
        return releaseKey;
    }

    /** How many detached threads run, and the guard they hold around what
        the exit tears down. Plain data with nothing to destroy, so a thread
        that ends after the exit has given up on it still finds both. */
   JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wzero-as-null-pointer-constant")
    struct DetachedThreads
    {
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t ended = PTHREAD_COND_INITIALIZER;
        int running = 0;
        pthread_mutex_t exitGuard = PTHREAD_MUTEX_INITIALIZER;
    };
   JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    DetachedThreads detachedThreads;

    /** The longest the exit waits for detached threads. The HTTP and TLS
        libraries under a fetch tear their state down at exit, so a fetch
        about to end is given a moment to get out of them. */
    constexpr int longestExitWaitMs = 500;

    void detachedThreadStarted()
    {
        ::pthread_mutex_lock (&detachedThreads.mutex);
        ++detachedThreads.running;
        ::pthread_mutex_unlock (&detachedThreads.mutex);
    }

    void detachedThreadFinished()
    {
        ::pthread_mutex_lock (&detachedThreads.mutex);
        --detachedThreads.running;
        ::pthread_cond_broadcast (&detachedThreads.ended);
        ::pthread_mutex_unlock (&detachedThreads.mutex);
    }

    /** A child that fork made has none of the parent's threads: it must not
        wait for them at its exit, nor find their locks held for good. */
    void forgetDetachedThreadsInChild()
    {
        detachedThreads = DetachedThreads {};
    }

    /** Made when the first thread starts, after whatever the work set up
        before it, so that the exit comes here first. It waits a moment for
        running threads, then takes the exit guard and never lets it go.
        Unloading the module never waits here: a thread that runs holds the
        module, so at unload none runs. */
    struct ExitWait
    {
        ExitWait()
        {
            ::pthread_atfork (nullptr, nullptr, &forgetDetachedThreadsInChild);
        }

        ~ExitWait()
        {
            timespec deadline {};
            ::clock_gettime (CLOCK_MONOTONIC, &deadline);
            addMilliseconds (deadline, longestExitWaitMs);

            ::pthread_mutex_lock (&detachedThreads.mutex);

            while (detachedThreads.running > 0)
                if (::pthread_cond_clockwait (&detachedThreads.ended, &detachedThreads.mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT)
                    break;

            const auto abandoned = detachedThreads.running > 0;
            ::pthread_mutex_unlock (&detachedThreads.mutex);

            // A thread holds the guard only for a settings write or a
            // result, each bounded; one stuck beyond that is given up too.
            if (abandoned)
            {
                ::clock_gettime (CLOCK_MONOTONIC, &deadline);
                addMilliseconds (deadline, longestExitWaitMs);
                ::pthread_mutex_clocklock (&detachedThreads.exitGuard, CLOCK_MONOTONIC, &deadline);
            }
        }

        static void addMilliseconds (timespec& time, int ms) noexcept
        {
            time.tv_sec += ms / 1000;
            time.tv_nsec += (long) (ms % 1000) * 1000000L;

            if (time.tv_nsec >= 1000000000L)
            {
                ++time.tv_sec;
                time.tv_nsec -= 1000000000L;
            }
        }
    };

    void* detachedThreadEntry (void* argument)
    {
        std::unique_ptr<DetachedWork> job (static_cast<DetachedWork*> (argument));
        ::pthread_setname_np (::pthread_self(), job->name.substring (0, 15).toRawUTF8());

        auto& releaseKey = getModuleReleaseKey();

        if (job->module != nullptr && releaseKey.made)
            ::pthread_setspecific (releaseKey.key, job->module);

        runWork (*job);

        {
            // The work's last objects go where the exit can still stop them.
            const ScopedExitGuard guard;
            job.reset();
        }

        detachedThreadFinished();
        return nullptr;
    }
   #elif JUCE_WINDOWS
    DWORD WINAPI detachedThreadEntry (LPVOID argument)
    {
        auto* job = static_cast<DetachedWork*> (argument);
        runWork (*job);

        const auto module = static_cast<HMODULE> (job->module);
        delete job;

        // Drops the thread's reference and ends the thread in one call that
        // never returns here: when the host unloaded the module meanwhile, the
        // module goes now, and no code of it is left to run.
        ::FreeLibraryAndExitThread (module, 0);
        return 0;
    }
   #endif
} // namespace

bool startDetachedThread (const char* name, std::function<void()> work)
{
    auto job = std::make_unique<DetachedWork>();
    job->work = std::move (work);
    job->name = name;

   #if JUCE_LINUX || JUCE_BSD
    // A thread that cannot hold the module could outlive its code.
    if (! referenceThisModule (job->module))
        return false;

    static ExitWait exitWait;
    pthread_attr_t attributes;

    if (::pthread_attr_init (&attributes) != 0)
    {
        if (job->module != nullptr)
            ::dlclose (job->module);

        return false;
    }

    detachedThreadStarted();

    pthread_t thread {};
    const auto started = ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED) == 0
                      && ::pthread_create (&thread, &attributes, detachedThreadEntry, job.get()) == 0;
    ::pthread_attr_destroy (&attributes);

    if (! started)
    {
        detachedThreadFinished();

        if (job->module != nullptr)
            ::dlclose (job->module);

        return false;
    }

    job.release();
    return true;
   #elif JUCE_WINDOWS
    HMODULE module = nullptr;

    // A thread that cannot hold the module could outlive its code.
    if (! ::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCWSTR> (&detachedThreadEntry), &module))
        return false;

    job->module = module;

    const auto thread = ::CreateThread (nullptr, 0, detachedThreadEntry, job.get(), 0, nullptr);

    if (thread == nullptr)
    {
        ::FreeLibrary (module);
        return false;
    }

    job.release();
    ::SetThreadPriority (thread, THREAD_PRIORITY_BELOW_NORMAL);
    ::CloseHandle (thread);
    return true;
   #else
    return juce::Thread::launch (juce::Thread::Priority::low, [job = std::shared_ptr<DetachedWork> (std::move (job))] { runWork (*job); });
   #endif
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
ScopedExitGuard::ScopedExitGuard()    { ::pthread_mutex_lock (&detachedThreads.exitGuard); }
ScopedExitGuard::~ScopedExitGuard()   { ::pthread_mutex_unlock (&detachedThreads.exitGuard); }

void keepHttpLibraryLoaded()
{
    static const bool kept = []
    {
        // The library as this module links it, whatever its flavour (OpenSSL
        // or GnuTLS): the one that defines curl_multi_init for our code.
        void* self = nullptr;

        if (! referenceThisModule (self))
            return false;

        auto* scope = self != nullptr ? self : ::dlopen (nullptr, RTLD_NOW);
        auto* symbol = scope != nullptr ? ::dlsym (scope, "curl_multi_init") : nullptr;
        Dl_info library {};
        void* pinned = nullptr;

        // NODELETE keeps it mapped when the module and this handle let go.
        if (symbol != nullptr && ::dladdr (symbol, &library) != 0 && library.dli_fname != nullptr)
            pinned = ::dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        if (pinned != nullptr)
            ::dlclose (pinned);

        if (scope != nullptr && scope != self)
            ::dlclose (scope);

        if (self != nullptr)
            ::dlclose (self);

        return pinned != nullptr;
    }();

    juce::ignoreUnused (kept);
}
#else
ScopedExitGuard::ScopedExitGuard() = default;
ScopedExitGuard::~ScopedExitGuard() = default;

// The system's own HTTP client is part of the system and stays loaded.
void keepHttpLibraryLoaded() {}
#endif

//==============================================================================
juce::File getUserApplicationDataFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_MAC
    return folder.getChildFile ("Application Support");
   #else
    return folder;
   #endif
}

bool isSafeBrowserAddress (const juce::String& address)
{
    if (address.isEmpty())
        return false;

    // Byte by byte: every byte of a character beyond ASCII is refused anyway.
    for (auto* p = address.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (c <= ' ' || c >= 0x7f)
            return false;

        if (c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\')
            return false;
    }

    return true;
}

bool openInDefaultBrowser (const juce::String& address)
{
    if (! isSafeBrowserAddress (address))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // The framework's own launcher goes through /bin/sh and forks the host.
    // The address came from the network, so it goes to xdg-open as one
    // argument. xdg-open may run as long as the browser it starts, so it is
    // not our child: setsid forks it into a session of its own and exits at
    // once, and init adopts and reaps it. The host waits only for setsid.
    // setsid gets xdg-open's full path, so its own PATH search, which would
    // also try relative folders, never runs.
    const auto setsid = findOnPath ("setsid");
    const auto launcher = findOnPath ("xdg-open");

    if (! setsid.has_value() || ! launcher.has_value())
        return false;

    const auto handOver = spawnClean (*setsid, { "setsid", "--fork", "--", *launcher, address.toStdString() });
    return handOver > 0 && reapWithin (handOver, handOverTimeout);
   #else
    // The address as written: the framework's URL would decode its query and
    // fragment and encode them again, so "?sig=ab+c" would open as "ab%20c".
    return juce::Process::openDocument (address, {});
   #endif
}

} // namespace tamsel
