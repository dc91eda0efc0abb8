#include "tamsel/PlatformServices.h"

#include <memory>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

#if JUCE_LINUX || JUCE_BSD
 #include <condition_variable>
 #include <mutex>

 #include <dlfcn.h>
 #include <pthread.h>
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
    /** A reference of its own to the loaded module this code is in, or null
        where there is none to take (code linked into the program itself). */
    void* referenceThisModule()
    {
        Dl_info info {};

        if (::dladdr (reinterpret_cast<void*> (&referenceThisModule), &info) == 0 || info.dli_fname == nullptr)
            return nullptr;

        // NOLOAD: the module that is mapped already, never a second copy of its file.
        return ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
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

    /** The detached threads still running. When the process exits, the C
        library runs the exit handlers and the libraries' destructors while
        such a thread may still be inside those libraries (the HTTP, TLS and
        SSH libraries under a fetch tear their state down at exit), so the
        exit waits a moment for them; it never waits longer. This is made
        when the first thread starts, after whatever the work set up before
        it, so that it is torn down first. Unloading the module never waits
        here: a thread that runs holds the module. */
    class RunningThreads
    {
    public:
        ~RunningThreads()
        {
            std::unique_lock<std::mutex> lock (mutex);
            ended.wait_for (lock, longestExitWait, [this] { return running == 0; });
        }

        void started()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++running;
        }

        void finished()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                --running;
            }

            ended.notify_all();
        }

    private:
        static constexpr std::chrono::milliseconds longestExitWait { 2000 };

        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };

    RunningThreads& getRunningThreads()
    {
        static RunningThreads threads;
        return threads;
    }

    void* detachedThreadEntry (void* argument)
    {
        {
            std::unique_ptr<DetachedWork> job (static_cast<DetachedWork*> (argument));
            ::pthread_setname_np (::pthread_self(), job->name.substring (0, 15).toRawUTF8());

            auto& releaseKey = getModuleReleaseKey();

            if (job->module != nullptr && releaseKey.made)
                ::pthread_setspecific (releaseKey.key, job->module);

            runWork (*job);
        }

        getRunningThreads().finished();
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
        if (module != nullptr)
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
    pthread_attr_t attributes;

    if (::pthread_attr_init (&attributes) != 0)
        return false;

    job->module = referenceThisModule();
    auto& runningThreads = getRunningThreads();
    runningThreads.started();

    pthread_t thread {};
    const auto started = ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED) == 0
                      && ::pthread_create (&thread, &attributes, detachedThreadEntry, job.get()) == 0;
    ::pthread_attr_destroy (&attributes);

    if (! started)
    {
        runningThreads.finished();

        if (job->module != nullptr)
            ::dlclose (job->module);

        return false;
    }

    job.release();
    return true;
   #elif JUCE_WINDOWS
    HMODULE module = nullptr;

    if (::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR> (&detachedThreadEntry), &module))
        job->module = module;

    const auto thread = ::CreateThread (nullptr, 0, detachedThreadEntry, job.get(), 0, nullptr);

    if (thread == nullptr)
    {
        if (module != nullptr)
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
