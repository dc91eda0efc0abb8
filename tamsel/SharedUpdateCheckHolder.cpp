#include "tamsel/SharedUpdateCheckHolder.h"

namespace tamsel
{

SharedUpdateCheckHolder& getModuleUpdateCheckHolder()
{
    static SharedUpdateCheckHolder holder;
    return holder;
}

std::shared_ptr<UpdateCheck> getSharedUpdateCheck (SharedUpdateCheckHolder& holder)
{
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.check.lock())
        return live;

    // Made under the lock, so two editors opening at once still share one check.
    auto created = std::make_shared<UpdateCheck>();
    holder.check = created;
    return created;
}

} // namespace tamsel
