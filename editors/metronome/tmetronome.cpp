/*
 * Keeps one pending click and moves it along a grid of 1920 ticks to the whole note. That click is
 * held on three scales at once: clickTicks and position in the project, nextClickTime in eternal
 * seconds and nextClickClock in host time. locate aligns it to the grid, start converts it to
 * eternal and host time, and wake hands it to the audio click once it falls within leadTime, then
 * steps on. A count-in runs through the same wake with a position and end clock of its own, and
 * ends by starting the transport. Calls from outside the transport take TTransportTaskScope before
 * they touch this schedule.
 */
#include "editors/metronome/tmetronome.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "midi/midiclass.h"
#include "objects/cmstring.h"
#include "storage/fpath.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "editors/metronome/tmetronomecontroller.h"
#include "devices/studio/pstudio.h"
#include "engine/record/kpxaudioclick.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "transport/tprojecttime.h"

#include <cmath>
#include <cstring>

DEFINE_MIDI_CLASS (TMetronome, &PMidiDevice::metaClass);

namespace {

constexpr const char8* kMetronomeGroup = "Metronome";
// In ticks: how far from the start of beat 0 a click may lie and still be accented.
constexpr double kAccentTolerance = 0.001;
// Bounds the work of one wake-up; clicks still due after that wait for the next one.
constexpr int32 kMaxClicksPerWake = 16;

TMetronome* theMetronome = nullptr;
std::atomic<IMetronomeSwitches*> theSwitches {nullptr};

bool metronomeOn ()
{
	// The pointer is loaded once into a local, so the null check and the call see the same object
	// even if setSwitches runs in between.
	IMetronomeSwitches* s = theSwitches.load ();
	return s && s->isMetronomeOn ();
}

bool precountOn ()
{
	IMetronomeSwitches* s = theSwitches.load ();
	return s && s->isPrecountOn ();
}

/** Grid positions are whole ticks: a conversion round trip that lands within
 * a millionth of one snaps to it, so the schedule never drifts off the grid. */
double snapTicks (double ticks)
{
	// For example 959.9999999 becomes 960, while 960.25 is a real position between ticks and
	// stays.
	const double r = std::round (ticks);
	return std::fabs (ticks - r) < 1e-6 ? r : ticks;
}

FDefaults* metronomeGroup (bool create)
{
	return FDefaultPool::instance ().findGroup (kMetronomeGroup, 0, create);
}

int32 storedInt (FDefaults* group, const char8* key, int32 fallback)
{
	// Starts at the fallback, so a missing group answers the default of the setting.
	int32 value = fallback;
	if (group)
		group->getInt (key, value);
	return value;
}

} // namespace

static FUnknown* makeMetronomeController (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<CmObject*> (new TMetronomeController);
}

ONE_TIME_STARTUP (createMetronomeHook, "TMetronome", 50)
{
	// Without a studio no device is made, yet the controller class and the texts below are still
	// registered. A device the studio refuses is released here, as nobody else holds it.
	if (PStudio* studio = PStudio::current ())
	{
		auto* metronome = new TMetronome;
		if (!studio->addDevice (metronome, TMetronome::kStudioFlags))
			metronome->release ();
	}
	FComponentRegistry::instance ()->registerClass ("IController", "Metronome", 2147483647, makeMetronomeController,
	                                                 "3C6A51E2D4B84F0F9A7E2B1C5D8F6A93");
	// The setup's texts, widened for translation.
	for (const char8* text : {"Metronome", "MIDI Click", "MIDI Output", "High Note", "High Velocity", "Low Note",
	                          "Low Velocity", "Audio Click", "In Play", "In Record", "Metronome Setup",
	                          "Precount Bars", "Choose Metronome Sound", "Off", "First Click", "Last Click",
	                          "First and Last Click"})
		getTranslatedLiteral (text);
	return true;
}

TMetronome::TMetronome () : PMidiDevice ("Metronome")
{
	// The first one constructed wins; a later one leaves the pointer alone, and the destructor
	// clears it only for its owner.
	if (!theMetronome)
		theMetronome = this;
}

