/*
 * Passes each transport call on to the registered listeners through the list's forEach. What the
 * listeners answer is dropped, so a listener can't stop a broadcast or make it fail. Only the mode
 * is stored here, in the ITransport base; position and running state are not kept.
 */
#include "transport/ttransport.h"

#include "timing/time/ttime.h"

DEFINE_FCLASS (TTransport, &CmObject::metaClass, 0);

// The copy points to the same listener objects, so a listener registered once now hears both
// transports and has to be removed from both.
TTransport::TTransport (const TTransport& other) : CmObject (other), ITransport (other)
{
	listeners.addAll (const_cast<TTransport&> (other).listeners);
}

bool TTransport::start ()
{
	listeners.forEach ([] (ITransport* listener) { listener->start (); });
	return true;
}

bool TTransport::stop ()
{
	listeners.forEach ([] (ITransport* listener) { listener->stop (); });
	return true;
}

bool TTransport::locate (const TTime& position)
{
	listeners.forEach ([&] (ITransport* listener) { listener->locate (position); });
	return true;
}

bool TTransport::prepareLocate (const TTime& position)
{
	listeners.forEach ([&] (ITransport* listener) { listener->prepareLocate (position); });
	return true;
}

bool TTransport::locateDone ()
{
	listeners.forEach ([] (ITransport* listener) { listener->locateDone (); });
	return true;
}

bool TTransport::setCycle (const TTime& left, const TTime& right)
{
	listeners.forEach ([&] (ITransport* listener) { listener->setCycle (left, right); });
	return true;
}

bool TTransport::positionChanged ()
{
	listeners.forEach ([] (ITransport* listener) { listener->positionChanged (); });
	return true;
}

bool TTransport::setTransportMode (int32 mode)
{
	// Held over both steps, so two threads setting modes can't mix one's store with the other's
	// broadcast. forEach takes the same lock again, which needs it to be recursive.
	FGuard hold (listeners.getLock ());
	ITransport::setTransportMode (mode);
	listeners.forEach ([mode] (ITransport* listener) { listener->setTransportMode (mode); });
	return true;
}

TTime TTransport::getPosition () const
{
	return TTime ();
}

double TTransport::getLatency ()
{
	// Starting at 0 drops negative answers: 0.05, 0.3 and -1 give 0.3, and -1 alone gives 0.
	double latency = 0.;
	listeners.forEach (
	    [&] (ITransport* listener)
	    {
		    double own = listener->getLatency ();
		    if (own > latency)
			    latency = own;
	    });
	return latency;
}

bool TTransport::addListener (ITransport* listener)
{
	listeners.add (listener);
	return true;
}

bool TTransport::removeListener (ITransport* listener)
{
	listeners.remove (listener);
	return true;
}
