/*
 * Holds one atomic function pointer per delivery; a pass loads and calls them in turn, messages
 * first, and skips a null one.
 */
#include "core/mainloop.h"

#include <atomic>

namespace
{

// Installed from static initialisers or start-up hooks, read by the main thread.
std::atomic<MainLoop::Delivery> messageDelivery{nullptr};
std::atomic<MainLoop::Delivery> deferredChangeDelivery{nullptr};

} // namespace

MainLoop::Delivery MainLoop::setMessageDelivery (Delivery delivery)
{
	return messageDelivery.exchange (delivery);
}

MainLoop::Delivery MainLoop::setDeferredChangeDelivery (Delivery delivery)
{
	return deferredChangeDelivery.exchange (delivery);
}

void MainLoop::pass ()
{
	deliverMessages ();
	deliverDeferredChanges ();
}

void MainLoop::deliverMessages ()
{
	// Loaded once into a local, so a replacement made between the test and the call cannot make it
	// null.
	if (Delivery deliver = messageDelivery.load ())
		deliver ();
}

void MainLoop::deliverDeferredChanges ()
{
	if (Delivery deliver = deferredChangeDelivery.load ())
		deliver ();
}