// The copy starts with its ports closed and no wakeupTask, even when activated is copied as true;
// its own openPorts then registers it with the transport. It does not become the process-wide
// metronome.
TMetronome::TMetronome (const TMetronome& other)
    : PMidiDevice (other), ITransport (other), IWakeup (), midiClick (other.midiClick), midiChannel (other.midiChannel),
      highNote (other.highNote), highVelocity (other.highVelocity), lowNote (other.lowNote),
      lowVelocity (other.lowVelocity), audioClick (other.audioClick), precount (other.precount),
      precountBars (other.precountBars), useSignatureOption (other.useSignatureOption),
      signatureN (other.signatureN), signatureD (other.signatureD), useCountBase (other.useCountBase),
      countBaseN (other.countBaseN), countBaseD (other.countBaseD), inPlay (other.inPlay), inRecord (other.inRecord),
      prerollClickMode (other.prerollClickMode), prerollClicks (other.prerollClicks),
      prerollInterval (other.prerollInterval), useHighBeep (other.useHighBeep), signatureTrack (other.signatureTrack),
      activated (other.activated), portsOpen (false), state (other.state), flags (other.flags),
      clickLevel (other.clickLevel), nextClickTime (other.nextClickTime), resumeOffset (other.resumeOffset),
      lastProjectTime (other.lastProjectTime), clickTicks (other.clickTicks), nextClickClock (other.nextClickClock),
      leadTime (other.leadTime), startLatency (other.startLatency), position (other.position),
      playOrderSeen (other.playOrderSeen), lastBeat (other.lastBeat), countInTarget (other.countInTarget),
      countInStartClock (other.countInStartClock), countInEndClock (other.countInEndClock),
      countInStartProject (other.countInStartProject), countInClickSeconds (other.countInClickSeconds),
      countInPosition (other.countInPosition), countInTicks (other.countInTicks)
{
	// Both objects now hold the track and each releases it once, so the copy needs a reference of
	// its own.
	if (signatureTrack)
		signatureTrack->addRef ();
}

TMetronome::~TMetronome ()
{
	closePorts ();
	// closePorts returns early when the ports were never opened, so a copy that only holds the
	// track gives it back here.
	releaseSignatureTrack ();
	if (theMetronome == this)
		theMetronome = nullptr;
}

TMetronome* TMetronome::instance ()
{
	return theMetronome;
}

void TMetronome::setSwitches (IMetronomeSwitches* switches)
{
	theSwitches.store (switches);
}

int32 TMetronome::countBaseTicks () const
{
	// The division comes first: a base of 3/8 gives 1920 / 8 * 3 = 720 ticks.
	return countBaseD == 0 ? 1920 : 1920 / countBaseD * countBaseN;
}

double TMetronome::beatTicks (int32 denominator) const
{
	// A quarter is 480 ticks and an eighth 240. Denominator 0, a position without a signature,
	// counts as a quarter and avoids the division by zero.
	return denominator == 0 ? 480. : 1920. / (double)denominator;
}

// ---- device ----

bool TMetronome::openPorts ()
{
	if (portsOpen)
		return true;
	{
		TTransportTaskScope guard;
		state = kIdle;
	}
	// activated survives closePorts, so a device that is closed and opened again rejoins the
	// transport here; the "Activate" below then finds it set and does nothing.
	if (activated)
		registerWithTransport ();
	// Must be set before the message below, because handleMessage ignores "Activate" while the
	// ports are closed.
	portsOpen = true;
	// The transport device answers a registration with "Activate" or
	// "Deactivate" by its switches; the switches seam stands for it.
	if (metronomeOn () || precountOn ())
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("Activate"));
		handleMessage (message.get ());
	}
	PMidiDevice::openPorts ();
	loadSettings ();
	return true;
}

bool TMetronome::closePorts ()
{
	if (!portsOpen)
		return true;
	if (activated)
		unregisterFromTransport ();
	PMidiDevice::closePorts ();
	{
		TTransportTaskScope guard;
		releaseSignatureTrack ();
	}
	portsOpen = false;
	return true;
}

