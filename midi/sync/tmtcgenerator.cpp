/*
 * Turns transport positions into MIDI time code. A locate fixes the running time mtcTime, derives
 * the label fields from it and sends a full frame; wake then sends quarter frames until it is 0.3
 * s ahead of the clock. During play the label is not recomputed from the time: advancePiece counts
 * it on while mtcTime grows by a quarter frame, so the two must move together. Only a locate or a
 * followed song jump sets the label anew.
 */
#include "midi/sync/tmtcgenerator.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "transport/clock/thostclock.h"
#include "transport/tprojecttime.h"

#include <cmath>

DEFINE_MIDI_CLASS (TMTCGenerator, &PMidiDevice::metaClass);

// Atomic because the setup may change it while wake reads it on another thread.
std::atomic<int32> TMTCGenerator::followsSong {0};

namespace {

constexpr const char8* kMtcGroup = "Transport";
constexpr const char8* kMtcSendPortsKey = "MTCSendPorts";
// 2000 quarter frames are 500 frames, or 20 s of time code at 25 fps.
constexpr int32 kMostQuartersPerWake = 2000;

// Indices into the label array. Slot 0 holds the days, which no message carries; slot 5 is reused
// as the quarter-frame counter.
enum MtcField
{
	kMtcHours = 1,
	kMtcMinutes = 2,
	kMtcSeconds = 3,
	kMtcFrames = 4,
	kMtcPiece = 5,
};

double mtcDeviceOffset ()
{
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	return link ? link->getTimecodeOffset () : 0.;
}

} // namespace

ONE_TIME_STARTUP (createMtcGeneratorHook, "TMTCGenerator", 50)
{
	if (PStudio* studio = PStudio::current ())
	{
		// If the studio refuses the device, the reference from new is given up here; otherwise it
		// is left with the studio.
		auto* generator = new TMTCGenerator;
		if (!studio->addDevice (generator, PStudio::kFixed | PStudio::kHiddenDevice))
			generator->release ();
	}
	return true;
}

// The two-bit MTC rate is returned shifted left by one, because bit 0 of piece 7 belongs to the
// hours. Types without a case, 24 and 23.976 among them, give 0.
uint8 TMTCGenerator::rateCode (int32 type)
{
	switch (type)
	{
		case TTimeDomain::kFrames25: return 2;
		case TTimeDomain::kFrames2997:
		case TTimeDomain::kFrames30: return 6;
		case TTimeDomain::kFrames2997Drop:
		case TTimeDomain::kFrames30Drop: return 4;
		default: return 0;
	}
}

void TMTCGenerator::buildFullFrame (const int64 f[7], int32 type, uint8 out[10])
{
	out[0] = 0xF0;
	out[1] = 0x7F;
	out[2] = 0x7F;
	out[3] = 0x01;
	out[4] = 0x01;
	// The shift by 4 puts the rate in bits 5 and 6 above five bits of hours: hour 17 at 25 fps
	// gives 0x20 | 0x11 = 0x31. The masks here and below keep each data byte under 0x80, as SysEx
	// requires.
	out[5] = (uint8)((f[kMtcHours] & 0x1F) | (rateCode (type) << 4));
	out[6] = (uint8)(f[kMtcMinutes] & 0x3F);
	out[7] = (uint8)(f[kMtcSeconds] & 0x3F);
	out[8] = (uint8)(f[kMtcFrames] & 0x1F);
	out[9] = 0xF7;
}

// Pieces go in pairs, frames first and hours last; the even piece carries the low nibble and the
// odd one the high. Seconds 30 (0x1E) become 0x2E in piece 2 and 0x31 in piece 3.
uint8 TMTCGenerator::quarterFrameData (const int64 f[7], int32 piece, int32 type)
{
	const int32 index = piece & 7;
	int64 value = 0;
	switch (index / 2)
	{
		case 0: value = f[kMtcFrames]; break;
		case 1: value = f[kMtcSeconds]; break;
		case 2: value = f[kMtcMinutes]; break;
		default: value = f[kMtcHours]; break;
	}
	uint8 nibble = (uint8)((index & 1) ? (value >> 4) & 0x0F : value & 0x0F);
	// Only bit 4 of the hours remains beside the rate: hour 17 in drop-frame gives 1 | 4 = 5, so
	// the byte is 0x75.
	if (index == 7)
		nibble = (uint8)((nibble & 1) | rateCode (type));
	return (uint8)((index << 4) | nibble);
}

