/*
 * Assembles MIDI time code from quarter frames and sysex and steers the transport by it.
 * receiveMidiEvent hands each event to quarterFrame or handleSysex, which store the received time
 * and go on to lockStep or relocate. lockStep moves the reader from idle through locking to
 * locked, while wake, called by a transport task, counts silence and ends a lock that gets no more
 * code. Both run with stateLock held, so the private helpers they call expect it and do not take
 * it. The transport is moved, started or stopped only while chase is set; with monitoring alone
 * the reader just listens and shows.
 */
#include "midi/sync/tmtcreader.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/wideliteralcache.h"
#include "devices/studio/pstudio.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"
#include "transport/time/ttimevalue.h"

#include <cmath>
#include <cstdio>
#include <utility>

DEFINE_MIDI_CLASS (TMtcReader, &PMidiDevice::metaClass);
DEFINE_FCLASS (TMtcPosition, &CmObject::metaClass, 0);

namespace {

constexpr double kDaySeconds = 86400.;

// The code time at which the project's zero lies, in seconds; without a device link nothing is
// shifted.
double mtcReaderOffset ()
{
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	return link ? link->getTimecodeOffset () : 0.;
}

int32 projectRateType ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getFrameRateType () : (int32)TTimeDomain::kFrames25;
}

} // namespace

// If the studio refuses the device, the reference made by new is still ours and is released here.
// Without a studio no reader is made.
ONE_TIME_STARTUP (createMtcReaderHook, "TMtcReader", 50)
{
	if (PStudio* studio = PStudio::current ())
	{
		auto* reader = new TMtcReader;
		if (!studio->addDevice (reader, PStudio::kFixed | PStudio::kHiddenDevice))
			reader->release ();
	}
	return true;
}

// The rate is read once, here: this class does nothing to follow a later change of the project
// rate. With no transport it counts at 25 frames.
TMtcPosition::TMtcPosition ()
{
	TGTransport* transport = TGTransport::current ();
	value = new TTimeValue (
	    TTimeDomain (transport ? transport->getFrameRateType () : (int32)TTimeDomain::kFrames25, 0.));
	value->setOption1 (true);
}

TMtcPosition::TMtcPosition (const TMtcPosition& other) : CmObject (other), value (other.value)
{
	// The initialiser copies the bare pointer, so each copy needs a reference to match the release
	// in its destructor.
	value->addRef ();
}

TMtcPosition::~TMtcPosition ()
{
	value->release ();
}

// Unknown types give an empty string, not null, so the result can go straight into a "%s" format.
const char8* TMtcReader::rateName (int32 type)
{
	switch (type)
	{
		case 2: return "24";
		case 3: return "25";
		case 4: return "29";
		case 5: return "30";
		case 6: return "29d";
		case 7: return "30d";
		case 12: return "24p";
		case 13: return "25p";
		case 14: return "59";
		case 15: return "60";
		default: return "";
	}
}

// The table follows the order of the two-bit MTC rate code: 0 is 24, 1 is 25, 2 is 30 drop and 3
// is 30. The mask keeps the index inside it.
int32 TMtcReader::typeOfCode (int32 code)
{
	static const int32 types[4] = {TTimeDomain::kFrames24, TTimeDomain::kFrames25, TTimeDomain::kFrames30Drop,
	                               TTimeDomain::kFrames30};
	return types[code & 3];
}

// The 25-frame domains only hold until the first activation, which sets the project's rate. The
// input gets this object as its receiver, so its events end in receiveMidiEvent.
TMtcReader::TMtcReader ()
    : PMidiDevice ("MTC Reader"), receivedTime (TTimeDomain (TTimeDomain::kFrames25, 0.), 0.),
      fullFrameTime (TTimeDomain (TTimeDomain::kFrames25, 0.), 0.),
      receivingValue (new TTimeValue (TTimeDomain (TTimeDomain::kFrames25, 0.)))
{
	receivingValue->setOption1 (true);
	addInput (new PMidiInput (this, "MTC MIDI Input", nullptr, this, 0), false);
}