bool TMetronome::resetDevice ()
{
	closePorts ();
	{
		TTransportTaskScope guard;
		// Read after closing, when the wake-up is gone and the schedule stands still. If the
		// transport is running, registerWithTransport replaces this offset with a fresh one.
		const double project = TEternalToProjectTransformer::instance ().transformTime (secondsDomain, nextClickTime);
		resumeOffset = nextClickTime - project;
	}
	return openPorts ();
}

void TMetronome::registerWithTransport ()
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	{
		TTransportTaskScope guard;
		// Joining a running transport: the offset turns project into eternal seconds. At eternal
		// 30 s and position 10 s it is 20, so a click at project 10.5 s is due at eternal 30.5 s
		// once start has added it.
		if (transport->getPlayState () == TGTransport::kRunning)
			resumeOffset = transport->getEternalTime () - transport->getPositionSeconds ();
	}
	transport->addListener (this);
	if (!wakeupTask)
		wakeupTask = transport->addTask (this, kWakeupId, true, true, 0.01);
	TTransportTaskScope guard;
	// How far ahead clicks are scheduled: the output latency plus 150 ms, which leaves room for
	// many 10 ms wake-ups before a click must sound.
	leadTime = transport->getLatency () + 0.15;
	startLatency = transport->getLatency ();
	takeSignatureTrack (transport);
	const bool running = transport->getPlayState () == TGTransport::kRunning;
	countInTarget = transport->getPositionSeconds ();
	// While running, the grid is entered leadTime past the playhead, since an earlier click could
	// no longer be scheduled ahead of time.
	locateTo (countInTarget + (running ? leadTime : 0.));
	// The transport is already under way, so the metronome starts itself instead of waiting for a
	// start call.
	if (running)
		start ();
}

void TMetronome::unregisterFromTransport ()
{
	TGTransport* transport = TGTransport::current ();
	{
		TTransportTaskScope guard;
		// Done before the null check, so the state leaves kRunning even when there is no transport
		// to leave.
		stop ();
	}
	if (!transport)
		return;
	if (wakeupTask)
		transport->removeTask (wakeupTask);
	wakeupTask = nullptr;
	transport->removeListener (this);
}

void TMetronome::takeSignatureTrack (TGTransport* transport)
{
	ISignatureTrack* track = transport ? transport->getSignatureTrack () : nullptr;
	if (track == signatureTrack)
		return;
	// The new track is referenced before the old one is let go. Callers hold the task lock,
	// because wake reads the pointer.
	if (track)
		track->addRef ();
	releaseSignatureTrack ();
	signatureTrack = track;
	// Ticks are derived from seconds again, as the pending click must be expressed on the grid of
	// the track now in use.
	if (transport)
		clickTicks = transport->secondsToTicks (lastProjectTime);
}

void TMetronome::releaseSignatureTrack ()
{
	if (signatureTrack)
		signatureTrack->release ();
	signatureTrack = nullptr;
}

int32 TMetronome::handleMessage (FMessage* message)
{
	// Returns 1 for a command taken, 0 for a plain notice or an unknown message. "Activate" and
	// "Deactivate" answer 1 even when they change nothing.
	if (!message)
		return 0;
	if (message->hasId ("Activate"))
	{
		if (portsOpen && !activated)
		{
			activated = true;
			// Called without the lock; registerWithTransport takes it itself around the parts that
			// need it.
			registerWithTransport ();
		}
		return 1;
	}
	if (message->hasId ("Deactivate"))
	{
		if (portsOpen && activated)
		{
			unregisterFromTransport ();
			activated = false;
		}
		return 1;
	}
	if (message->hasId ("CountIn"))
	{
		TTransportTaskScope guard;
		countIn ();
		return 1;
	}
	if (message->hasId ("CountInStop"))
	{
		TTransportTaskScope guard;
		countInStop ();
		return 1;
	}
	// Answers -1 for no, so that it differs from the 0 of an unknown message.
	if (message->hasId ("IsPrecountActive"))
		return precount ? 1 : -1;
	if (message->hasId ("Record with Preroll"))
	{
		TTransportTaskScope guard;
		if (message->getInt ("State") >= 1)
			flags |= kRecordWithPreroll;
		else
			flags &= ~kRecordWithPreroll;
		return 0;
	}
	if (message->hasId ("WillRecord"))
	{
		TTransportTaskScope guard;
		// From here clicks follow the inRecord setting although the transport does not report
		// recording yet; updatePunchFlags drops the flag once it does.
		flags |= kAfterPunchIn;
		return 0;
	}
	return 0;
}

