// The connection proxy between the two halves of a plug-in: each half is
// connected to a proxy that forwards its messages to the other half. A
// message sent on the main thread is delivered at once; one sent on any
// other thread (the processing half on the audio thread, a worker of the
// plug-in) is posted and delivered on the main thread, its envelope holding
// a reference to the message until then.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "objects/cmobject.h"

#include <atomic>

class KPX3ConnectionProxy : public CmObject, public Kpx::IConnectionPoint
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPX3ConnectionProxy, CmObject)

	/** source: the half whose messages this proxy forwards (borrowed; it
	 * outlives the proxy). forwardQueries: interface queries the proxy does
	 * not answer go to the destination (plug-ins of interface version 3.0). */
	explicit KPX3ConnectionProxy (Kpx::IConnectionPoint* source, bool forwardQueries = false);
	/** Withdraws messages still queued for the proxy. */
	~KPX3ConnectionProxy () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Main thread. 2 for null, 1 when connected; else the source's
	 * connect result (the destination is kept on 0). */
	tresult connect (Kpx::IConnectionPoint* destination) override;
	/** Main thread. 2 unless it is the destination; else disconnects the
	 * source, drops the destination and the queued messages, 0. */
	tresult disconnect (Kpx::IConnectionPoint* destination) override;
	/** Any thread: 1 while idle; on the main thread the destination's
	 * answer; elsewhere the message is posted and 0 answered (not
	 * real-time safe: the envelope is allocated and the messenger's post
	 * lock taken, as a plug-in that sends from its process call expects). */
	tresult notify (Kpx::IMessage* message) override;

	/** The posted "msg" envelopes, on the main thread. */
	int32 handleMessage (FMessage* message) override;

	bool isConnected () const { return destination.load (std::memory_order_acquire) != nullptr; }

private:
	Kpx::IConnectionPoint* source;
	/** Set and cleared on the main thread; read by senders on any thread. */
	std::atomic<Kpx::IConnectionPoint*> destination {nullptr};
	bool forwardQueries;
};
