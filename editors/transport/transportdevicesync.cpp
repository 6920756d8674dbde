// The transport device's outside control: synchronisation to a time-code
// source, the machine control and its cycle loop, and the remote clients
// (TQbiSlave). Main thread.
#include "editors/transport/transportdevice.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "devices/studio/pstudio.h"
#include "transport/tqbislave.h"
#include "transport/tscrubclockprovider.h"

#include <cstring>
#include <utility>

namespace {

/** The answer's "SyncNotPossible" stays in the message the device sent. */
int32 sendSyncMessage (PDevice* device, const char8* id, int32* refused = nullptr)
{
	if (!device)
		return 0;
	auto msg = adoptPtr (new FMessage (id));
	const int32 answer = device->handleMessage (msg.get ());
	if (refused)
		*refused = int32 (msg->getInt ("SyncNotPossible"));
	return answer;
}

PDevice* findSyncDevice (FDefaults* group, const char8* key)
{
	PStudio* studio = PStudio::current ();
	const char8* name = group ? group->getString8 (key) : nullptr;
	if (!studio || !name || !*name || std::strcmp (name, "None") == 0)
		return nullptr;
	return studio->findDeviceById (name);
}

} // namespace

bool TransportDevice::setSyncActive (bool on)
{
	TGTransport* t = TGTransport::current ();
	bool outcome = on;
	if (on)
	{
		if (timecodeSource)
		{
			int32 refused = 0;
			sendSyncMessage (timecodeSource, "SyncActivate", &refused);
			if (refused > 0)
				outcome = false;
		}
		if (outcome && machineControl)
			sendSyncMessage (machineControl, "TransportActivate");
	}
	else
	{
		if (playing && t && !((timecodeFlags & kKeepRecordingWithoutSync) && t->isRecording ()))
			stop ();
		if (std::exchange (recordWaitsForSync, false))
		{
			// No code to wait for any more: the armed take is given up.
			record->setValue (0);
			updateButtons ();
		}
		if (timecodeSource)
			sendSyncMessage (timecodeSource, "SyncDeactivate");
		if (machineControl)
			sendSyncMessage (machineControl, "TransportDeactivate");
	}
	syncActive->setValue (outcome ? 1 : 0);
	syncAtomics ();
	return true;
}

void TransportDevice::syncReaction ()
{
	if (commandKeyHeld ())
	{
		syncActive->setValue (syncActive->getValue () ? 0 : 1);
		openSyncDialog ();
		return;
	}
	setSyncActive (syncActive->getValue () != 0);
	if (cycle->getValue ())
		rerouteCycle ();
}

void TransportDevice::rerouteCycle ()
{
	if (!cycle->getValue ())
		return;
	TGTransport* t = TGTransport::current ();
	if (machineClient && (machineFlags & kMachineAllowCycle) && t)
		t->setCycleSwitch (false);
	cycle->setValue (0);
	setCycleOn (true);
}

void TransportDevice::setTimecodeSource (PDevice* device)
{
	if (device == timecodeSource)
		return;
	// As in reloadSyncDevices: with sync off nothing is switched (switching
	// off stops a running transport).
	const bool wasSync = syncActive->getValue () != 0;
	if (wasSync)
		setSyncActive (false);
	timecodeSource = device;
	if (FDefaults* group = settings ())
	{
		String name;
		if (device)
			name = String (device->getName ());
		group->setString8 ("TimecodeSource", device ? device->getName () : "None");
	}
	if (wasSync)
		setSyncActive (true);
}

void TransportDevice::reloadSyncDevices ()
{
	FDefaults* group = settings ();
	PDevice* source = findSyncDevice (group, "TimecodeSource");
	PDevice* control = findSyncDevice (group, "MachineControl");
	// Switching sync off stops a running transport, and a recording's takes
	// end there: done only where sync runs and its devices changed. With
	// sync off (or the same devices) the devices are only taken, so closing
	// the setup dialog during a recording leaves the recording running.
	if (syncActive->getValue () == 0 || (source == timecodeSource && control == machineControl))
	{
		timecodeSource = source;
		machineControl = control;
		return;
	}
	const bool wasPlaying = playing;
	setSyncActive (false);
	timecodeSource = source;
	machineControl = control;
	setSyncActive (true);
	if (wasPlaying)
		press (kStartTag);
}

void TransportDevice::saveMachineControlFlags ()
{
	FDefaults* group = settings ();
	if (!group)
		return;
	group->setInt ("machfollowsmouse", (machineFlags & kMachineFollowsMouse) ? 1 : 0);
	group->setInt ("machfollowsjog", (machineFlags & kMachineFollowsJog) ? 1 : 0);
	group->setInt ("machsendshuttle", (machineFlags & kMachineSendShuttle) ? 1 : 0);
	group->setInt ("machsendstill", (machineFlags & kMachineSendStill) ? 1 : 0);
	group->setInt ("machallowcycle", (machineFlags & kMachineAllowCycle) ? 1 : 0);
}

void TransportDevice::machineCycleStep ()
{
	TGTransport* t = TGTransport::current ();
	if (!t || !commandTarget)
		return;
	const bool running = t->getPlayState () >= TGTransport::kStarted;
	const double end = cycleRight->getSeconds () + (usePostRoll->getValue () ? postRoll->getSeconds () : 0.);
	const double at = position->getSeconds ();
	switch (machineCycleState)
	{
	case 0:
		if (running && at < end)
			machineCycleState = 1;
		break;
	case 1:
		if (!running)
			machineCycleState = 0;
		else if (at >= end)
		{
			commandTarget->stop ();
			machineCycleState = 2;
		}
		break;
	case 2:
	{
		const double from = cycleLeft->getSeconds () - (usePreRoll->getValue () ? preRoll->getSeconds () : 0.);
		commandTarget->locate (TTime (secondsDomain, std::max (0., from)));
		machineCycleState = 3;
		break;
	}
	default:
		commandTarget->start ();
		machineCycleState = 0;
		break;
	}
}

void TransportDevice::addQbiClient (ITransportSlaveClient* client)
{
	if (client)
		slaves.push_back (new TQbiSlave (client));
}

int32 TransportDevice::removeQbiClient (ITransportSlaveClient* client)
{
	for (size_t i = 0; i < slaves.size ();)
	{
		if (slaves[i]->getClient () != client)
		{
			i++;
			continue;
		}
		// The slave's wake-up and listener entry go before the slave does.
		TQbiSlave* slave = slaves[i];
		slaves.erase (slaves.begin () + ptrdiff_t (i));
		slave->detach ();
		slave->release ();
	}
	return int32 (slaves.size ());
}

void TransportDevice::dropSlaves ()
{
	while (!slaves.empty ())
	{
		TQbiSlave* slave = slaves.back ();
		slaves.pop_back ();
		slave->detach ();
		slave->release ();
	}
}