// ---- settings ----

void TMetronome::loadSettings ()
{
	FDefaults* group = metronomeGroup (false);
	TTransportTaskScope guard;
	midiClick = storedInt (group, "MidiClick", 1);
	midiChannel = storedInt (group, "Channel", 9);
	highNote = storedInt (group, "HighNote", 60);
	highVelocity = storedInt (group, "HighVelocity", 100);
	lowNote = storedInt (group, "LowNote", 60);
	lowVelocity = storedInt (group, "LowVelocity", 80);
	audioClick = storedInt (group, "AudioClick", 1);
	precount = storedInt (group, "Precount", 1);
	precountBars = storedInt (group, "PrecountBars", 2);
	useSignatureOption = storedInt (group, "UseSignatureOption", 0);
	signatureN = storedInt (group, "SignatureN", 4);
	signatureD = storedInt (group, "SignatureD", 4);
	useCountBase = storedInt (group, "UseCountBase", 0);
	countBaseN = storedInt (group, "CountBaseN", 1);
	countBaseD = storedInt (group, "CountBaseD", 4);
	inPlay = storedInt (group, "InPlay", 1);
	inRecord = storedInt (group, "InRecord", 1);
	prerollClickMode = storedInt (group, "prerollClickMode", 0);
	prerollClicks = storedInt (group, "prerollClicks", 3);
	useHighBeep = storedInt (group, "useHighBeep", 0);
	// Without a group prerollInterval keeps its present value, unlike the integers above, which
	// fall back to their defaults.
	if (group)
		group->getFloat ("prerollInterval", prerollInterval);
	applyClickSound ();
}

void TMetronome::applyClickSound ()
{
	KpxAudioClick* click = KpxAudioClick::instance ();
	if (!click)
		return;
	FDefaults* group = metronomeGroup (false);
	const double level = (double)clickLevel / 127.;
	// Stored values run from 0 to 32767; the default 16383 gives about 0.5. Only the two levels
	// are multiplied by the click level, the pitches are not.
	const auto normalised = [&] (const char8* key) { return (double)storedInt (group, key, 16383) / 32767.; };
	click->setNormalLevel (normalised ("BeepVolume") * level);
	click->setAccentLevel (normalised ("BeepVolumeHi") * level);
	click->setNormalPitch (normalised ("BeepPitchLo"));
	click->setAccentPitch (normalised ("BeepPitchHi"));
	click->setUseSamples (storedInt (group, "CustomClick", 0) != 0);
	if (group)
		for (const bool high : {true, false})
		{
			// The sound's path is stored as a path object, or as its text by
			// the setup dialog.
			CmObject* stored = group->getObject (high ? "HighSound" : "LowSound");
			FPath fromText;
			FPath* path = FCast<FPath> (stored);
			if (auto* text = FCast<CmString> (stored); !path && text && !text->isEmpty ())
			{
				fromText.setPath (*text, 0);
				path = &fromText;
			}
			if (path)
				high ? (void)click->loadAccentSample (path) : (void)click->loadNormalSample (path);
		}
}

void TMetronome::setClickLevel (int32 level)
{
	// Clamped to 0..127, which also keeps the factor in applyClickSound within 0..1.
	clickLevel = level < 0 ? 0 : (level > 127 ? 127 : level);
	FDefaults* group = metronomeGroup (false);
	{
		TTransportTaskScope guard;
		// Scaled from the stored velocity and not from the field, so repeated changes do not
		// compound. Level 64 turns a stored 100 into 100 * 64 / 127 = 50.
		highVelocity = storedInt (group, "HighVelocity", 100) * clickLevel / 127;
		lowVelocity = storedInt (group, "LowVelocity", 80) * clickLevel / 127;
	}
	applyClickSound ();
}

