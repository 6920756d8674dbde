#include "core/updatehandler.h"

#include <atomic>

namespace
{

// Read by every FObject notification on any thread, so atomic.
std::atomic<IUpdateHandler*> sharedHandler{nullptr};

} // namespace

IUpdateHandler* UpdateHandler::current ()
{
	return sharedHandler.load (std::memory_order_acquire);
}

bool UpdateHandler::install (IUpdateHandler* handler)
{
	IUpdateHandler* expected = nullptr;
	return sharedHandler.compare_exchange_strong (expected, handler, std::memory_order_acq_rel);
}

void UpdateHandler::uninstall (IUpdateHandler* handler)
{
	IUpdateHandler* expected = handler;
	sharedHandler.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
}
