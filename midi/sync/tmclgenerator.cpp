/*
 * Sends MIDI clock, start, continue, stop and song position messages through one output port,
 * stamped in host time. Locating sets where the next window begins, starting sends the opening
 * message and fills the first window, and each wake of the running task fills the window after it.
 * A second task supplies clocks while the transport stands still. Opening, closing and resetting
 * change these tasks under the transport's task lock. Clocks carry the generator as their source,
 * so a start, stop or reset can purge those sent ahead.
 */
#include "midi/sync/tmclgenerator.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttime.h"
#include "transport/tgtransport.h"
#include "transport/tprojecttime.h"

#include <cmath>

DEFINE_MIDI_CLASS (PMidiTimingCorrectionOutput, &PMidiOutput::metaClass);
DEFINE_MIDI_CLASS (TMCLGenerator, &PMidiDevice::metaClass);

std::atomic<int32> TMCLGenerator::startAlways {0};
std::atomic<int32> TMCLGenerator::followsSong {0};
std::atomic<int32> TMCLGenerator::clockInStop {0};

namespace {

constexpr const char8* kSettingsGroup = "Transport";
constexpr const char8* kSendPortsKey = "MCLSendPorts";

// The generator inherits several interfaces, so the cast takes one fixed path. Sending and purging
// must use the same pointer for the source to match.
FUnknown* ownerOf (TMCLGenerator* generator)
{
	return static_cast<FObject*> (static_cast<CmObject*> (generator));
}

} // namespace

ONE_TIME_STARTUP (createMclGeneratorHook, "TMCLGenerator", 50)
{
	if (PStudio* studio = PStudio::current ())
	{
		auto* generator = new TMCLGenerator;
		if (!studio->addDevice (generator, PStudio::kFixed | PStudio::kHiddenDevice))
			generator->release ();
	}
	return true;
}

// ---- PMidiTimingCorrectionOutput ----

void PMidiTimingCorrectionOutput::sendEvent (FUnknown* unknown)
{
	PMidiEvent* event = PMidiEvent::fromUnknown (unknown);
	MidiRouting::Read guard;
	// Counts input peers only, so corrections are looked up by input number: with an input,
	// another kind of port and an input connected, the inputs use entries 0 and 1.
	int32 inputs = 0;
	const int32 n = countConnections ();
	for (int32 i = 0; i < n; i++)
	{
		PPort* peer = getConnection (i);
		if (!peer)
			continue;
		double correction = 0;
		if (peer->isInput ())
		{
			correction = inputs < (int32)corrections.size () ? corrections[(size_t)inputs] : 0;
			inputs++;
		}
		if (event && correction != 0 && event->getStart () > -1.)
		{
			// The other peers share the original event, so the shift goes into a copy: start 2.0
			// with correction 0.005 becomes 1.995. A start of -1 is left as it is.
			auto copy = IPtr<PMidiEvent>::adopt (static_cast<PMidiEvent*> (event->clone ()));
			copy->setStart (event->getStart () - correction);
			peer->receiveEvent (copy->asUnknown ());
		}
		else
			peer->receiveEvent (unknown); // every input gets it: answers do not stop the loop
	}
}

bool PMidiTimingCorrectionOutput::connect (PPort* other)
{
	// The base call has released the routing lock by the time refreshCorrections takes it; one
	// guard around both would lock twice.
	const bool done = PMidiOutput::connect (other);
	refreshCorrections ();
	return done;
}

bool PMidiTimingCorrectionOutput::disconnect (PPort* other)
{
	const bool done = PMidiOutput::disconnect (other);
	refreshCorrections ();
	return done;
}

void PMidiTimingCorrectionOutput::refreshCorrections ()
{
	// No device class of this program offers a timing correction: one 0 per
	// connection keeps the mechanism for those that will.
	std::vector<double> fresh ((size_t)countConnections (), 0.);
	// Declared after the new vector, so the lock is released before the swapped-out storage is
	// freed.
	MidiRouting::Write guard;
	corrections.swap (fresh);
}

// ---- TMCLGenerator ----

