#pragma once

#include "tamsel/UpdateCheck.h"

#include <memory>

namespace tamsel
{

/** Finds the module's one live update check again. It never owns the check:
    the version tags do, so the check goes when the last editor closes. */
struct SharedUpdateCheckHolder
{
    juce::SpinLock lock;
    std::weak_ptr<UpdateCheck> check;   // guarded by lock
};

/** The module's one holder, made on first use and gone when the module unloads. */
SharedUpdateCheckHolder& getModuleUpdateCheckHolder();

/** The holder's live check, or a new one when none is alive. Message thread. */
std::shared_ptr<UpdateCheck> getSharedUpdateCheck (SharedUpdateCheckHolder& holder);

} // namespace tamsel