// Only the times and the shared value are taken over. Lock, counters, chase and the wake task
// start from their defaults, so a copy is inactive until it is activated itself. The input is
// pointed at this object so that its events reach the copy.
TMtcReader::TMtcReader (const TMtcReader& other)
    : PMidiDevice (other), IMidiEventReceiver (), IWakeup (), receivedTime (other.receivedTime),
      fullFrameTime (other.fullFrameTime), receivingValue (other.receivingValue)
{
	receivingValue->addRef ();
	if (auto* input = FCast<PMidiInput> (getInput (0)))
		input->setReceiver (this, 0);
}

TMtcReader::~TMtcReader ()
{
	// The order matters: first the wake task and the ports go, so that no new code comes in, then
	// the messages already posted to this object, and last the value those messages would write
	// to.
	activate (false);
	disconnectAllPorts ();
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
	receivingValue->release ();
}

int32 TMtcReader::setting (const char8* key, int32 defaultValue)
{
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	return link ? link->getSyncSetting (key, defaultValue) : defaultValue;
}

bool TMtcReader::transportStarted ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->getRequestedState () == TGTransport::kRunning;
}

bool TMtcReader::waitingForCode ()
{
	if (transportStarted ())
		return true;
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	return link && link->isRecordOn () && link->isSyncActive ();
}

// The flag tells that a deadline has been set at all. Example across the wrap: with the deadline
// at 0x10 and the clock at 0xFFFFFFF0 the difference is 0xFFFFFFE0, as a signed number -32, so the
// time is not over yet.
bool TMtcReader::inhibited ()
{
	// Compared by difference: the tick count wraps.
	return inhibiting && (int32)(THostClock::current ().tickCount () - inhibitUntil) < 0;
}

// ---- main thread ----

bool TMtcReader::openPorts ()
{
	// Remembered so that setMonitor can activate later; without monitoring the reader stays
	// inactive until "SyncActivate" comes.
	portsOpen = true;
	if (monitor)
		activate (true);
	return true;
}

bool TMtcReader::closePorts ()
{
	portsOpen = false;
	activate (false);
	return true;
}

bool TMtcReader::resetDevice ()
{
	// Both flags are read first because activate (false) clears them. The lock is given up before
	// each activate call, which takes the task lock ahead of this one; holding it here would turn
	// that order round.
	bool wasChasing = false;
	bool wasEnabled = false;
	{
		FGuard guard (stateLock);
		wasChasing = chase;
		wasEnabled = enabled;
	}
	activate (false);
	activate (wasEnabled);
	if (wasChasing)
	{
		{
			FGuard guard (stateLock);
			chase = true;
		}
		activate (true);
	}
	return true;
}

// Monitoring and chasing both call this, so a call that changes nothing returns at once. Switching
// on leaves chase as the caller set it; switching off clears it.
void TMtcReader::activate (bool on)
{
	TTransportTaskScope tasks; // the task lock before the reader's
	String text;
	{
		FGuard guard (stateLock);
		if (enabled == on)
			return;
		enabled = on;
		TGTransport* transport = TGTransport::current ();
		if (on)
		{
			// No code has the value -1, so the first one counts as moving even at 00:00:00:00,
			// where the step is 0 - (-1) = 1.
			lastReceivedValue = -1;
			for (int64& f : fields)
				f = 0;
			frameRateType = projectRateType ();
			const TTimeDomain domain (frameRateType, 0.);
			receivedTime.setDomain (domain);
			fullFrameTime.setDomain (domain);
			state = kIdle;
		}
		else
		{
			chase = false;
			state = kIdle;
			statusText.assign (getTranslatedLiteral ("Offline"));
			// The task lock taken above covers this removal. The pointer is cleared so that the
			// next activation adds a new task.
			if (wakeTask && transport)
				transport->removeTask (wakeTask);
			wakeTask = nullptr;
		}
	}
	if (on)
	{
		receivingValue->setDomain (TTimeDomain (frameRateType, 0.));
		PMidiDevice::openPorts ();
		PPort* input = getInput (0);
		String name;
		if (PPort* peer = input ? input->getConnection (0) : nullptr)
			peer->getDisplayName (name);
		FGuard guard (stateLock);
		inputName = name;
		// Silence from before the activation must not count towards a wait.
		quietWakes = 0;
		waitTold = false;
		statusText.assign (getTranslatedLiteral (input && !input->isConnected () ? "Not Connected" : "Idle"));
		// Calls onWakeup, and so wake, every 0.04 s. The drop-out and quiet counters are counted
		// in these steps.
		if (TGTransport* transport = TGTransport::current (); transport && !wakeTask)
			wakeTask = transport->addTask (this, 0, true, true, 0.04);
		// Copied under the lock, shown after it is released.
		text = statusText;
	}
	else
	{
		PMidiDevice::closePorts ();
		FGuard guard (stateLock);
		text = statusText;
	}
	show (text);
}

