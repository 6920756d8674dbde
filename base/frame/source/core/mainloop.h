// One pass of the main loop as the foundation sees it: first the posted
// messages, then the deferred change notifications. The messenger and the
// update handler install their deliveries here; the application's main loop
// calls MainLoop::pass once per turn.
#pragma once

class MainLoop
{
public:
	using Delivery = void (*) ();

	/** Installs what delivers the posted messages (null: none); answers the
	 * one it replaces, so a test can put it back. */
	static Delivery setMessageDelivery (Delivery delivery);
	/** Installs what delivers the deferred change notifications (null:
	 * none); answers the one it replaces. */
	static Delivery setDeferredChangeDelivery (Delivery delivery);

	/** Delivers posted messages, then deferred changes. Main thread. */
	static void pass ();
	/** The two deliveries one by one, for a main loop that orders them
	 * itself (the UI controller's idle step). Main thread. */
	static void deliverMessages ();
	static void deliverDeferredChanges ();
};
