// Takes a display lock as a window test does and says whether it got it:
// the next window test, for the tests of the lock itself.
//
// Usage: display_lock_probe LOCK-FILE BOUND-SECONDS
// Exit status 0 when the lock was taken within the bound; 1, with who holds
// it, when not.

#include "host/WindowTestSupport.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: display_lock_probe LOCK-FILE BOUND-SECONDS\n");
        return 2;
    }

    const windowtest::DisplayLock lock (argv[1], std::atoi (argv[2]));

    if (! lock.isHeld())
    {
        std::printf ("%s\n", lock.describeFailure().c_str());
        return 1;
    }

    std::printf ("held\n");
    return 0;
}