void TMetronome::setTickInRecord (bool on)
{
	{
		TTransportTaskScope guard;
		inRecord = on ? 1 : 0;
	}
	metronomeGroup (true)->setInt ("InRecord", inRecord);
}

void TMetronome::setTickInPlayback (bool on)
{
	{
		TTransportTaskScope guard;
		inPlay = on ? 1 : 0;
	}
	metronomeGroup (true)->setInt ("InPlay", inPlay);
}

// ---- the grid ----

void TMetronome::resynchronise (double t)
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	clickTicks = snapTicks (transport->secondsToTicks (t));
	countInTarget = t;
	if (!signatureTrack)
		return;
	signatureTrack->ticksToBar (position, clickTicks);
	const double beatLength = beatTicks (position.denominator);
	// Whole ticks into the bar; the 1e-9 keeps a value a hair below a whole tick from being
	// floored to the one before.
	auto c = (int64)std::floor ((double)position.beat * beatLength + position.tick + 1e-9);
	const auto step = (int64)(useCountBase ? countBaseTicks () : beatLength);
	// Rounds up to a multiple of the step: beat 1 plus 100 ticks in 4/4 is 580, and (580 + 479) /
	// 480 * 480 = 960. An exact 480 stays 480. A step of 0 skips the rounding.
	if (step > 0)
		c = (c + step - 1) / step * step;
	clickTicks = (double)(position.barStart + c);
	// Resolved a second time because rounding up can leave the bar: in 3/4, 1060 ticks become
	// 1440, which is beat 0 of the next bar.
	signatureTrack->ticksToBar (position, clickTicks);
	const double d = transport->ticksToSeconds (clickTicks) - t;
	nextClickTime += d;
	lastProjectTime += d;
}

void TMetronome::locateTo (double t)
{
	nextClickTime = t;
	lastProjectTime = t;
	resynchronise (t);
	// The result is dropped on purpose: the schedule has just been rebuilt, so beatClick need not
	// react to a play order change from before this point.
	TEternalToProjectTransformer::instance ().checkPlayOrderChanged (playOrderSeen);
}

bool TMetronome::locate (const TTime& time)
{
	if (getTransportMode () == kExternal)
		return true;
	TGTransport* transport = TGTransport::current ();
	// A locate while stopped calls off a pending record with pre-roll; one during playback keeps
	// it.
	if (transport && transport->getPlayState () != TGTransport::kRunning)
		flags &= ~kRecordWithPreroll;
	locateTo (time.seconds ());
	return true;
}

bool TMetronome::start ()
{
	if (getTransportMode () == kExternal || prerollClickMode)
		return true;
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return true;
	leadTime = transport->getLatency () + 0.15;
	// Denominator 0 means position has no signature yet, so the grid is entered at the current
	// position first.
	if (position.denominator == 0)
		locateTo (transport->getPositionSeconds ());
	// locateTo left project seconds here; the offset makes them eternal and is cleared at once, so
	// that a second start does not add it again.
	nextClickTime += resumeOffset;
	resumeOffset = 0;
	nextClickClock = transport->hostTimeOf (nextClickTime);
	state = kRunning;
	// Schedules the first clicks now instead of waiting for the next timer tick.
	wake (nextClickClock);
	return true;
}

bool TMetronome::stop ()
{
	if (getTransportMode () == kExternal)
		return true;
	if (state != kCountingIn)
	{
		lastBeat = -1;
		state = kIdle;
	}
	flags &= ~kAfterPunchIn;
	countInEndClock = 0;
	return true;
}

