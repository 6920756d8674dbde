/*
 * Holds the process-wide transport in one atomic pointer, claimed and released by
 * compare-and-exchange.
 */
#include "timing/iglobaltransport.h"

#include <atomic>

namespace
{

std::atomic<IGlobalTransport*> currentGlobalTransport {nullptr};

} // namespace

IGlobalTransport* IGlobalTransport::current ()
{
	return currentGlobalTransport.load (std::memory_order_acquire);
}

bool IGlobalTransport::becomeCurrent (IGlobalTransport* transport)
{
	IGlobalTransport* none = nullptr;
	// A failed exchange loads the holder into none, so a repeated claim by the holder still
	// answers true.
	return currentGlobalTransport.compare_exchange_strong (none, transport) || none == transport;
}

void IGlobalTransport::leaveCurrent (IGlobalTransport* transport)
{
	currentGlobalTransport.compare_exchange_strong (transport, nullptr);
}