// Before the ports are open the wish is only stored. Switching off must not silence a reader that
// is chasing, since both uses share one activation.
void TMtcReader::setMonitor (bool on)
{
	monitor = on;
	if (!portsOpen)
		return;
	if (on)
		activate (true);
	else if (!isChasing ())
		activate (false);
}

bool TMtcReader::isChasing ()
{
	FGuard guard (stateLock);
	return chase;
}

int32 TMtcReader::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("SyncActivate"))
	{
		// With monitoring on, the reader already runs, so it is restarted to begin from fresh
		// counters and the current project rate. A chase already running survives this and skips
		// the step below.
		if (monitor)
			resetDevice ();
		if (!isChasing ())
		{
			{
				FGuard guard (stateLock);
				chase = true;
			}
			activate (true);
		}
	}
	else if (message->hasId ("SyncDeactivate"))
	{
		{
			// Cleared before resetDevice, which would otherwise find the chase on and restore it.
			FGuard guard (stateLock);
			chase = false;
		}
		if (monitor)
			resetDevice ();
		else
			activate (false);
	}
	else if (message->hasId ("MtcReceived"))
	{
		// The user-interface value changes on the main thread only.
		const TTime received (secondsDomain, receivedSeconds.load ());
		// The message carries no time of its own. The newest one is read from the atomic, so
		// several queued messages all bring the latest code.
		receivingValue->assignTime (received);
	}
	return 0;
}

UValue* TMtcReader::getValueByPath (const char8* path)
{
	if (path && String ("receivingTimecode").compare (String (path)) == 0)
		return receivingValue;
	return PMidiDevice::getValueByPath (path);
}

CmObject* TMtcReader::createView (int32 kind)
{
	return kind == kParameterViewKind ? makeView (*this, kind) : PMidiDevice::createView (kind);
}

bool TMtcReader::queryFeature (const char8* name)
{
	if (name && String ("ApplyPortSettings").compare (String (name)) == 0)
		return true;
	return PMidiDevice::queryFeature (name);
}

// ---- any thread ----

bool TMtcReader::isLocked ()
{
	FGuard guard (stateLock);
	return state == kLocked;
}

int32 TMtcReader::getState ()
{
	FGuard guard (stateLock);
	return state;
}

// The event time of quarter frame 0 of the last code that arrived in unbroken order.
double TMtcReader::getFrameTime ()
{
	FGuard guard (stateLock);
	return frameTime;
}

double TMtcReader::getReceivedSeconds ()
{
	return receivedSeconds.load ();
}

String TMtcReader::getStatusText ()
{
	FGuard guard (stateLock);
	return statusText;
}

void TMtcReader::show (const String& text)
{
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->showDisplayMessage (text.text16 ());
}

// Called with stateLock held, as it writes statusText. Repeated locates beyond the range show
// their text once instead of each time.
void TMtcReader::showIfChanged (const char8* literal)
{
	const String text (getTranslatedLiteral (literal));
	if (statusText.compare (text) == 0)
		return;
	statusText = text;
	show (statusText);
}

// ---- the MIDI read thread ----

int32 TMtcReader::receiveMidiEvent (int32 tag, PMidiEvent* event)
{
	if (!event)
		return 0;
	// Held for the whole event, so everything called from here works on one consistent state. An
	// event that arrives after switching off is dropped below.
	FGuard guard (stateLock);
	if (!enabled)
		return 0;
	if (event->getType () == 0xF0)
		handleSysex (event->getSysexData (), event->getSysexSize ());
	else if (event->getStatus () == 0xF1)
		quarterFrame (event->getData1 (), event->getStart ());
	return 0;
}

