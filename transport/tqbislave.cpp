/*
 * Forwards transport callbacks to a borrowed client whose pointer doubles as the switch: once
 * detach clears it, every callback does nothing, though the commands still return true.
 */
#include "transport/tqbislave.h"

#include "transport/tgtransport.h"
#include "timing/time/ttime.h"
#include "timing/tprojecttime.h"

DEFINE_FCLASS (TQbiSlave, &CmObject::metaClass, 0);

TQbiSlave::TQbiSlave (ITransportSlaveClient* client) : client (client)
{
	TGTransport* transport = TGTransport::current ();
	if (!client || !transport)
		return;
	if (client->getWakeupPeriod () > 0)
		wakeupTask = transport->addTask (this, 0, true, false, client->getWakeupPeriod ());
	listening = transport->addListener (this);
}

// The copy's task and listening flag keep their defaults, so destroying it leaves the original's
// registrations alone.
TQbiSlave::TQbiSlave (const TQbiSlave& other)
    : CmObject (other), IWakeup (), ITransport (other), reserved (other.reserved), client (other.client)
{
}

TQbiSlave::~TQbiSlave ()
{
	detach ();
}

void TQbiSlave::detach ()
{
	if (TGTransport* transport = TGTransport::current ())
	{
		// The wake-up goes first: nothing wakes a slave that is leaving.
		if (wakeupTask)
			transport->removeTask (wakeupTask);
		if (listening)
			transport->removeListener (this);
	}
	// Cleared even when there is no current transport, so a second detach, such as the
	// destructor's, removes nothing twice.
	wakeupTask = nullptr;
	listening = false;
	client = nullptr;
}

bool TQbiSlave::start ()
{
	if (client)
		client->start ();
	return true;
}

bool TQbiSlave::stop ()
{
	if (client)
		client->stop ();
	return true;
}

bool TQbiSlave::locate (const TTime& position)
{
	if (client)
		client->locate (position.seconds ());
	return true;
}

bool TQbiSlave::positionChanged ()
{
	if (client)
		client->positionChanged ();
	return true;
}

void TQbiSlave::onWakeup (int32 id, double time, double secondTime)
{
	TGTransport* transport = TGTransport::current ();
	if (!client || !transport)
		return;
	// With an active cycle from 4 s to 8 s, eternal 9 s reaches the client as project 5 s.
	const double project = TEternalToProjectTransformer::instance ().transformTime (secondsDomain, time);
	client->wake (project, time, transport->hostTimeOf (time));
}
