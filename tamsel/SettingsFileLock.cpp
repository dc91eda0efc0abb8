#include "tamsel/SettingsFileLock.h"
#include "tamsel/WindowsHeaders.h"

#include <mutex>

#if ! JUCE_WINDOWS
 #include <cerrno>

 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace tamsel
{

namespace
{
    constexpr int retryIntervalMs = 5;

    /** Excludes the holders of this process from each other, whatever the
        system's file locks do between descriptors of one process. Never
        destroyed: a fetch that outlives the module's statics at the exit
        may still let go of it. */
    std::timed_mutex& getProcessLock()
    {
        static auto* lock = new std::timed_mutex();
        return *lock;
    }
} // namespace

#if JUCE_WINDOWS
struct SettingsFileLock::FileHandle
{
    explicit FileHandle (const juce::File& file)
        : handle (::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }

    ~FileHandle()
    {
        if (locked)
        {
            OVERLAPPED range {};
            ::UnlockFileEx (handle, 0, 1, 0, &range);
        }

        if (isOpen())
            ::CloseHandle (handle);
    }

    bool isOpen() const noexcept { return handle != INVALID_HANDLE_VALUE; }

    bool tryLock()
    {
        OVERLAPPED range {};
        locked = ::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
        return locked;
    }

    HANDLE handle;
    bool locked = false;
};
#else
struct SettingsFileLock::FileHandle
{
    explicit FileHandle (const juce::File& file)
        : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
    }

    // Closing the descriptor drops the lock.
    ~FileHandle()
    {
        if (isOpen())
            ::close (descriptor);
    }

    bool isOpen() const noexcept { return descriptor >= 0; }

    // A lock of the open file description, not of the process: closing some
    // other descriptor of the file in this process leaves it in place.
    bool tryLock()
    {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        return ::fcntl (descriptor, F_OFD_SETLK, &range) == 0;
    }

    int descriptor;
};
#endif

SettingsFileLock::SettingsFileLock (const juce::File& lockFile, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto remainingMs = [deadline] { return (int) juce::jmax ((juce::int64) 0, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter()); };

    if (! lockFile.getParentDirectory().createDirectory())
    {
        unwritable = true;
        return;
    }

    handle = std::make_unique<FileHandle> (lockFile);

    if (! handle->isOpen())
    {
        handle.reset();
        unwritable = true;
        return;
    }

    holdsProcessLock = getProcessLock().try_lock_for (std::chrono::milliseconds (remainingMs()));

    if (! holdsProcessLock)
        return;

    for (;;)
    {
        if (handle->tryLock())
        {
            held = true;
            return;
        }

        if (remainingMs() <= 0)
            return;

        juce::Thread::sleep (juce::jmin (retryIntervalMs, remainingMs()));
    }
}

SettingsFileLock::~SettingsFileLock()
{
    handle.reset();

    if (holdsProcessLock)
        getProcessLock().unlock();
}

} // namespace tamsel