// Each message carries a piece number in bits 4 to 6 and four bits of data, low half before high
// half. Example: 0x25 then 0x33 are pieces 2 and 3 and give 0x35, 53 seconds. Piece 7 completes a
// code and is the one that sets off the rate check and lockStep.
void TMtcReader::quarterFrame (uint8 data, double time)
{
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	if (link && link->isWindingThroughSyncMaster ())
	{
		// Each piece that arrives while winding pushes the deadline on, so locking can resume only
		// once this time has passed since the last of them.
		inhibitUntil = THostClock::current ().tickCount () + (uint32)setting ("InhibitMilliseconds", 500);
		inhibiting = true;
		return;
	}
	quietWakes = 0;
	const int32 piece = (data >> 4) & 7;
	const int32 previous = lastPiece;
	lastPiece = piece;
	// Pieces must rise by one, with 0 after 7; code running backwards (7, 6, 5) breaks at every
	// piece. The mark stays until a piece 7 completes a code, which lockStep then drops.
	if (piece != ((previous + 1) & 7))
	{
		broken = true;
		return;
	}
	// The host time that belongs to the code. Locking pairs it with the position, so it has to be
	// the first piece's time and not the last one's.
	if (piece == 0)
		pieceZeroTime = time;
	if ((piece & 1) == 0)
	{
		lowNibble = data & 0x0F;
		return;
	}
	const int32 v = ((data & 0x0F) << 4) | lowNibble;
	switch (piece)
	{
		case 1: fields[4] = v; break;
		case 3: fields[3] = v; break;
		case 5: fields[2] = v; break;
		default:
			// The top half of the hours also holds the rate: 0x35 is rate code 1 (25 frames) and
			// 21 hours.
			fields[1] = v & 0x1F;
			fields[5] = 0;
			rateCode = (v >> 5) & 3;
			checkFrameRate (rateCode);
			if (setReceivedTime (fields))
				lockStep ();
			break;
	}
}

// Entries 1 to 4 of the fields are hours, minutes, seconds and frames. They become a frame count
// in the domain set at activation: at 25 frames, 00:00:10:15 is 265. The seconds are stored before
// the message is posted, so its handler finds this time or a newer one.
bool TMtcReader::setReceivedTime (const int64 f[7])
{
	// The transformer's stage answers no offset and no limit for received
	// codes in this program.
	const double v = receivedTime.fromFields (f);
	receivedTime.setValue (v);
	receivedSeconds.store (receivedTime.seconds ());
	FMessenger::instance ()->post (static_cast<CmObject*> (this), new FMessage ("MtcReceived"), true);
	return true;
}

// Kept apart from receivedTime, which later quarter frames overwrite before wake gets to use this
// one.
bool TMtcReader::setFullFrameTime (const int64 f[7])
{
	fullFrameTime.setValue (fullFrameTime.fromFields (f));
	return true;
}

// Takes off the project's offset and brings times of 24 hours or more back into the day. Negative
// results are kept, since callers use them to see code from before the project's zero: 00:59:57
// with an offset of 3600 s gives -3.
double TMtcReader::wrappedPosition (const TTime& time)
{
	double p = time.seconds () - mtcReaderOffset ();
	while (p >= kDaySeconds)
		p -= kDaySeconds;
	return p;
}