TMCLGenerator::TMCLGenerator () : PMidiDevice ("MIDI Clock Generator")
{
	addOutput (new PMidiTimingCorrectionOutput (this, "MIDI Clock Output"), false);
}

// The copy takes over the clock position but neither the tasks nor the active flag, so it starts
// closed.
TMCLGenerator::TMCLGenerator (const TMCLGenerator& other)
    : PMidiDevice (other), ITransport (other), IWakeup (), nextWindowStart (other.nextWindowStart),
      nextStopClock (other.nextStopClock), stopTempo (other.stopTempo), needLead (other.needLead),
      tickCarry (other.tickCarry), lastProjectEnd (other.lastProjectEnd), lastClockTime (other.lastClockTime)
{
}

TMCLGenerator::~TMCLGenerator ()
{
	// Must come first: closing calls stop, which would otherwise start the stopped clock again.
	// The switch is static, so this turns it off for every generator.
	setClockInStop (false);
	closePorts ();
	disconnectAllPorts ();
}

bool TMCLGenerator::loadSendPorts (std::vector<PPort*>& ports)
{
	return PPortRegistry::instance ()->loadPortList (ports, kSettingsGroup, kSendPortsKey);
}

void TMCLGenerator::purgeOwnEvents ()
{
	if (PPort* output = getClockOutput ())
		output->purgeSource (ownerOf (this));
}

// Owned events can be withdrawn by purgeOwnEvents. Start, continue, song position and the stop
// sent by stop() are not owned, so a purge by source does not match them.
void TMCLGenerator::send (uint8 status, uint8 data1, uint8 data2, double stamp, bool owned, uint16 flags)
{
	PPort* output = getClockOutput ();
	if (!output)
		return;
	auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (status, data1, data2));
	event->setStart (stamp);
	event->flags |= flags;
	if (owned)
		event->source = ownerOf (this);
	output->sendEvent (event->asUnknown ());
}

// Sends the number of sixteenths as 14 bits, low seven first: 24000 ticks are 200 sixteenths, sent
// as 72 and 1.
void TMCLGenerator::sendSongPosition (double ticks, double stamp)
{
	const auto v = (int32)(ticks / kSixteenthTicks);
	send (0xF2, (uint8)(v & 0x7F), (uint8)((v >> 7) & 0x7F), stamp, false);
}

bool TMCLGenerator::openPorts ()
{
	std::vector<PPort*> ports;
	// No send port is not a failure: the generator stays inactive, without a task, and reports
	// success.
	if (!loadSendPorts (ports))
	{
		active = false;
		return true;
	}
	PDevice::openPorts ();
	if (PPort* output = getClockOutput ())
		for (PPort* port : ports)
			output->connectBoth (port);
	TGTransport* transport = TGTransport::current ();
	if (transport)
		transport->addListener (this);
	// Held to the end of the method, since the timer thread could otherwise wake the new task
	// before the flag and the task pointer are set.
	TTransportTaskScope guard;
	active = true;
	if (transport && !runTask)
		runTask = transport->addTask (this, 1, false, false, kSixteenthTicks);
	startStopClock ();
	return true;
}

bool TMCLGenerator::closePorts ()
{
	if (!active)
		return true;
	TGTransport* transport = TGTransport::current ();
	{
		// The stop message goes out while the ports are still connected. Stopping may start the
		// stopped clock, so its task is removed afterwards.
		TTransportTaskScope guard;
		stop ();
		if (transport && runTask)
			transport->removeTask (runTask);
		runTask = nullptr;
		removeStopClock ();
		active = false;
	}
	if (transport)
		transport->removeListener (this);
	PMidiDevice::closePorts ();
	purgeOwnEvents ();
	return true;
}

// While active, the listener and the running task stay in place; the connections and the stopped
// clock are renewed. If no port can be loaded any more, the device closes.
bool TMCLGenerator::resetDevice ()
{
	if (!active)
		return openPorts ();
	{
		TTransportTaskScope guard;
		removeStopClock ();
	}
	purgeOwnEvents ();
	disconnectAllPorts ();
	std::vector<PPort*> ports;
	if (!loadSendPorts (ports))
		return closePorts ();
	if (PPort* output = getClockOutput ())
		for (PPort* port : ports)
			output->connectBoth (port);
	TTransportTaskScope guard;
	startStopClock ();
	return true;
}