void TMetronome::wake (double now)
{
	if (getTransportMode () == kExternal || !activated)
		return;
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	if (prerollClickMode && state == kRunning && now > nextClickClock - leadTime)
		return;
	if (state == kCountingIn)
	{
		for (int32 n = 0; n < kMaxClicksPerWake; n++)
		{
			// Checked before each click: the start is requested startLatency ahead of the end of
			// the count, and startAt is given the exact clock at which countInTarget must sound.
			if (now > countInEndClock - startLatency)
			{
				// Makes the first clicks after the count-in count as record clicks until the
				// transport reports recording.
				flags |= kAfterPunchIn;
				transport->startAt (TTime (secondsDomain, countInTarget), countInEndClock);
				transport->requestPunchIn ();
				// Neither counting nor running, so further wake-ups do nothing until start sets
				// kRunning.
				state = kCountInDone;
				return;
			}
			// Stops when the next click is not due yet, or when it falls within 10 ms of the end
			// clock: that beat is the first one of the running transport and would sound twice.
			if (!(now > nextClickClock - leadTime && std::fabs (nextClickClock - countInEndClock) >= 0.01))
				return;
			countInClick ();
		}
		return;
	}
	if (state != kRunning)
		return;
	// A click that falls due within the lead time is scheduled now; a late
	// wake-up catches up on every click it passed.
	for (int32 n = 0; n < kMaxClicksPerWake && now > nextClickClock - leadTime; n++)
		beatClick (now);
}

// Works out on which side of the punch points the pending click lies. Clicks are scheduled ahead,
// so isRecording tells the state at the playhead, not at the click.
void TMetronome::updatePunchFlags (TGTransport* transport)
{
	IMetronomeSwitches* switches = theSwitches.load ();
	const bool recording = transport->isRecording ();
	if ((flags & kAfterPunchIn) && recording)
		flags &= ~kAfterPunchIn;
	const double p = transport->getPositionSeconds ();
	const double n = transport->ticksToSeconds (clickTicks);
	if (!(flags & kAfterPunchIn) && !recording &&
	    (transport->isPunchInEnabled () ||
	     ((flags & kRecordWithPreroll) && switches && switches->getPrerollTime () > 0)))
	{
		// The record start with pre-roll is where punch-in is scheduled.
		const double punch = transport->getPunchInTime ();
		// True when the playhead is still before the punch but the click is not: playhead 9.9 s,
		// punch and click at 10.0 s.
		if (punch > p && n >= punch)
			flags |= kAfterPunchIn;
	}
	if ((flags & kAfterPunchOut) && !recording)
		flags &= ~kAfterPunchOut;
	else if (recording && transport->isPunchOutEnabled () && switches && switches->isPostrollAgreed () &&
	         switches->getPostrollTime () > 0)
	{
		const double punch = transport->getPunchOutTime ();
		if (punch > p && n >= punch)
			flags |= kAfterPunchOut;
	}
	if ((flags & kRecordWithPreroll) && recording)
		flags &= ~kRecordWithPreroll;
}

// Combines the recording state with the punch flags to get the state at the click: recording is on
// there if it is on now and no punch-out lies between, or off now with a punch-in between.
bool TMetronome::decideClick (TGTransport* transport)
{
	const bool recording = transport->isRecording ();
	const bool afterIn = (flags & kAfterPunchIn) != 0;
	const bool afterOut = (flags & kAfterPunchOut) != 0;
	bool clicks = false;
	// The pre-roll before a recording follows the precount switch alone, so it clicks even with
	// the metronome switch off.
	if ((flags & kRecordWithPreroll) && !recording && !afterIn && precountOn ())
		clicks = true;
	else if (metronomeOn ())
	{
		if (inPlay && ((!recording && !afterIn) || (recording && afterOut)))
			clicks = true;
		else if (inRecord && ((recording && !afterOut) || (!recording && afterIn)))
			clicks = true;
	}
	lastBeat = position.beat;
	return clicks;
}