void TMtcReader::lockStep ()
{
	if (broken)
	{
		// One complete code is given up after a break, as its pieces may stem from two different
		// codes.
		broken = false;
		return;
	}
	frameTime = pieceZeroTime;
	const double value = receivedTime.getValue ();
	// In frames: 2 for code running forward, 0 for code standing still, other values for jumps.
	const double delta = value - lastReceivedValue;
	lastReceivedValue = value;
	const int32 flags = setting ("TimecodeFlags", 0);
	TGTransport* transport = TGTransport::current ();
	// Standing code sends the reader to idle and stops a chased transport. With flag 2 set it is
	// not treated as standing and goes on to the states below.
	if (delta == 0 && !(flags & 2))
	{
		if (stallReported)
			return;
		state = kIdle;
		if (chase && transportStarted () && transport)
			transport->stop ();
		// Counting down from 15, the sixteenth repeat brings -1 and relocates, once until the code
		// moves again. Code standing at frame 500 asks for frame 498.
		if (--stallCounter < 0)
		{
			stallReported = true;
			TTime target (receivedTime);
			target.setValue (target.getValue () - 2);
			relocate (target);
		}
		return;
	}
	stallCounter = 15;
	stallReported = false;
	const int32 lockFrames = setting ("LockFrames", 8);
	switch (state)
	{
		// The first moving code only sets the counter; its own step is not counted, as it may be a
		// jump.
		case kIdle:
			lockCounter = lockFrames;
			state = kLocking;
			return;
		case kLocking:
		{
			// Code arriving in the inhibit time neither counts nor resets the count.
			if (inhibited ())
				return;
			if (delta != 2)
			{
				lockCounter = lockFrames;
				return;
			}
			// Goes down by two per code and locks at zero or below, so a setting of 7 takes four
			// steps just like 8: 5, 3, 1, -1.
			lockCounter -= 2;
			if (lockCounter > 0)
				return;
			const double p = wrappedPosition (receivedTime);
			// Code a few seconds ahead of the project's zero: the transport is put at zero to
			// wait, and counting starts again until the code is near enough. A transport already
			// at zero is not located anew, and with flag 4 a running recording is left alone.
			if (p > -5 && p < -0.5)
			{
				if (chase && transport && transport->getPositionSeconds () != 0 &&
				    !(transportStarted () && transport->isRecording () && (flags & 4)))
					transport->locate (TTime (secondsDomain, 0));
				lockCounter = lockFrames;
				return;
			}
			// Position and host time belong to the same instant, that of piece 0, so the transport
			// can work out where the code is by the time it starts.
			lockedTime = TTime (secondsDomain, p);
			lockedFrameTime = pieceZeroTime;
			if (chase && transport)
			{
				// Any answer but a queued start sends the reader back to idle, so the next moving
				// code begins a whole new lock.
				const int32 result = transport->startAt (lockedTime, lockedFrameTime);
				if (result != TGTransport::kStartQueued)
				{
					state = kIdle;
					statusText.assign (getTranslatedLiteral (result == TGTransport::kOutOfRange ? "Out of range" : "Idle"));
					show (statusText);
					return;
				}
			}
			dropoutCounter = setting ("DropOutFrames", 10);
			// True means the rates agree and the text is still to be written. Otherwise rateText
			// has already put the mismatch or the plain rate into statusText.
			if (rateText (rateCode, statusText))
			{
				char text[32];
				std::snprintf (text, sizeof text, "Lock %s", rateName (frameRateType));
				statusText.assign (text);
			}
			state = kLocked;
			if (std::exchange (waitTold, false))
			{
				// The wait or loss told before is taken back in words.
				String text (getTranslatedLiteral ("Locked to MIDI time code"));
				if (!inputName.isEmpty ())
				{
					text.append (" on ");
					text.append (inputName);
				}
				text.append (".");
				tell (text, kLockToldMilliseconds);
			}
			show (statusText); // the rate stays the status text
			return;
		}
		default:
			// Every complete code refills the counter that wake runs down.
			dropoutCounter = setting ("DropOutFrames", 10);
			waitTold = false; // code again: a later loss is told anew
			// The transport was stopped while the code runs on. The inhibit time keeps that code
			// from locking, and so from starting the transport again, straight away.
			if (chase && !transportStarted ())
			{
				state = kIdle;
				statusText.assign (getTranslatedLiteral ("Idle"));
				show (statusText);
				inhibitUntil = THostClock::current ().tickCount () + (uint32)setting ("InhibitMilliseconds", 500);
				inhibiting = true;
			}
			return;
	}
}

// Compares the code's rate with the project's and acts on the third mismatch in a row, so one or
// two stray codes change nothing. Full frames and machine-control locates count here as well as
// quarter frames.
void TMtcReader::checkFrameRate (int32 code)
{
	int32 t = typeOfCode (code);
	const int32 project = projectRateType ();
	static const int32 pullDown[4] = {TTimeDomain::kFrames23976, TTimeDomain::kFrames24975,
	                                  TTimeDomain::kFrames2997Drop, TTimeDomain::kFrames2997};
	// The two-bit code cannot tell a pulled-down rate from its nominal one, so a 29.97 project
	// accepts code 3 as its own.
	if (project == pullDown[code & 3])
		t = project;
	if (t == project)
	{
		rateMismatchCount = 0;
		return;
	}
	if (++rateMismatchCount < 3)
		return;
	rateMismatchCount = 0;
	// Without flag 1 the project keeps its rate and the mismatch is only shown; with it the
	// project takes over the code's rate.
	if (!(setting ("TimecodeFlags", 0) & 1))
	{
		if (!rateText (code, statusText))
			show (statusText);
		return;
	}
	// Drop-frame code is taken over as 29.97 drop, as the rate code does not tell it from 30 drop.
	if (t == TTimeDomain::kFrames30Drop && project != TTimeDomain::kFrames30Drop)
		t = TTimeDomain::kFrames2997Drop;
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->setFrameRateType (t);
	else if (TGTransport* transport = TGTransport::current ())
		transport->setFrameRateType (t);
}