void TMCLGenerator::saveSettings ()
{
	// An inactive generator has no connections of its own to store, and writing an empty list
	// would wipe the saved ports.
	if (!active)
		return;
	std::vector<PPort*> ports;
	if (PPort* output = getClockOutput ())
		for (int32 i = 0; i < output->countConnections (); i++)
			ports.push_back (output->getConnection (i));
	PPortRegistry::instance ()->storePortList (ports, kSettingsGroup, kSendPortsKey);
}

void TMCLGenerator::removeStopClock ()
{
	if (!stopTask)
		return;
	if (TGTransport* transport = TGTransport::current ())
		transport->removeTask (stopTask);
	stopTask = nullptr;
}

void TMCLGenerator::startStopClock ()
{
	TGTransport* transport = TGTransport::current ();
	if (!transport || !getClockOutput () || stopTask || !isClockInStop () ||
	    transport->getRequestedState () == TGTransport::kRunning)
		return;
	stopTask = transport->addTask (this, 2, true, true, 0.2);
	// Zero marks a clock that has not begun; the first wake replaces it with the current clock
	// time.
	nextStopClock = 0;
	stopTempo = transport->getTempoAt (transport->getMusicalPosition ());
}

bool TMCLGenerator::start ()
{
	if (getTransportMode () == kExternal)
		return true;
	// The stopped clock may have sent clocks up to 0.4 s ahead. They are purged before wake sends
	// the opening message, so they do not mix with the new run.
	removeStopClock ();
	purgeOwnEvents ();
	wake (0, 0);
	return true;
}

bool TMCLGenerator::stop ()
{
	TGTransport* transport = TGTransport::current ();
	if (getTransportMode () == kExternal || !getClockOutput () || !transport)
		return true;
	// Purging first withdraws clocks sent ahead for times after the stop.
	purgeOwnEvents ();
	lastClockTime = transport->getClockTime ();
	send (0xFC, 0, 0, lastClockTime, false, PMidiEvent::kFlushNow);
	startStopClock ();
	return true;
}

bool TMCLGenerator::locate (const TTime& position)
{
	if (auto* output = FCast<PMidiTimingCorrectionOutput> (getClockOutput ()))
		output->refreshCorrections ();
	TGTransport* transport = TGTransport::current ();
	if (getTransportMode () == kExternal || !transport)
		return true;
	const double ticks = position.valueIn (transport->getMusicalDomain ());
	double windowTicks = ticks;
	SignatureBarInfo bar;
	ISignatureTrack* signature = transport->getSignatureTrack ();
	// Start-always mode moves the beginning to a bar line and sends no song position, because wake
	// then opens with 0xFA. A 4/4 bar starting at 1920 and entered midway gives 3840; a 3/4 bar
	// adds 1440 instead of 1920.
	if (isStartAlways ())
	{
		if (signature && signature->ticksToBar (bar, ticks))
		{
			windowTicks = (double)bar.barStart;
			if (bar.tick != 0)
				windowTicks += bar.denominator ? (double)(1920 / bar.denominator * bar.numerator) : 1920.;
		}
	}
	else
	{
		// A song position counts whole sixteenths, so the beginning moves up to the next one: 130
		// ticks give 240, sent as position 2.
		const double r = std::fmod (ticks, kSixteenthTicks);
		if (r != 0)
			windowTicks = ticks + kSixteenthTicks - r;
		sendSongPosition (windowTicks, lastClockTime);
	}
	nextWindowStart = transport->ticksToSeconds (windowTicks);
	// A first slice that starts exactly here is thus not taken for a jump.
	lastProjectEnd = nextWindowStart;
	lastClockTime = transport->getClockTime ();
	tickCarry = 0;
	return true;
}

