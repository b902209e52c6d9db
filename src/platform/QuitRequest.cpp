/*
 * Keeps the request in one lock-free atomic flag. Relaxed order is enough because the flag
 * announces no other data that readers would need.
 */
#include "platform/QuitRequest.h"

#include <atomic>

namespace {
std::atomic<bool> s_requested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "set() must be safe in a signal handler");
} // namespace

namespace QuitRequest {

void set()
{
    s_requested.store(true, std::memory_order_relaxed);
}

bool isSet()
{
    return s_requested.load(std::memory_order_relaxed);
}

void clear()
{
    s_requested.store(false, std::memory_order_relaxed);
}

} // namespace QuitRequest
