// TTransport: the transport base that keeps the registered ITransport
// listeners and fans every transport event out to them in registration order.
#pragma once

#include "objects/cmobject.h"
#include "timing/itransport.h"
#include "transport/tlistenerlist.h"

/** Every broadcast holds the listener lock (recursive) and calls the
 * listeners from the first registered to the last; a listener may add or
 * remove listeners during its call (see TListenerList). A TTransport is
 * itself an ITransport, so it can listen to another transport. */
class TTransport : public CmObject, public ITransport
{
public:
	DECLARE_CMCLASS (TTransport, CmObject)

	TTransport () = default;
	/** The same mode and the same listeners. */
	TTransport (const TTransport& other);

	// Broadcasts; each answers true.
	bool start () override;
	bool stop () override;
	bool locate (const TTime& position) override;
	bool prepareLocate (const TTime& position) override;
	bool locateDone () override;
	bool setCycle (const TTime& left, const TTime& right) override;
	bool positionChanged () override;
	/** Stores the mode under the listener lock, then broadcasts it, so a
	 * listener asking for the mode during the call sees the new one. */
	bool setTransportMode (int32 mode) override;

	/** The current position; 0 seconds here. */
	virtual TTime getPosition () const;
	/** The largest latency a listener reports, at least 0. */
	double getLatency () override;
	virtual bool addListener (ITransport* listener);
	virtual bool removeListener (ITransport* listener);

	/** The lock every broadcast holds; the project time transformer takes it
	 * before its own when it replaces its stage. */
	FLock& getListenerLock () { return listeners.getLock (); }
	int32 countListeners () { return listeners.count (); }

protected:
	TListenerList<ITransport> listeners;
};