TMTCGenerator::TMTCGenerator ()
    : PMidiDevice ("MTC Generator"), mtcTime (TTimeDomain (TTimeDomain::kFrames25, 0.), 0.),
      lastLocate (TTimeDomain (TTimeDomain::kFrames25, 0.), 0.)
{
	addOutput (new PMidiOutput (this, "MIDI Timecode Output", nullptr), false);
	setFields (mtcTime);
}

// Copies the time state only. active, runTask and fullFrameHold keep their defaults, so a copy has
// to be opened itself and shares no task with the original.
TMTCGenerator::TMTCGenerator (const TMTCGenerator& other)
    : PMidiDevice (other), ITransport (other), IWakeup (), ITransportDisplay (), mtcTime (other.mtcTime),
      lastSliceEnd (other.lastSliceEnd), lastLocate (other.lastLocate), lastDisplayTime (other.lastDisplayTime),
      timecodeOffset (other.timecodeOffset), fps (other.fps), frameRateType (other.frameRateType),
      dropFrame (other.dropFrame), nextFullFrameTick (other.nextFullFrameTick), winding (other.winding)
{
	for (int32 i = 0; i < 7; i++)
		fields[i] = other.fields[i];
}

TMTCGenerator::~TMTCGenerator ()
{
	closePorts ();
	disconnectAllPorts ();
}

bool TMTCGenerator::loadSendPorts (std::vector<PPort*>& ports)
{
	return PPortRegistry::instance ()->loadPortList (ports, kMtcGroup, kMtcSendPortsKey);
}

bool TMTCGenerator::openPorts ()
{
	std::vector<PPort*> ports;
	// Without a stored list the device stays inactive, and this still counts as success.
	if (!loadSendPorts (ports))
	{
		active = false;
		return true;
	}
	PDevice::openPorts ();
	if (PPort* output = getTimecodeOutput ())
		for (PPort* port : ports)
			output->connectBoth (port);
	TGTransport* transport = TGTransport::current ();
	if (transport)
		transport->addListener (this);
	{
		// The task may run as soon as it is added, so it and active change together under the task
		// lock. The test of runTask keeps a second open from adding another task.
		TTransportTaskScope guard;
		active = true;
		if (transport && !runTask)
			runTask = transport->addTask (this, 1, true, false, 0.1);
	}
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->addTransportDisplay (this);
	return true;
}

bool TMTCGenerator::closePorts ()
{
	// Makes closing repeatable; the destructor relies on this when the ports were closed before.
	if (!active)
		return true;
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->removeTransportDisplay (this);
	TGTransport* transport = TGTransport::current ();
	{
		TTransportTaskScope guard;
		if (transport && runTask)
			transport->removeTask (runTask);
		// Cleared even when no transport is left, or the next open would believe its task still
		// exists.
		runTask = nullptr;
		active = false;
	}
	if (transport)
		transport->removeListener (this);
	PMidiDevice::closePorts ();
	return true;
}

bool TMTCGenerator::resetDevice ()
{
	if (!active)
		return openPorts ();
	// Old connections go first, so that destinations removed from the list do not keep receiving.
	// Task and listener stay in place unless the list cannot be loaded.
	disconnectAllPorts ();
	std::vector<PPort*> ports;
	if (!loadSendPorts (ports))
		return closePorts ();
	if (PPort* output = getTimecodeOutput ())
		for (PPort* port : ports)
			output->connectBoth (port);
	return true;
}

void TMTCGenerator::saveSettings ()
{
	// An inactive generator must not overwrite the stored list with its lack of connections.
	if (!active)
		return;
	std::vector<PPort*> ports;
	if (PPort* output = getTimecodeOutput ())
		for (int32 i = 0; i < output->countConnections (); i++)
			ports.push_back (output->getConnection (i));
	PPortRegistry::instance ()->storePortList (ports, kMtcGroup, kMtcSendPortsKey);
}