// Returns true, with the text untouched, only when chasing at matching rates. Otherwise it writes
// the text: the mismatch while chasing, with the project's rate first, or the incoming rate while
// just monitoring.
bool TMtcReader::rateText (int32 code, String& text)
{
	const int32 a = typeOfCode (code);
	int32 b = projectRateType ();
	// Brings pulled-down project rates to their nominal types, the only ones typeOfCode gives: 29
	// to 30, 29d to 30d, 24p to 24 and 25p to 25.
	b = b == 4 ? 5 : b == 6 ? 7 : b == 12 ? 2 : b == 13 ? 3 : b;
	char buffer[32];
	if (chase)
	{
		if (a == b)
			return true;
		if (b == 5 && (code & 3) == 2)
			text.assign ("ND <> D");
		else if (b == 7 && (code & 3) == 3)
			text.assign ("D <> ND");
		else
		{
			std::snprintf (buffer, sizeof buffer, "%d <> %d", (int)TTimeDomain::framesPerSecond (projectRateType ()),
			               (int)TTimeDomain::framesPerSecond (a));
			text.assign (buffer);
		}
		return false;
	}
	std::snprintf (buffer, sizeof buffer, "%s FPS", rateName (a));
	text.assign (buffer);
	return false;
}

void TMtcReader::handleSysex (const uint8* bytes, uint32 size)
{
	// The size check comes first, as bytes 3 and 4 are read below. Byte 2 is not looked at, so
	// messages are taken whatever device number they carry.
	if (size < 5 || bytes[1] != 0x7F)
		return;
	int64 f[7] = {};
	bool position = false;
	if (bytes[3] == 0x01 && bytes[4] == 0x01 && size == 10)
	{
		// A full frame packs rate and hours into one byte: 0x21 is rate code 1 and one hour.
		checkFrameRate ((bytes[5] >> 5) & 3);
		f[1] = bytes[5] & 0x1F;
		f[2] = bytes[6];
		f[3] = bytes[7];
		f[4] = bytes[8];
		position = true;
	}
	else if (bytes[3] == 0x07 && bytes[4] == 0x01 && size == 11)
	{
		f[1] = bytes[5] & 0x1F;
		f[2] = bytes[6] & 0x3F;
		f[3] = bytes[7] & 0x3F;
		f[4] = bytes[8] & 0x1F;
		position = true;
	}
	if (position)
	{
		// The received time is stored in either case. An unlocked reader with a standing transport
		// goes there at once; otherwise the position is kept, a newer one replacing it, until wake
		// finds the reader idle and the transport stopped.
		if (setReceivedTime (f) && state != kLocked && !transportStarted ())
		{
			relocate (receivedTime);
			return;
		}
		setFullFrameTime (f);
		fullFramePending = true;
		return;
	}
	if (bytes[3] != 0x06)
		return;
	// Machine-control commands: each a command byte, a length byte and that
	// many bytes. The walk stops at the message's end: a command cut off
	// there is ignored (its length came from outside).
	for (uint32 at = 4; at < size;)
	{
		const uint8 command = bytes[at];
		if (command == 0xF7 || at + 1 >= size)
			break;
		const uint32 length = bytes[at + 1];
		if (at + 2 + length > size)
			break;
		const uint8* body = bytes + at + 2;
		// The exact length makes sure that body[1] to body[4] lie inside the message. A locate is
		// followed only while idle, so it cannot pull a transport away from code it is locking to.
		if (command == 0x44 && length == 6 && body[0] == 0x01 && state == kIdle)
		{
			checkFrameRate ((body[1] >> 5) & 3);
			int64 target[7] = {};
			target[1] = body[1] & 0x1F;
			target[2] = body[2] & 0x3F;
			target[3] = body[3] & 0x3F;
			target[4] = body[4] & 0x1F;
			if (setReceivedTime (target))
				relocate (receivedTime);
		}
		at += 2 + length;
	}
}