void TMetronome::beatClick (double now)
{
	TGTransport* transport = TGTransport::current ();
	updatePunchFlags (transport);
	if (decideClick (transport))
	{
		// position still describes the click being emitted; it moves on only below. The tick is
		// tested too, because with a count base such as 3/8 a click can fall inside beat 0 without
		// being the start of the bar.
		const bool accent = position.beat == 0 && std::fabs (position.tick) <= kAccentTolerance;
		// With the audio click off nothing is emitted, but the grid still advances. The sample
		// position is eternal time times rate: 2.5 s at 48000 Hz is sample 120000.
		if (audioClick)
			emitClick (false, accent, (int64)(nextClickTime * transport->getSampleRate ()));
	}
	// Advance one step on the grid from the project time of this click.
	TEternalToProjectTransformer& mapping = TEternalToProjectTransformer::instance ();
	const double old = nextClickTime;
	const double p = mapping.transformTime (secondsDomain, nextClickTime);
	const double k = snapTicks (transport->secondsToTicks (p));
	const double step = useCountBase ? (double)countBaseTicks () : beatTicks (position.denominator);
	clickTicks = k + step;
	if (signatureTrack)
		signatureTrack->ticksToBar (position, clickTicks);
	// Only the project distance between the two grid points is added, so tempo changes on the way
	// are included. At a steady 120 BPM a step of 480 ticks adds 0.5 s.
	nextClickTime = old + transport->ticksToSeconds (clickTicks) - p;

	// A cycle jump between this click and the next puts the next one on the
	// first grid point at or after the jump target, at the eternal time the
	// jump happens. (Synchronising to the project time reached at the old
	// next click instead would skip every grid point between the jump target
	// and it: the first beat of the cycle would never click.)
	TProjectSlices slices;
	if (mapping.transformRange (secondsDomain, slices, old, nextClickTime))
		for (int32 i = 0; i < slices.count (); i++)
		{
			const TProjectSlice& slice = slices.at (i);
			// A click that sits exactly on the jump target makes the next range begin there again;
			// comparing with lastProjectTime keeps that jump from being handled twice.
			if ((slice.flags & TProjectSlice::kBeginsAtJumpTarget) && slice.projectStart != lastProjectTime)
			{
				// Both times are set before resynchronise, which shifts them on to the grid point.
				nextClickTime = slice.eternalStart ();
				lastProjectTime = slice.projectStart;
				resynchronise (slice.projectStart);
				break;
			}
			lastProjectTime = slice.projectEnd;
		}
	// The material ahead has changed order, so the pending click is placed anew from the play time
	// of this wake-up.
	if (mapping.checkPlayOrderChanged (playOrderSeen))
	{
		nextClickTime = transport->playTimeOf (now);
		lastProjectTime = mapping.transformTime (secondsDomain, nextClickTime);
		resynchronise (lastProjectTime);
	}
	nextClickClock = transport->hostTimeOf (nextClickTime);
}

// ---- count-in ----

