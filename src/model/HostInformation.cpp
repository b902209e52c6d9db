/*
 * Holds the process's single host information, made by the first shared() and replaced by
 * setShared().
 */
#include "model/HostInformation.h"

#include "model/SystemHostInformation.h"

namespace {
std::unique_ptr<HostInformation> &instance()
{
    static std::unique_ptr<HostInformation> information;
    return information;
}
} // namespace

HostInformation *HostInformation::shared()
{
    if (!instance())
        instance() = std::make_unique<SystemHostInformation>();
    return instance().get();
}

void HostInformation::setShared(std::unique_ptr<HostInformation> information)
{
    // This destroys the former instance, so pointers from shared() must not outlive it.
    instance() = std::move(information);
}