TTimeDomain TMTCGenerator::frameDomain () const
{
	TGTransport* transport = TGTransport::current ();
	return TTimeDomain (transport ? transport->getFrameRateType () : (int32)TTimeDomain::kFrames25, 0.);
}

void TMTCGenerator::refreshRate ()
{
	TGTransport* transport = TGTransport::current ();
	frameRateType = transport ? transport->getFrameRateType () : (int32)TTimeDomain::kFrames25;
	// Labels count whole frames, so 29.97 is rounded up to 30 and 23.976 to 24.
	fps = (int32)std::ceil (TTimeDomain::framesPerSecond (frameRateType));
	dropFrame = TTimeDomain::isDropFrame (frameRateType);
}

void TMTCGenerator::setFields (const TTime& time)
{
	TTime t (time);
	// The setting's offset enters the label only. mtcTime stays without it, so the offset changes
	// what is sent but not when.
	t.add (timecodeOffset);
	t.toFields (fields);
	// A new label has to begin with piece 0, or the receiver would combine nibbles of two labels.
	fields[kMtcPiece] = 0;
}

void TMTCGenerator::loadOffset (const TTimeDomain& domain)
{
	double seconds = 0;
	FDefaultPool::instance ().getFloat (kMtcGroup, "MtcTimecodeOffset", &seconds);
	timecodeOffset = TTime (domain, TTime (secondsDomain, seconds).valueIn (domain));
}

bool TMTCGenerator::start ()
{
	if (getTransportMode () == kExternal)
		return true;
	winding = false;
	// Sends the first quarter frames at once instead of waiting for the next run of the 0.1 s
	// task.
	wake ();
	return true;
}

bool TMTCGenerator::locate (const TTime& position)
{
	if (getTransportMode () == kExternal)
		return true;
	const TTimeDomain domain = frameDomain ();
	// The domains change before the position is assigned, so that it is stored as a frame count of
	// the current rate.
	mtcTime.setDomain (domain);
	lastLocate.setDomain (domain);
	lastSliceEnd.setDomain (domain);
	loadOffset (domain);
	refreshRate ();
	mtcTime.assign (position);
	mtcTime.add (TTime (secondsDomain, mtcDeviceOffset ()));
	// Time code can only name whole frames. The small addend catches conversion errors: 249.99999
	// becomes 250, while 312.5 still becomes 312.
	mtcTime.setValue (std::floor (mtcTime.getValue () + 0.0001));
	lastSliceEnd = mtcTime;
	setFields (mtcTime);
	// The hold is compared by difference: the tick count wraps.
	const uint32 now = THostClock::current ().tickCount ();
	// A repeated position within 2000 ticks sends nothing, though its fields have been reset
	// above. fullFrameHold is false until the first full frame, so a first locate to 0 is not
	// mistaken for a repeat.
	if (lastLocate.isEqual (mtcTime) && fullFrameHold && (int32)(now - nextFullFrameTick) <= 0)
		return true;
	if (!lastLocate.isEqual (mtcTime))
		lastLocate = mtcTime;
	nextFullFrameTick = now + 2000;
	fullFrameHold = true;
	sendFullFrame ();
	return true;
}

void TMTCGenerator::displayTime (double seconds)
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	TTransportTaskScope guard;
	// In normal play wake is already sending the position; a full frame from the display would
	// break into its quarter frames.
	if (transport->getRequestedState () == TGTransport::kRunning && !winding)
		return;
	if (lastDisplayTime.seconds () == seconds && lastDisplayTime.getType () == TTimeDomain::kSeconds)
		return;
	lastDisplayTime = TTime (secondsDomain, seconds);
	// locate takes no lock of its own and relies on the one held here.
	locate (lastDisplayTime);
}

void TMTCGenerator::sendQuarterFrame (double stamp)
{
	PPort* output = getTimecodeOutput ();
	if (!output)
		return;
	auto event = IPtr<PMidiEvent>::adopt (
	    new PMidiEvent (0xF1, quarterFrameData (fields, (int32)fields[kMtcPiece], frameRateType), 0));
	event->setStart (stamp);
	// The stamp is already a host time from hostTimeOf, so it must not be marked as a play time.
	event->flags &= ~PMidiEvent::kPlayTimeStart;
	output->sendEvent (event->asUnknown ());
}