void TMetronome::countIn ()
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	// No count wanted: the transport starts after its latency alone. The flag is raised only
	// around the two calls, so whatever they run inside sees a recording about to begin.
	if (prerollClickMode || !precountOn ())
	{
		flags |= kAfterPunchIn;
		transport->startAt (TTime (secondsDomain, countInTarget), transport->getClockTime () + transport->getLatency ());
		transport->requestPunchIn ();
		flags &= ~kAfterPunchIn;
		state = kCountInDone;
		return;
	}
	takeSignatureTrack (transport);
	leadTime = transport->getLatency () + 0.15;
	startLatency = transport->getLatency ();
	const double targetTicks = snapTicks (transport->secondsToTicks (countInTarget));
	SignatureBarInfo target;
	if (signatureTrack)
		signatureTrack->ticksToBar (target, targetTicks);
	countInPosition = target;
	countInPosition.bar -= precountBars;
	// The first click lies leadTime ahead, so it can be scheduled from here rather than from a
	// wake-up.
	countInStartClock = transport->getClockTime () + leadTime;
	// Counts on the signature track itself, with its own tempo and signature changes; countInTicks
	// is then an absolute project tick. Without a track, option 1 falls through to the fixed count
	// below.
	if (useSignatureOption == 1 && signatureTrack)
	{
		const double t = signatureTrack->barToTicks (countInPosition.bar, countInPosition.beat, countInPosition.tick);
		signatureTrack->ticksToBar (countInPosition, t);
		countInTicks = t;
		countInStartProject = transport->ticksToSeconds ((double)countInPosition.barStart);
		// With the target on a bar line at 8 s and two bars of 4/4 at 120 BPM, the bar starts at 4
		// s and the count lasts 4 s.
		countInEndClock = countInStartClock + countInTarget - countInStartProject;
	}
	else
	{
		if (useSignatureOption == 2)
		{
			countInPosition.numerator = (int16)signatureN;
			countInPosition.denominator = (int16)signatureD;
		}
		// The tempo at the target holds for the whole count.
		const double tempo = transport->getTempoAt (targetTicks);
		const double beatSeconds = beatTicks (countInPosition.denominator) / 480. / tempo * 60.;
		countInClickSeconds = useCountBase ? (double)countBaseTicks () / 480. / tempo * 60. : beatSeconds;
		// Two bars of 4/4 at 120 BPM: 4 * 2 * 0.5 = 4 s. For 6/8 a beat is 0.25 s, giving 6 * 2 *
		// 0.25 = 3 s.
		const double length = (double)countInPosition.numerator * (double)precountBars * beatSeconds;
		countInStartProject = countInTarget - length;
		countInEndClock = countInStartClock + length;
		// Ticks into the bar of the position the count-in starts from.
		countInTicks = (double)countInPosition.beat * beatTicks (countInPosition.denominator) + countInPosition.tick;
	}
	nextClickClock = countInStartClock;
	countInClick ();
	// Set last; the caller holds the task lock, so no wake-up sees a half-built count.
	state = kCountingIn;
}

// Emits the pending count-in click and computes the next one; wake decides beforehand whether it
// is due.
void TMetronome::countInClick ()
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	const bool trackMode = useSignatureOption == 1 && signatureTrack;
	const bool accent = trackMode ? countInPosition.beat == 0 && countInPosition.tick < 1e-9 : countInTicks < 1e-9;
	// The count is kept in host time, as the transport may be standing still, and is converted to
	// play time only for the sample position.
	if (audioClick)
		emitClick (true, accent, (int64)(transport->playTimeOf (nextClickClock) * transport->getSampleRate ()));
	const double step = useCountBase ? (double)countBaseTicks () : beatTicks (countInPosition.denominator);
	if (trackMode)
	{
		const double t = std::floor (countInTicks + step + 1e-9);
		signatureTrack->ticksToBar (countInPosition, t);
		countInTicks = t;
		// Maps the track to the clock: a click at project 4.5 s in a count that began at 4 s and
		// clock 100 falls at clock 100.5.
		nextClickClock = transport->ticksToSeconds (t) + countInStartClock - countInStartProject;
	}
	else
	{
		const double barLength = countInPosition.denominator == 0
		                             ? 1920.
		                             : 1920. / (double)countInPosition.denominator * (double)countInPosition.numerator;
		countInTicks += step;
		// Back to 0 at the bar line, which accents the next click. A target on the third beat of
		// 4/4 starts at 960 and goes 1440, then 0.
		if (countInTicks >= barLength - 1e-9)
			countInTicks = 0;
		nextClickClock += countInClickSeconds;
	}
}

void TMetronome::countInStop ()
{
	// Set to idle before the punch-out request, so no later wake-up continues the count or starts
	// the transport.
	state = kIdle;
	lastBeat = -1;
	if (TGTransport* transport = TGTransport::current ())
		transport->requestPunchOut ();
	countInEndClock = 0;
}

void TMetronome::emitClick (bool countIn, bool accent, int64 samplePosition)
{
	KpxAudioClick* click = KpxAudioClick::instance ();
	if (!click)
		return;
	// Count-in clicks must sound while the transport is stopped, so they take the immediate route;
	// beat clicks belong to playback.
	if (countIn)
		click->scheduleImmediateClick (accent, samplePosition);
	else
		click->scheduleClick (accent, samplePosition);
}