// Does nothing unless chasing. A position before zero or past the end is refused with a text, not
// moved to the nearest valid one. The device link takes the request when there is one, else the
// transport is located directly.
void TMtcReader::relocate (const TTime& time)
{
	if (!chase)
		return;
	const double p = wrappedPosition (time);
	ITransportDeviceLink* link = TGTransport::getDeviceLink ();
	const double end = link ? link->getEndTime () : 1e12;
	if (p < 0 || p > end)
	{
		showIfChanged ("Out of range");
		return;
	}
	if (link)
		link->requestPosition (TTime (secondsDomain, p), true);
	else if (TGTransport* transport = TGTransport::current ())
		transport->locate (TTime (secondsDomain, p));
}

// ---- the timer thread ----

void TMtcReader::wake ()
{
	FGuard guard (stateLock);
	quietWakes++;
	if (state != kLocked)
	{
		// A full frame that came while the transport ran is carried out here, once, after it has
		// stopped.
		if (fullFramePending && state == kIdle && !transportStarted ())
		{
			fullFramePending = false;
			relocate (fullFrameTime);
		}
		tellQuiet (false);
		return;
	}
	const int32 flags = setting ("TimecodeFlags", 0);
	TGTransport* transport = TGTransport::current ();
	// Flag 2 keeps the chase going without code at any time, flag 4 only while recording. The
	// reader stays locked and the drop-out counter is not touched.
	if (chase && ((flags & 2) || ((flags & 4) && transport && transport->isRecording ())))
	{
		// Free running: the transport runs on by its own clock, and the
		// loss is told once.
		tellQuiet (true);
		return;
	}
	// With 10 set by the last code, nine wake-ups return here and the tenth, which finds 1, drops
	// the lock: 0.4 s of silence.
	if (dropoutCounter-- >= 2)
		return;
	state = kIdle;
	// Read before stop, which changes the state it asks for.
	const bool playing = chase && transportStarted ();
	if (chase && transport && transport->getTransportMode () != ITransport::kExternal)
		transport->stop ();
	inhibitUntil = THostClock::current ().tickCount () + (uint32)setting ("InhibitMilliseconds", 500);
	inhibiting = true;
	// A chase lost during play says so in words; "Idle" alone was taken for
	// a reader that had nothing to do.
	if (playing)
	{
		// Marks the loss as told, so tellQuiet does not repeat it and the next lock announces
		// itself in words.
		waitTold = true;
		statusText = quietText (true);
		tell (statusText, kToldMilliseconds);
		return;
	}
	statusText.assign (getTranslatedLiteral ("Idle"));
	show (statusText);
}

void TMtcReader::tellQuiet (bool lost)
{
	if (!chase || !waitingForCode ())
	{
		// A wait given up (Stop) takes its words back from the status
		// text, which says again what it said before ("Idle", "Not
		// Connected"); a loss told stays there until the next wait.
		if (std::exchange (waitTold, false) && statusText == quietText (false))
		{
			statusText = beforeWait.isEmpty () ? String (getTranslatedLiteral ("Idle")) : beforeWait;
			show (statusText);
		}
		return;
	}
	// A loss is told after the drop-out count, at least one wake-up; a wait after 25 wake-ups,
	// which is one second.
	if (waitTold || quietWakes < (lost ? std::max (1, setting ("DropOutFrames", 10)) : kQuietWakes))
		return;
	waitTold = true;
	// Only a wait has a text to put back later; a loss leaves its own words standing.
	if (!lost)
		beforeWait = statusText;
	statusText = quietText (lost);
	tell (statusText, kToldMilliseconds);
}

void TMtcReader::tell (const String& text, int32 durationMs)
{
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->tellUser (text.text16 (), durationMs);
}

String TMtcReader::quietText (bool lost) const
{
	String text (getTranslatedLiteral (lost ? "Lost MIDI time code" : "Waiting for MIDI time code"));
	// Empty when the input had no connection at activation, which is why the text then speaks of a
	// missing choice and not of silence.
	if (inputName.isEmpty ())
		text.append (getTranslatedLiteral (": no MTC Input is chosen."));
	else
	{
		text.append (" on ");
		text.append (inputName);
		text.append (getTranslatedLiteral (": none is arriving."));
	}
	return text;
}
