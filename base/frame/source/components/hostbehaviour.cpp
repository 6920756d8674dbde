#include "components/hostbehaviour.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<IHostBehaviour*> installedHost{nullptr};

/** Held while a text is handed to the host and while the host changes: once
 * setHostBehaviour has answered, no text is on its way into the host that
 * went, so it may be destroyed. Texts come from any thread (a waiter thread
 * learns late that nothing opened), also while the program shuts down.
 * Never destroyed: a waiter thread may still tell after static destruction
 * began, and then finds no host. */
std::mutex& tellLock ()
{
	static std::mutex* lock = new std::mutex;
	return *lock;
}

/** Hands a text to the installed host under the tell lock; nothing without
 * a host (a text that comes after the host went is dropped). */
template <typename Tell>
void tellHost (Tell tell)
{
	std::lock_guard<std::mutex> hold (tellLock ());
	if (IHostBehaviour* host = installedHost.load (std::memory_order_acquire))
		tell (*host);
}

} // namespace

IHostBehaviour* hostBehaviour ()
{
	return installedHost.load (std::memory_order_acquire);
}

IHostBehaviour* setHostBehaviour (IHostBehaviour* host)
{
	std::lock_guard<std::mutex> hold (tellLock ());
	return installedHost.exchange (host, std::memory_order_acq_rel);
}

void tellHostTransient (const char16* text, int32 milliseconds)
{
	tellHost ([&] (IHostBehaviour& host) { host.tellTransient (text, milliseconds); });
}

void tellHostWarning (const char16* text)
{
	tellHost ([&] (IHostBehaviour& host) { host.tellWarning (text); });
}

void tellHostNotice (const char8* key, const char16* text, bool fresh)
{
	tellHost ([&] (IHostBehaviour& host) { host.tellNotice (key, text, fresh); });
}