void TMCLGenerator::wake (int32 id, double time)
{
	TGTransport* transport = TGTransport::current ();
	if (getTransportMode () == kExternal || !transport)
		return;
	const bool started = transport->getRequestedState () == TGTransport::kRunning;
	if (stopTask && !started && isClockInStop ())
	{
		const float tempo = transport->getTempoAt (transport->getMusicalPosition ());
		// The first wake and a tempo change restart the clock from now; otherwise it carries on
		// from the last stamp.
		if (nextStopClock == 0 || stopTempo != tempo)
		{
			nextStopClock = transport->getClockTime ();
			stopTempo = tempo;
		}
		// At tempo 120 this is about 0.0208 s. The task comes every 0.2 s and fills 0.4 s ahead,
		// so a late wake leaves no gap at once. The tempo test in the loop matters because a
		// negative interval would never reach the limit.
		const double interval = 60. / tempo / 24.;
		const double limit = time + 0.4;
		while (limit > nextStopClock && tempo > 0)
		{
			send (0xF8, 0, 0, nextStopClock, true);
			nextStopClock += interval;
		}
		return;
	}
	// A wake of the stopped clock that finds the transport running must not use up a window of the
	// running clock.
	if (id == 2)
		return;
	if (transport->getEternalTime () > nextWindowStart)
		needLead = true;
	if (!getClockOutput ())
		return;
	double lastStamp = 0;
	if (id == 0)
	{
		lastStamp = transport->hostTimeOf (nextWindowStart);
		needLead = true;
		send (nextWindowStart == 0 || isStartAlways () ? 0xFA : 0xFB, 0, 0, lastStamp, false);
	}
	// The long window holds 30 clocks, the normal one 6. The task returns every 120 ticks, so one
	// long window builds a reserve that the normal ones then maintain.
	const double lead = needLead ? 600. : kSixteenthTicks;
	needLead = false;
	const double length = transport->ticksToSeconds (lead);

	TProjectSlices slices;
	TEternalToProjectTransformer::instance ().transformRange (secondsDomain, slices, nextWindowStart,
	                                                          nextWindowStart + length);
	for (int32 i = 0; i < slices.count (); i++)
	{
		const TProjectSlice& slice = slices.at (i);
		if (isFollowingSong () && (slice.flags & TProjectSlice::kBeginsAtJumpTarget) &&
		    slice.projectStart != lastProjectEnd)
		{
			// The three messages follow the last clock by 1, 2 and 3 ms, which puts stop, position
			// and continue in that order.
			send (0xFC, 0, 0, lastClockTime + 0.001, true);
			const double s = transport->secondsToTicks (slice.projectStart);
			const double r = std::fmod (s, kSixteenthTicks);
			// Delays the first clock after the jump to a sixteenth: a target at 130 ticks adds
			// 110, giving 240 if nothing was carried over.
			if (r != 0)
				tickCarry += kSixteenthTicks - r;
			sendSongPosition (s, lastClockTime + 0.002);
			send (0xFB, 0, 0, lastClockTime + 0.003, false);
		}
		lastProjectEnd = slice.projectEnd;
		const double startTicks = transport->secondsToTicks (slice.projectStart);
		const double endTicks = transport->secondsToTicks (slice.projectEnd);
		// The carry keeps clocks 20 ticks apart across slices: a slice from 0 to 130 ends with a
		// clock at 120 and carries 10 into the next. A slice shorter than the carry sends none and
		// passes on the rest.
		double t = startTicks + tickCarry;
		// The slice's end is exclusive: a clock exactly there belongs to the
		// next window, so none is sent twice.
		while (t < endTicks)
		{
			// The slice's offset turns project seconds into the unbroken time that hostTimeOf is
			// given for the window start too.
			const double stamp = transport->hostTimeOf (transport->ticksToSeconds (t) + slice.eternalOffset);
			send (0xF8, 0, 0, stamp, true);
			lastClockTime = lastStamp = stamp;
			t += kClockTicks;
		}
		tickCarry = t > endTicks ? t - endTicks : 0;
	}
	nextWindowStart += length;
	// With less than 0.8 s in reserve, or no clock sent at all, the next wake takes the long
	// window.
	if (lastStamp < transport->getClockTime () + 0.8)
		needLead = true;
}