void TMTCGenerator::sendFullFrame ()
{
	PPort* output = getTimecodeOutput ();
	if (!output)
		return;
	uint8 bytes[10]; // one buffer per send: the main and timer threads both send
	buildFullFrame (fields, frameRateType, bytes);
	auto event = IPtr<PSysexEvent>::adopt (new PSysexEvent (bytes, 10));
	output->sendEvent (event->asUnknown ());
}

void TMTCGenerator::advancePiece ()
{
	fields[kMtcPiece] = (fields[kMtcPiece] + 1) % 8;
	if (fields[kMtcPiece] != 0)
		return;
	// Eight pieces take two frames to send, so the label moves on by two.
	fields[kMtcFrames] += 2;
	if (fields[kMtcFrames] >= fps)
	{
		// Subtracting keeps odd labels right: at 25 fps frame 24 is followed by 26 - 25 = 1.
		fields[kMtcFrames] -= fps;
		if (++fields[kMtcSeconds] >= 60)
		{
			fields[kMtcSeconds] = 0;
			++fields[kMtcMinutes];
			// Drop-frame skips labels 0 and 1 at every minute but each tenth.
			if (dropFrame && fields[kMtcMinutes] % 10 != 0)
				fields[kMtcFrames] = 2;
			if (fields[kMtcMinutes] >= 60)
			{
				fields[kMtcMinutes] = 0;
				if (++fields[kMtcHours] >= 24)
					fields[kMtcHours] = 0;
			}
		}
	}
}

void TMTCGenerator::wake ()
{
	TGTransport* transport = TGTransport::current ();
	if (getTransportMode () == kExternal || !transport || !getTimecodeOutput ())
		return;
	const double deviceOffset = mtcDeviceOffset ();
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	// One step in the current frame domain, 10 ms at 25 fps.
	const TTime quarter (mtcTime.getDomain (), 0.25);
	// A generator far behind the clock catches up a few seconds per wake-up
	// instead of holding the timer thread for the whole distance.
	for (int32 step = 0; step < kMostQuartersPerWake; step++)
	{
		if (isFollowingSong ())
		{
			// locate added the device offset to mtcTime, so it comes off again before any question
			// about transport time; the same holds for the stamp below.
			const double t = mtcTime.seconds () - deviceOffset;
			TProjectSlices slices;
			TEternalToProjectTransformer::instance ().transformRange (secondsDomain, slices, t, t + quarter.seconds ());
			for (int32 i = 0; i < slices.count (); i++)
			{
				const TProjectSlice& slice = slices.at (i);
				// Only a slice that starts at a jump target, and not where the last one ended,
				// counts as a real change of position.
				if ((slice.flags & TProjectSlice::kBeginsAtJumpTarget) && slice.projectStart != lastSliceEnd.seconds ())
				{
					const TTimeDomain domain = frameDomain ();
					mtcTime.setDomain (domain);
					refreshRate ();
					TTime f (domain, std::floor (TTime (secondsDomain, slice.projectStart + deviceOffset).valueIn (domain)));
					setFields (f);
					sendFullFrame ();
					// mtcTime keeps running through the jump and moves on by the slice's length;
					// only the label goes back to the target.
					mtcTime.add (TTime (secondsDomain, slice.projectEnd - slice.projectStart));
					lastSliceEnd = TTime (secondsDomain, slice.projectEnd);
					break;
				}
				lastSliceEnd = TTime (secondsDomain, slice.projectEnd);
			}
		}
		const double stamp = transport->hostTimeOf (mtcTime.seconds () - deviceOffset);
		// The limit spans three task intervals, so a late wake-up leaves no gap. In steady play at
		// 25 fps a wake-up adds about ten quarter frames.
		if (stamp > transport->getClockTime () + 0.3)
			return;
		if (!link || !link->isWinding ())
		{
			sendQuarterFrame (stamp);
			winding = false;
		}
		else
			winding = true;
		// Runs while winding too, where nothing is sent, so label and time are still in step when
		// quarter frames resume.
		advancePiece ();
		mtcTime.add (quarter);
	}
}
