// The transport device's reactions: what a change of one of its values
// does, its idle step, how it follows the transport, and its locate, cycle,
// nudge, marker, wind, record and count-in operations. Main thread.
#include "editors/transport/transportdevice.h"

#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/tdevicetempocontroller.h"
#include "timing/tcycletransformer.h"
#include "transport/tprojecttime.h"
#include "transport/tscrubclockprovider.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimelengthvalues.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// The transport's names for what the device asks of it, in one place.
namespace transportengine {

inline TGTransport* engine ()
{
	return TGTransport::current ();
}
/** Running: started or asked to start. */
inline bool isRunning (TGTransport* t)
{
	return t && (t->getPlayState () >= TGTransport::kStarted || t->getRequestedState () == TGTransport::kRunning);
}
inline int32 mode (TGTransport* t)
{
	return t ? t->getTransportMode () : ITransport::kInternal;
}
inline double clockTime (TGTransport* t)
{
	return t ? t->getClockTime () : 0.;
}
inline void setAutoStop (TGTransport* t, double at)
{
	if (t)
		t->setStopTime (true, at);
}
inline void cancelAutoStop (TGTransport* t)
{
	if (t)
		t->setStopTime (false, -1);
}
inline void setAutoPunchIn (TGTransport* t, bool on)
{
	if (t)
		t->setPunchInEnabled (on);
}
inline void setAutoPunchOut (TGTransport* t, bool on)
{
	if (t)
		t->setPunchOutEnabled (on);
}
inline void armPunchInAt (TGTransport* t, const TTime& time)
{
	if (t)
		t->scheduleRecordStart (time);
}
inline void queuePunchIn (TGTransport* t)
{
	if (t)
		t->requestPunchIn ();
}
inline void queuePunchOut (TGTransport* t)
{
	if (t)
		t->requestPunchOut ();
}
/** Where the transport stands once what it was asked is carried out:
 * the target of the last locate asked for (a locate waits for the timer's
 * tick, and until then the transport still stands at the last place),
 * else its position. */
inline TTime standsAt (TGTransport* t)
{
	return t->getRequestedState () == TGTransport::kLocated ? TTime (secondsDomain, t->getLocateTarget ())
	                                                        : t->getPosition ();
}
/** Asked to stop (or to locate, which stops it first) and still rolling:
 * the timer's tick has not carried the stop out yet. */
inline bool isStopping (TGTransport* t)
{
	return t && t->getPlayState () >= TGTransport::kStarted && t->getRequestedState () != TGTransport::kRunning;
}
/** The queued orders are carried out before the device goes on (on this
 * thread, at once, rather than waiting for the timer's tick). */
inline bool hasQueuedCommands (TGTransport* t)
{
	return t && t->hasPendingCommands ();
}
inline void setRestart (TGTransport* t)
{
	if (t)
		t->setRestartPending (true);
}
inline void setMode (TGTransport* t, int32 m)
{
	if (t && t->getTransportMode () != m)
		t->setTransportMode (m);
}

} // namespace transportengine

namespace te = transportengine;

//------------------------------------------------------------------------
// Value reactions
//------------------------------------------------------------------------

void TransportDevice::update (FUnknown* changed, int32 msg)
{
	if (followed && changed && changed == followedIdentity)
		followedChanged (msg);
	else
		PDevice::update (changed, msg);
}

void TransportDevice::followedChanged (int32 msg)
{
	if (msg == IDependent::kDestroyed)
	{
		followed = nullptr;
		followedIdentity = nullptr;
	}
	else if (msg == IDependent::kChanged)
	{
		const bool outermost = reactionDepth == 0;
		reactionDepth++;
		transportChanged ();
		reactionDepth--;
		// A notice of the transport moves the display position and the
		// lights, nothing else that is mirrored (the record light mirrors
		// itself at once): the display position is all that is left.
		if (outermost && atomicsDue)
		{
			requestedSeconds.store (displayPosition->getSeconds (), std::memory_order_release);
			atomicsDue = false;
		}
	}
}

void TransportDevice::updateFrom (CmObject* sender, int32 msg)
{
	if (followed && sender == static_cast<CmObject*> (followed))
	{
		followedChanged (msg);
		return;
	}
	if (msg == UValueFlags::kValueChanged && isValue (sender))
	{
		AtomicsBatch batch (*this);
		onValueChanged (static_cast<UValue*> (sender)->getTag ());
		return;
	}
	PDevice::updateFrom (sender, msg);
}

void TransportDevice::refreshFromEngine ()
{
	// The running flags follow the transport's notices; between a request
	// and its notice the transport's own state (atomics) already tells.
	TGTransport* t = te::engine ();
	if (!t || countIn)
		return;
	playing = te::isRunning (t);
	// A locate the transport was given elsewhere (not through the device)
	// is where the display stands, unless the user is moving it or the
	// device is giving the transport a locate of its own. A wind or a
	// shuttle moves the display on its own (the transport keeps the locate
	// that ended the last wind): that is followed by the idle step, and
	// snapping back to the old locate would pin the display there.
	if (!playing && !locatePending && t->getRequestedState () == TGTransport::kLocated && requestDeadline == 0 &&
	    !windingForward && !windingBackward && !windPending && te::mode (t) != ITransport::kShuttle &&
	    !displayPosition->isEditing () && !position->isEditing () &&
	    std::fabs (t->getLocateTarget () - displayPosition->getSeconds ()) > 1e-9)
	{
		const TTime target (secondsDomain, t->getLocateTarget ());
		displayPosition->setTime (target);
		position->setTime (target);
		lastRequested = displayPosition->getTime ();
	}
	if (t->isRecording () && record->getValue ())
		recording = true;
	else if (!playing && !t->isRecording ())
		recording = false;
}

void TransportDevice::onValueChanged (int32 tag)
{
	TGTransport* t = te::engine ();
	refreshFromEngine ();
	if (te::mode (t) == ITransport::kExternal)
	{
		updateButtons ();
		syncAtomics ();
		return;
	}
	switch (tag)
	{
	case kMarkerWindowTag:
		if (markerWindow->getValue () && getMarkerProvider ())
			getMarkerProvider ()->showMarkerWindow ();
		break;
	case kReturnToZeroTag:
	case kGotoEndTag:
		if (valueOn (tag))
		{
			auto command = adoptPtr (new GAction ("Transport", tag == kReturnToZeroTag ? "Return to Zero" : "Goto End"));
			auto msg = adoptPtr (new FMessage ("Interpret"));
			msg->setObject ("Action", command.get (), false);
			handleMessage (msg.get ());
			setOff (tag);
		}
		break;
	case kGotoNextMarkerTag:
	case kGotoPrevMarkerTag:
		if (valueOn (tag) && getMarkerProvider ())
			markerLocate (tag == kGotoNextMarkerTag);
		setOff (tag);
		break;
	case kStepBarTag:
	case kStepBackBarTag:
		if (valueOn (tag))
			nudge (tag == kStepBarTag ? 1 : -1, kNudgeBar);
		setOff (tag);
		break;
	case kToLeftLocatorTag:
	case kToRightLocatorTag:
		locate (tag == kToLeftLocatorTag ? cycleLeft->getTime () : cycleRight->getTime (), kLocateCommand);
		setOff (tag);
		break;
	case kSetLeftLocatorTag:
	case kSetRightLocatorTag:
		(tag == kSetLeftLocatorTag ? cycleLeft : cycleRight)->setTimeAndNotify (displayPosition->getTime ());
		setOff (tag);
		break;
	case kMarkerButtonLTag:
	case kMarkerButtonRTag:
		if (valueOn (tag))
		{
			const bool left = tag == kMarkerButtonLTag;
			press (anyModifierHeld () ? (left ? kSetLeftLocatorTag : kSetRightLocatorTag)
			                          : (left ? kToLeftLocatorTag : kToRightLocatorTag));
		}
		setOff (tag);
		break;
	case kStartTag:
		if (startValue->getValue ())
			startPressed ();
		break;
	case kStopTag:
		if (stopValue->getValue ())
			stopPressed ();
		else if (windingForward || windingBackward || windPending || recordWaitsForSync)
		{
			// The bar's Stop is lit while a wind runs (nothing plays): a
			// click turns its value off, and that is a press too, or the
			// wind went on until a second click. A release after a press
			// finds no wind left. So while a take armed under sync waits
			// for the time code: the click went nowhere and the wait on.
			stopValue->setValue (1);
			stopPressed ();
		}
		break;
	case kForwardTag:
	case kFastForwardTag:
	case kRewindTag:
	case kFastRewindTag:
		windReaction (tag);
		if (editMode->getValue () && t)
			t->notifyChanged (kChanged);
		break;
	case kRecordTag:
		recordPressedReaction ();
		break;
	case kPunchInTag:
		if (t)
		{
			t->setPunchInTime (punchInTime->getTime ());
			te::setAutoPunchIn (t, punchIn->getValue () != 0);
		}
		setTouched ();
		break;
	case kPunchOutTag:
		if (t)
		{
			t->setPunchOutTime (punchOutTime->getTime ());
			te::setAutoPunchOut (t, punchOut->getValue () != 0);
			if (recording && isOn (kStopAfterAutoPunchOut) && !punchOut->getValue ())
				te::cancelAutoStop (t);
		}
		setTouched ();
		break;
	case kCycleTag:
		cycleReaction ();
		break;
	case kTimeTag:
		positionEdited ();
		break;
	case kDisplayTimeTag:
		requestDeadline = te::clockTime (t) + 2.;
		break;
	case kTimeFormatTag:
	{
		if (t && t->getDisplayDomain ().getType () != timeFormat->getDomain ().getType ())
			t->setDisplayTimeFormat (timeFormat->getDomain ().getType ());
		// The first display given the second one's format: the second takes
		// the format the first left (the domain value still holds it), so the
		// two never show the same numbers.
		const TTimeDomain before (timeDomain->getDomain ());
		const int32 kind = TTimeDomainValue::formatKindOf (timeFormat->getDomain ().getType ());
		if (TTimeDomainValue::formatKindOf (timeFormat2->getDomain ().getType ()) == kind &&
		    TTimeDomainValue::formatKindOf (before.getType ()) != kind)
		{
			timeFormat2->setDomain (before);
			onValueChanged (kTimeFormat2Tag);
		}
		timeDomain->setDomain (timeFormat->getDomain ());
		preRoll->setDomain (timeFormat->getDomain ());
		postRoll->setDomain (timeFormat->getDomain ());
		setTouched ();
		break;
	}
	case kTimeFormat2Tag:
		timeDomain2->setDomain (timeFormat2->getDomain ());
		position2->setDomain (timeFormat2->getDomain ());
		break;
	case kSwapTimeFormatsTag:
		if (swapTimeFormats->getValue () &&
		    timeFormat->getDomain ().getType () != timeFormat2->getDomain ().getType ())
		{
			const TTimeDomain first (timeFormat->getDomain ());
			timeFormat->setDomain (timeFormat2->getDomain ());
			timeFormat2->setDomain (first);
			onValueChanged (kTimeFormatTag);
			onValueChanged (kTimeFormat2Tag);
		}
		setOff (tag);
		break;
	case kSignatureTag:
		if (t && t->getSignatureTrack ())
		{
			const double ticks = t->secondsToTicks (t->getPositionSeconds ());
			t->getSignatureTrack ()->setSignatureAt (int64 (ticks), int16 (signature->getNumerator ()),
			                                         int16 (signature->getDenominator ()));
			int32 n = 4, d = 4;
			t->getSignatureAt (ticks, n, d);
			signature->setRational (n, d);
		}
		break;
	case kPunchInTimeTag:
		if (t)
		{
			t->setPunchInTime (punchInTime->getTime ());
			if (punchIn->getValue ())
				te::setAutoPunchIn (t, true);
		}
		setTouched ();
		break;
	case kPunchOutTimeTag:
		if (t)
		{
			t->setPunchOutTime (punchOutTime->getTime ());
			if (punchOut->getValue ())
				te::setAutoPunchOut (t, true);
		}
		setTouched ();
		break;
	case kCycleLeftTag:
	case kCycleRightTag:
		if (t && t->isRecording ())
			readCycleFromTransport (); // the edit snaps back
		else
		{
			if (t)
				t->setCycle (cycleLeft->getTime (), cycleRight->getTime ());
			if (tag == kCycleLeftTag)
				punchInTime->setTimeAndNotify (cycleLeft->getTime ());
			else
				punchOutTime->setTimeAndNotify (cycleRight->getTime ());
			setTouched ();
		}
		break;
	case kPreRollTag:
	case kPostRollTag:
	case kEditModeTag:
		if (t)
			t->notifyChanged (kChanged);
		break;
	case kSyncActiveTag:
		syncReaction ();
		break;
	case kUsePreRollTag:
		if (usePreRoll->getValue () && precountOn->getValue ())
			press (kPrecountOnTag, false);
		if (commandKeyHeld ())
			usePostRoll->setValue (usePreRoll->getValue ());
		preRoll->setEnabled (usePreRoll->getValue () != 0);
		postRoll->setEnabled (usePostRoll->getValue () != 0);
		if (t)
			t->notifyChanged (kChanged);
		break;
	case kUsePostRollTag:
		if (commandKeyHeld ())
			usePreRoll->setValue (usePostRoll->getValue ());
		preRoll->setEnabled (usePreRoll->getValue () != 0);
		postRoll->setEnabled (usePostRoll->getValue () != 0);
		if (t)
			t->notifyChanged (kChanged);
		break;
	case kMetronomeOnTag:
		if (commandKeyHeld ())
		{
			metronomeOn->setValue (metronomeOn->getValue () ? 0 : 1);
			openMetronomeSetup ();
			break;
		}
		tellMetronomeSwitches ();
		setTouched ();
		break;
	case kPrecountOnTag:
		if (commandKeyHeld ())
		{
			if (usePreRoll->getValue () && !precountOn->getValue ())
				break;
			precountOn->setValue (precountOn->getValue () ? 0 : 1);
			openMetronomeSetup ();
			break;
		}
		if (precountOn->getValue ())
		{
			if (usePreRoll->getValue ())
				press (kUsePreRollTag, false);
		}
		else if (countIn)
			stopCountIn ();
		tellMetronomeSwitches ();
		setTouched ();
		break;
	case kNudgeUpTag:
	case kNudgeDownTag:
		if (valueOn (tag))
			nudge (tag == kNudgeUpTag ? 1 : -1, kNudgeDisplayUnit);
		setOff (tag);
		break;
	case kMidiRecordModeTag:
	case kMidiCycleRecordModeTag:
		resolveRecordModes (tag);
		break;
	case kOneButtonRecordTag:
		if (oneButtonRecordValue->getValue ())
			oneButtonRecord ();
		break;
	case kRecordLockTag:
		break;
	case kLocateMarkerMenuTag:
		if (locateMarkerMenu && locateMarkerMenu->getValue () > 0)
			locateToMarker (locateMarkerMenu->getValue ());
		break;
	default:
		if (tag >= kMarkerButton1Tag && tag < kMarkerButton1Tag + 15)
		{
			if (valueOn (tag))
			{
				const int32 n = tag - kMarkerButton1Tag + 1;
				if (anyModifierHeld ())
					setMarker (n);
				else
					locateToMarker (n);
			}
			setOff (tag);
		}
		break;
	}
	syncAtomics ();
}

//------------------------------------------------------------------------
// Buttons
//------------------------------------------------------------------------

void TransportDevice::updateButtons ()
{
	TGTransport* t = te::engine ();
	const bool external = te::mode (t) == ITransport::kExternal;
	// Plain switches: one that shows its state already is left as it is
	// (most refreshes change none of them).
	auto show = [] (UValue* button, bool on) {
		if (isLit (button) != on)
			button->setValue (on ? 1 : 0);
	};
	show (stopValue, (!playing || external) && !countIn);
	if (!startRequested)
		show (startValue, playing && !external);
	show (forward, windingForward);
	if (!windingForward)
		show (fastForward, false);
	show (rewind, windingBackward);
	if (!windingBackward)
		show (fastRewind, false);
	if (recording)
		recordWaitsForSync = false;
	if (!handlingRecordPress)
		show (record, recording || recordWaitsForSync);
	if (playing)
	{
		countIn = false;
		startRequested = false;
	}
	syncAtomics ();
}

//------------------------------------------------------------------------
// Start and stop
//------------------------------------------------------------------------

void TransportDevice::requestDue (bool& consumed)
{
	// A position request is pending until its deadline locates it.
	consumed = requestDeadline > 0;
	if (consumed)
		requestDeadline = 0;
}

namespace {

/** The locators lie too near together for a cycle (the cycle stage plays
 * straight through then). */
bool cycleTooShort (TGTransport& t)
{
	return std::fabs (t.getRightLocatorSeconds () - t.getLeftLocatorSeconds ()) <
	       TCycleTransformer::kShortestCycleSeconds;
}

} // namespace

void TransportDevice::startPressed ()
{
	TGTransport* t = te::engine ();
	if (countIn)
	{
		stopCountIn ();
		return;
	}
	if (te::mode (t) == ITransport::kShuttle)
	{
		shuttleStartDeadline = te::clockTime (t) + 1.;
		shuttleStarted = true;
		shuttleProvider->setRunHint (true);
		return;
	}
	if (windingForward || windingBackward)
	{
		if (commandTarget)
		{
			commandTarget->locate (position->getTime ());
			commandTarget->start ();
		}
		windingForward = windingBackward = false;
		shuttleProvider->stopScrub (false);
		updateButtons ();
		return;
	}
	if (!te::isRunning (t))
	{
		bool pending = false;
		requestDue (pending);
		if (pending)
		{
			startPosition = displayPosition->getTime ();
			shuttleProvider->setPosition (startPosition.seconds (), true);
		}
		else
			startPosition = position->getTime ();
		TTime from (startPosition);
		if (usePreRoll->getValue () && preRoll->getSeconds () > 0)
			from = TTime (secondsDomain, std::max (0., startPosition.seconds () - preRoll->getSeconds ()));
		if (commandTarget)
		{
			commandTarget->locate (from);
			startRequested = true;
			commandTarget->start ();
		}
		// Cycle left on while the locators came together: playback runs
		// straight through, which the lit switch would not say.
		if (t && t->isCycleSwitchedOn () && cycleTooShort (*t))
			UController::postPopupMessage (UController::instance (),
			                               getTranslatedLiteral ("Cycle is on, but the left and right locators are on "
			                                                     "one position: playback runs straight through. Set "
			                                                     "the locators apart to cycle."),
			                               4000);
	}
}

void TransportDevice::stopPressed ()
{
	TGTransport* t = te::engine ();
	lightPrerolling (false);
	if (oneButtonArmed)
	{
		punchOut->setValueAndNotify (0);
		oneButtonArmed = false;
	}
	if (te::mode (t) == ITransport::kShuttle && !shuttleProvider->isStopped ())
	{
		shuttleStopDeadline = te::clockTime (t) + 0.5;
		shuttleProvider->setRunHint (true);
		return;
	}
	const bool machinePending = machineClient != nullptr;
	if (std::exchange (recordWaitsForSync, false))
		record->setValue (0); // the wait for the time code is given up
	recordPressed = false;
	startRequested = false;
	shuttleProvider->stopScrub (false);
	leaveShuttleMode ();
	te::cancelAutoStop (t);
	shuttle->setValue (500);
	if (countIn)
		stopCountIn ();
	else if (stopValue->getValue ())
	{
		if (!te::isRunning (t) && !machinePending)
		{
			if (windingForward || windingBackward)
			{
				// Ending the wind asks for a locate to where it got, which
				// the transport takes later: the start is that place, not
				// where the transport still reports (the last locate).
				for (UValue* value : {forward, fastForward, rewind, fastRewind})
					value->setValueAndNotify (0);
				startPosition = position->getTime ();
				lastRequested = startPosition;
			}
			else if (t && t->getPositionSeconds () > startPosition.seconds () + 1e-9)
			{
				// A second Stop returns to where playback started.
				position->setTime (startPosition);
				if (commandTarget)
					commandTarget->locate (startPosition);
				displayPosition->setTime (startPosition);
				lastRequested = startPosition;
			}
		}
		else if (!te::isRunning (t))
		{
			startValue->setValue (0);
			stopValue->setValue (1);
			record->setValue (0);
		}
		else
		{
			// Locating the transport stops it first: where the stop is
			// followed by a locate of the transport below, that is its stop.
			const bool locatesBelow = !windingForward && !windingBackward && commandTarget &&
			                          commandTarget == static_cast<ITransport*> (t);
			if (commandTarget && !locatesBelow)
				commandTarget->stop ();
			if (recording && !isRecordLockOn ())
			{
				// The stop punches out: the record light goes with it.
				recording = false;
				record->setValue (0);
			}
			if (!windingForward && !windingBackward)
			{
				const TTime at = isOn (kReturnToStartOnStop) ? startPosition : (t ? t->getPosition () : position->getTime ());
				position->setTime (at);
				if (commandTarget == static_cast<ITransport*> (t) || isOn (kReturnToStartOnStop))
				{
					// Stopped in place, the transport stays where its stop
					// comes (the takes' end), not where it stood at the
					// press; the display follows it on its notice.
					if (commandTarget == static_cast<ITransport*> (t) && !isOn (kReturnToStartOnStop))
						t->stopInPlace ();
					else if (commandTarget)
						commandTarget->locate (position->getTime ());
					displayPosition->setTime (position->getTime ());
					lastRequested = position->getTime ();
				}
			}
			windingForward = windingBackward = windPending = false;
		}
	}
	machineCycleState = 0;
	updateButtons ();
}

bool TransportDevice::start ()
{
	if (!commandTarget)
		return true;
	if (machineClient)
	{
		commandTarget->start ();
		return true;
	}
	press (kStartTag);
	return playing || startRequested;
}

bool TransportDevice::stop ()
{
	machineCycleState = 0;
	TGTransport* t = te::engine ();
	// Under the record lock a recording is not stopped.
	if (isRecordLockOn () && t && t->isRecording ())
		return false;
	if (!commandTarget)
		return true;
	if (machineClient)
		commandTarget->stop ();
	else if (windingForward || windingBackward)
		displayPosition->setTime (TTime (secondsDomain, shuttleProvider->getPosition ()));
	startValue->setValue (0);
	press (kStopTag);
	requestDeadline = 0;
	if (record->getValue () && !isRecordLockOn ())
	{
		record->setValue (0);
		recording = false;
	}
	updateButtons ();
	return true;
}

//------------------------------------------------------------------------
// Record
//------------------------------------------------------------------------

void TransportDevice::setRecord (bool on)
{
	if (!on && isRecordLockOn ())
		return;
	press (kRecordTag, on);
}

void TransportDevice::recordPressedReaction ()
{
	TGTransport* t = te::engine ();
	shuttleProvider->stopScrub (false);
	recordPressed = true;
	handlingRecordPress = true;
	const bool on = record->getValue () != 0;
	if (!on)
		recordWaitsForSync = false;
	// Record pressed right after Stop, before the transport's tick carried
	// the stop out: the stop is carried out here, and the position and the
	// display follow it (refreshFromEngine), so that a new recording begins
	// where the stop left the transport (the end of the takes it cut),
	// with the pre-roll before it. Taken as a press while still recording,
	// it did nothing and the stop then put its light out (the press lost);
	// a start from where the press found the transport would begin inside
	// the takes just cut.
	if (on && te::isStopping (t))
	{
		runQueuedCommands (t);
		refreshFromEngine ();
	}
	if (!on || te::isRunning (t))
	{
		if (countIn)
			stopCountIn ();
		applyRecordState ();
		handlingRecordPress = false;
		updateButtons ();
		return;
	}
	if (syncActive->getValue () && timecodeSource)
	{
		// The transport its own command target: the time code starts it
		// (the source's lock), and the take punches in then; the record
		// light stays lit while it waits, and the source tells the wait.
		if (commandTarget == static_cast<ITransport*> (t))
			recordWaitsForSync = true;
		else
		{
			if (!(usePreRoll->getValue () && preRoll->getSeconds () > 0))
				commandTarget->start ();
			else
			{
				locate (TTime (secondsDomain, std::max (0., displayPosition->getSeconds () - preRoll->getSeconds ())),
				        kLocateCommand);
				applyRecordState ();
			}
		}
		handlingRecordPress = false;
		updateButtons ();
		return;
	}
	bool due = false;
	requestDue (due);
	if (due)
	{
		startPosition = displayPosition->getTime ();
		if (commandTarget)
			commandTarget->locate (startPosition);
		shuttleProvider->setPosition (startPosition.seconds (), true);
	}
	else
		startPosition = position->getTime ();
	TTime recordStart (startPosition);
	if (recordFromLeftLocator->getValue ())
		recordStart = startPosition = cycleLeft->getTime ();
	if (isOn (kStopAfterAutoPunchOut) && punchOut->getValue () && recordStart.seconds () < cycleRight->getSeconds () &&
	    t && !t->isCycleSwitchedOn ())
		te::setAutoStop (t, cycleRight->getSeconds () + (usePostRoll->getValue () ? postRoll->getSeconds () : 0.));
	TMetronome* click = metronome ? metronome : TMetronome::instance ();
	if (click && precountOn->getValue () && !(usePreRoll->getValue () && preRoll->getSeconds () > 0) && !countIn)
	{
		startPosition = alignToBar (recordStart);
		locate (startPosition, kLocateCommand);
		runQueuedCommands (t);
		startCountIn ();
	}
	else
	{
		sendMetronome ("Record with Preroll", usePreRoll->getValue () && preRoll->getSeconds () > 0 ? 1 : 0);
		if (countIn)
			stopCountIn ();
		if (recordFromLeftLocator->getValue ())
		{
			locate (cycleLeft->getTime (), kLocateCommand);
			runQueuedCommands (t);
		}
		applyRecordState ();
	}
	handlingRecordPress = false;
	updateButtons ();
}

void TransportDevice::applyRecordState ()
{
	TGTransport* t = te::engine ();
	const bool on = record->getValue () != 0;
	if (on && !recording)
	{
		if (te::isRunning (t))
		{
			lightPrerolling (false);
			te::queuePunchIn (t);
		}
		else if (usePreRoll->getValue () && preRoll->getSeconds () > 0)
		{
			bool due = false;
			requestDue (due);
			if (due)
				startPosition = displayPosition->getTime ();
			const TTime from (secondsDomain, std::max (0., startPosition.seconds () - preRoll->getSeconds ()));
			if (commandTarget)
			{
				commandTarget->locate (from);
				commandTarget->start ();
			}
			runQueuedCommands (t);
			lightPrerolling (true);
			te::armPunchInAt (t, startPosition);
			playing = true;
			recording = true;
			if (!handlingRecordPress)
				updateButtons ();
			return;
		}
		else
		{
			sendMetronome ("WillRecord");
			startPosition = displayPosition->getTime ();
			if (commandTarget)
			{
				commandTarget->locate (startPosition);
				commandTarget->start ();
			}
			te::queuePunchIn (t);
			playing = true;
		}
		recording = true;
	}
	else if (!on && recording)
	{
		if (isOn (kDeactivatePunchInOnStop))
		{
			punchIn->setValue (0);
			te::setAutoPunchIn (t, false);
		}
		te::queuePunchOut (t);
		recording = false;
	}
	// A press of record refreshes the buttons itself as it ends.
	if (!handlingRecordPress)
		updateButtons ();
}

void TransportDevice::oneButtonRecord ()
{
	const double left = cycleLeft->getSeconds ();
	const double right = cycleRight->getSeconds ();
	oneButtonRecordValue->setValue (0);
	if (left < 0 || right <= left)
		return;
	if (cycle->getValue ())
		press (kCycleTag, false);
	punchOutTime->setTimeAndNotify (cycleRight->getTime ());
	press (kPunchOutTag, true);
	oneButtonArmed = true;
	setRecord (true);
}

//------------------------------------------------------------------------
// Count-in
//------------------------------------------------------------------------

void TransportDevice::startCountIn ()
{
	countIn = true;
	recording = true;
	playing = false;
	windingForward = windingBackward = false;
	updateButtons ();
	countIn = true; // updateButtons clears it only while playing
	sendMetronome ("CountIn");
}

void TransportDevice::stopCountIn ()
{
	countIn = false;
	playing = false;
	recording = false;
	windingForward = windingBackward = false;
	updateButtons ();
	sendMetronome ("CountInStop");
}

void TransportDevice::sendMetronome (const char8* id, int32 state)
{
	TMetronome* click = metronome ? metronome : TMetronome::instance ();
	if (!click)
		return;
	// The metronome reads the switches and rolls from their mirrors.
	if (atomicsDue)
		publishAtomics ();
	auto msg = adoptPtr (new FMessage (id));
	if (state >= 0)
		msg->setInt ("State", state);
	click->handleMessage (msg.get ());
}

void TransportDevice::tellMetronomeSwitches ()
{
	publishAtomics ();
	sendMetronome (metronomeOn->getValue () || precountOn->getValue () ? "Activate" : "Deactivate");
}

TTime TransportDevice::alignToBar (const TTime& time)
{
	TGTransport* t = te::engine ();
	ISignatureTrack* track = t ? t->getSignatureTrack () : nullptr;
	if (!track)
		return time;
	SignatureBarInfo info;
	const double ticks = t->secondsToTicks (time.seconds ());
	if (!track->ticksToBar (info, ticks))
		return time;
	const double beat = info.denominator > 0 ? 1920. / info.denominator : 480.;
	return TTime (secondsDomain, t->ticksToSeconds (double (info.barStart) + beat));
}

//------------------------------------------------------------------------
// Winding
//------------------------------------------------------------------------

void TransportDevice::windWhileKeyHeld (int32 tag, const UKeyCode* key)
{
	UValue* value = getParameterValue (tag);
	if (!value)
		return;
	if (!key)
	{
		value->setValueAndNotify (value->getValue () ? 0 : 1);
		return;
	}
	if (!value->getValue ())
		value->setValueAndNotify (1);
	// The wind lasts while the key is held: its release, another key, the
	// window losing the keyboard or closing all end the wait.
	bool released = true;
	if (UController* controller = UController::instance ())
		released = controller->waitForKeyRelease (*key);
	value->setValueAndNotify (0);
	// Cut short while still held (the key that did it is dispatched after
	// the wait), the wind ends as a Stop during a wind ends it: its end is
	// the start position. Else that key's Stop took the wind as over and,
	// stopped, returned to where playback last started (zero in a new
	// project) instead of staying where the wind got to.
	if (!released)
	{
		startPosition = position->getTime ();
		lastRequested = startPosition;
	}
}

void TransportDevice::windReaction (int32 tag)
{
	TGTransport* t = te::engine ();
	const bool forwards = tag == kForwardTag || tag == kFastForwardTag;
	UValue* plain = forwards ? forward : rewind;
	UValue* fast = forwards ? fastForward : fastRewind;
	UValue* otherPlain = forwards ? rewind : forward;
	UValue* otherFast = forwards ? fastRewind : fastForward;
	bool& windingHere = forwards ? windingForward : windingBackward;
	bool& windingThere = forwards ? windingBackward : windingForward;
	UValue* changed = getParameterValue (tag);
	if (recording)
	{
		windingForward = windingBackward = false;
		shuttleProvider->stopScrub (false);
		if (changed && changed->getValue ())
			tellPositionKept (); // the press; its release says nothing
		updateButtons ();
		return;
	}
	if (changed && changed->getValue ())
	{
		if (windingHere && windingThere)
		{
			windingHere = windingThere = false;
			shuttleProvider->stopScrub (false);
			updateButtons ();
			return;
		}
		if (!windingHere)
		{
			double speed = windSpeed;
			if (fast->getValue () || (plain->getValue () && shiftHeld ()))
				speed *= fastWindFactor;
			if (!forwards)
				speed = -speed;
			if (machineClient)
			{
				windingThere = false;
				otherPlain->setValue (0);
				otherFast->setValue (0);
				if (machineClient->wind (speed))
				{
					windPending = true;
					updateButtons ();
					return;
				}
				machineWind = true;
				if (commandTarget)
					commandTarget->stop ();
			}
			else if (te::isRunning (t) && isOn (kStopPlaybackWhileWinding) && commandTarget)
				commandTarget->stop ();
			if (te::mode (t) == ITransport::kInternal)
				shuttleProvider->scrubTo (false, -1, displayPosition->getSeconds (), speed);
			windingThere = false;
			otherPlain->setValue (0);
			otherFast->setValue (0);
			windingHere = true;
		}
	}
	// The value that went off ends the wind of its direction (the plain
	// value is lit during a fast wind too).
	else if (windingHere || windPending)
	{
		plain->setValue (0);
		fast->setValue (0);
		endWind (forwards);
	}
	updateButtons ();
}

void TransportDevice::endWind (bool forwards)
{
	TGTransport* t = te::engine ();
	const bool wasRunning = te::isRunning (t);
	if (wasRunning)
		te::setRestart (t);
	// Where the provider has got to since the last idle step (a wind of
	// ours moves it: it is not at rest).
	const TTime at (secondsDomain, shuttleProvider->getPosition ());
	if (!shuttleProvider->isStopped ())
		displayPosition->setTime (at);
	if (machineClient)
	{
		machineClient->wind (0);
		machineWind = false;
	}
	else if (commandTarget)
		commandTarget->locate (displayPosition->getTime ());
	position->setTime (displayPosition->getTime ());
	if (wasRunning && commandTarget)
		commandTarget->start ();
	(forwards ? windingForward : windingBackward) = false;
	windPending = false;
	shuttleProvider->stopScrub (false);
	shuttleProvider->setPosition (displayPosition->getSeconds (), true);
}

void TransportDevice::leaveShuttleMode ()
{
	TGTransport* t = te::engine ();
	if (te::mode (t) != ITransport::kInternal)
	{
		te::setMode (t, ITransport::kInternal);
		shuttleProvider->modeChanged (false);
	}
}

//------------------------------------------------------------------------
// Scrubbing with the mouse
//------------------------------------------------------------------------

bool TransportDevice::beginMouseScrub (const TTime& at)
{
	TGTransport* t = te::engine ();
	if (mouseScrubbing)
		return true;
	if (!t || !commandTarget || machineClient || recording || countIn || record->getValue () ||
	    te::mode (t) == ITransport::kExternal || (syncActive->getValue () && timecodeSource))
		return false;
	if (windingForward || windingBackward || te::isRunning (t))
		stop ();
	runQueuedCommands (t);
	shuttleProvider->stopScrub (true);
	// Located while still in the normal mode: the engine and the disk
	// tracks move there before the provider takes over.
	const TTime from (secondsDomain, std::max (0., at.seconds ()));
	locate (from, kLocateCommand);
	runQueuedCommands (t);
	te::setMode (t, ITransport::kShuttle);
	shuttleProvider->modeChanged (true);
	shuttleProvider->setPosition (from.seconds (), true);
	mouseScrubbing = true;
	return true;
}

void TransportDevice::mouseScrubTo (const TTime& target)
{
	if (!mouseScrubbing)
		return;
	const double at = shuttleProvider->getPosition ();
	const double distance = std::max (0., target.seconds ()) - at;
	// Within a sample of the mouse the scrub rests.
	const TGTransport* t = te::engine ();
	const double rate = t ? t->getSampleRate () : 44100.;
	const double speed = std::fabs (distance) * rate < 1.
	                         ? 0.
	                         : std::clamp (distance / kMouseScrubReach, -kMaxMouseScrubSpeed, kMaxMouseScrubSpeed);
	shuttleProvider->scrubTo (true, -1, at, speed);
	displayPosition->setTime (TTime (secondsDomain, at));
}

void TransportDevice::endMouseScrub (const TTime& at)
{
	if (!mouseScrubbing)
		return;
	mouseScrubbing = false;
	shuttleProvider->stopScrub (true);
	leaveShuttleMode ();
	locate (TTime (secondsDomain, std::max (0., at.seconds ())), kLocateCommand);
	runQueuedCommands (te::engine ());
	updateButtons ();
}

//------------------------------------------------------------------------
// Locates
//------------------------------------------------------------------------

void TransportDevice::positionEdited ()
{
	TGTransport* t = te::engine ();
	if (recording)
	{
		// A typed position: the take runs on, the display shows it again
		// at the next idle step.
		tellPositionKept ();
		return;
	}
	if (te::mode (t) == ITransport::kShuttle)
	{
		if (commandTarget)
			commandTarget->locate (position->getTime ());
		shuttleProvider->setPosition (position->getSeconds (), true);
		return;
	}
	const bool editing = position->isEditing ();
	if (!editGesture)
	{
		gestureWasRunning = te::isRunning (t);
		if (editing)
			editGesture = true;
	}
	if (gestureWasRunning && !editGesture)
		te::setRestart (t);
	if (commandTarget && !(machineClient && fromDeviceLocate))
		commandTarget->locate (position->getTime ());
	locatePending = false;
	if (editing)
		return;
	if (gestureWasRunning)
	{
		startPosition = position->getTime ();
		if (commandTarget)
			commandTarget->start ();
	}
	editGesture = false;
}

bool TransportDevice::refuseLocateWhileRecording ()
{
	TGTransport* t = te::engine ();
	if (!recording && !(t && t->isRecording ()))
		return false;
	tellPositionKept ();
	return true;
}

void TransportDevice::tellPositionKept ()
{
	const uint32 now = UController::getTickCount ();
	const bool sameBurst =
	    locateRefused && UController::ticksBetween (lastLocateRefusal, now) < kRefusalBurstMilliseconds;
	lastLocateRefusal = now;
	locateRefused = true;
	if (!sameBurst)
		tellHostTransient (getTranslatedLiteral (kPositionKeptText), kPositionKeptMilliseconds);
}

void TransportDevice::locate (const TTime& located, int32 reason)
{
	TGTransport* t = te::engine ();
	if (!commandTarget)
		return;
	// Every locate of a gesture comes here (Home, End, the locator and
	// marker keys, a click in an editor): while a take records the tape
	// runs on and the position stays.
	if (refuseLocateWhileRecording ())
		return;
	// A place in the play order is the project time it plays.
	const TTime time = TEternalToProjectTransformer::instance ().toProject (located);
	if (machineClient)
	{
		if (reason == 0 || (reason >= 2 && reason <= 5))
		{
			commandTarget->locate (time);
			if (t && commandTarget != static_cast<ITransport*> (t))
				t->locate (time);
			return;
		}
		if (reason == 8 || reason == 9)
		{
			commandTarget->locate (time);
			return;
		}
	}
	requestDeadline = 0;
	if (te::mode (t) == ITransport::kShuttle && !shuttleProvider->acceptsLocate ())
		return;
	leaveShuttleMode ();
	// The position's notice comes back here at once; until the transport
	// has it, the place it still stands at is no locate from elsewhere.
	locatePending = true;
	fromDeviceLocate = true;
	position->setTimeAndNotify (time);
	fromDeviceLocate = false;
	locatePending = false;
	displayPosition->setTime (position->getTime ());
	lastRequested = position->getTime ();
	shuttleProvider->setPosition (position->getSeconds (), true);
	shuttle->setValue (500);
	shuttle->setEditing (false);
	jog->setEditing (false);
	syncAtomics ();
}

void TransportDevice::locateKeepPlaying (const TTime& time)
{
	TGTransport* t = te::engine ();
	if (!machineClient)
	{
		const bool wasRunning = te::isRunning (t);
		if (wasRunning)
			te::setRestart (t);
		locate (time, kLocateCommand);
		if (wasRunning && commandTarget)
			commandTarget->start ();
		return;
	}
	if (!te::isRunning (t))
	{
		locate (time, kLocateCommand);
		return;
	}
	te::setRestart (t);
	commandTarget->stop ();
	locate (time, kLocateCommand);
	commandTarget->start ();
}

void TransportDevice::requestPosition (const TTime& time, bool force)
{
	if (!onOwnerThread ())
	{
		// From another thread (time code): the main thread applies it.
		auto* posted = new FMessage ("RequestPosition");
		posted->setFloat ("Seconds", time.seconds ());
		posted->setInt ("Forced", force ? 1 : 0);
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), posted);
		else
			posted->release ();
		return;
	}
	TGTransport* t = te::engine ();
	if (machineClient && !force && !windingForward && (machineFlags & kMachineFollowsMouse))
	{
		commandTarget->locate (time);
		return;
	}
	TEternalToProjectTransformer::instance ().setProjectPosition (time);
	requestDeadline = te::clockTime (t) + 2.;
	displayPosition->setTime (time);
	if (t && !te::isRunning (t) && force)
		requestDeadline = te::clockTime (t); // due at once
	syncAtomics ();
}

void TransportDevice::requestPositionIdle ()
{
	if (!machineWind && !(te::mode (te::engine ()) == ITransport::kShuttle))
		requestPosition (displayPosition->getTime (), true);
}

void TransportDevice::readCycleFromTransport ()
{
	if (TGTransport* t = te::engine ())
	{
		// Every notice of the transport comes here; its locators seldom
		// moved: a locator that shows them already is left alone.
		if (cycleLeft->getSeconds () != t->getLeftLocatorSeconds ())
			cycleLeft->setTime (t->getLeftLocator ());
		if (cycleRight->getSeconds () != t->getRightLocatorSeconds ())
			cycleRight->setTime (t->getRightLocator ());
	}
}

void TransportDevice::setCycle (const TTime& left, const TTime& right, bool startIt)
{
	TGTransport* t = te::engine ();
	if (!t || t->isRecording ())
		return;
	const double wasLeft = cycleLeft->getTime ().seconds (), wasRight = cycleRight->getTime ().seconds ();
	t->setCycle (left, right);
	readCycleFromTransport ();
	// Locators set this way (the ruler's drag, Locators to Selection, a
	// recalled cycle marker) are the project's as much as typed ones: the
	// save must write them, and Quit ask for it.
	if (cycleLeft->getTime ().seconds () != wasLeft || cycleRight->getTime ().seconds () != wasRight)
		setTouched ();
	punchInTime->setTime (cycleLeft->getTime ());
	punchOutTime->setTime (cycleRight->getTime ());
	t->setPunchInTime (punchInTime->getTime ());
	t->setPunchOutTime (punchOutTime->getTime ());
	if (startIt)
	{
		setCycleOn (true);
		TTime from (cycleLeft->getTime ());
		if (usePreRoll->getValue ())
			from = TTime (secondsDomain, std::max (0., from.seconds () - preRoll->getSeconds ()));
		locate (from, kLocateCommand);
		press (kStartTag);
	}
}

void TransportDevice::setCycleOn (bool on)
{
	if (on && oneButtonArmed)
		return;
	press (kCycleTag, on);
}

bool TransportDevice::isCycleOn ()
{
	if (machineClient && (machineFlags & kMachineAllowCycle))
		return false;
	return cycle->getValue () != 0;
}

void TransportDevice::cycleReaction ()
{
	TGTransport* t = te::engine ();
	if (oneButtonArmed)
	{
		cycle->setValue (0);
		return;
	}
	if (!recording && t)
	{
		const bool on = cycle->getValue () != 0;
		if (machineClient && (machineFlags & kMachineAllowCycle))
		{
			cycleMirror->setValue (on ? 1 : 0);
			t->setCycleSwitch (false);
		}
		else if (on && !t->isCycleSwitchedOn () && cycleTooShort (*t))
		{
			// Locators on one position make no cycle (playback would run
			// straight through under a lit switch): refused, and told.
			cycle->setValue (0);
			UController::postPopupMessage (UController::instance (),
			                               getTranslatedLiteral ("Cycle stays off: the left and right locators are on "
			                                                     "one position, so there is no cycle to play. Set the "
			                                                     "locators apart first."),
			                               4000);
		}
		else
		{
			t->setCycleSwitch (on);
			if (!machineClient)
				cycle->setValue (t->isCycleSwitchedOn () ? 1 : 0);
		}
		cycleMirror->setValue (cycle->getValue ());
	}
	setTouched ();
}

void TransportDevice::nudge (int32 direction, int32 kind)
{
	TGTransport* t = te::engine ();
	if (t && recording)
	{
		tellPositionKept ();
		return;
	}
	if (!t || te::mode (t) != ITransport::kInternal)
		return;
	const int32 step = direction >= 0 ? 1 : -1;
	if (kind == kNudgeDisplayUnit)
	{
		const int32 format = t->getDisplayDomain ().getType ();
		if ((format >= 2 && format <= 7) || (format >= 11 && format <= 15))
			kind = kNudgeFrame;
		else if (format == TTimeDomain::kTicks || format == TTimeDomain::kBars)
			kind = kNudgeBar;
		else
		{
			const TTimeDomain domain (t->getDisplayDomain ());
			const double value = position->getTime ().valueIn (domain) + step;
			locate (TTime (domain, value), kLocateNudge);
			return;
		}
	}
	if (kind == kNudgeFrame)
	{
		if (te::isRunning (t) && commandTarget)
		{
			commandTarget->stop ();
			playing = false;
		}
		const double fps = t->getFramesPerSecond ();
		if (fps <= 0)
			return;
		const double frame = std::floor (position->getSeconds () * fps + 0.49999999) + step;
		locate (TTime (secondsDomain, frame / fps), kLocateNudge);
		return;
	}
	ISignatureTrack* track = t->getSignatureTrack ();
	if (!track)
		return;
	const double ticks = t->secondsToTicks (position->getSeconds ());
	SignatureBarInfo info;
	if (!track->ticksToBar (info, ticks))
		return;
	const double tolerance = 0.001;
	const double at = position->getSeconds ();
	double target;
	if (step > 0)
	{
		target = t->ticksToSeconds (double (info.barEnd));
		if (std::fabs (target - at) < tolerance)
		{
			SignatureBarInfo next;
			target = track->ticksToBar (next, double (info.barEnd)) ? t->ticksToSeconds (double (next.barEnd)) : target;
		}
	}
	else
	{
		target = t->ticksToSeconds (double (info.barStart));
		const double nextStart = t->ticksToSeconds (double (info.barEnd));
		if (std::fabs (at - target) < tolerance || std::fabs (nextStart - at) < tolerance)
		{
			// On a bar start (or a hair before the next one): the bar before.
			const double from = std::fabs (nextStart - at) < tolerance ? double (info.barEnd) : double (info.barStart);
			SignatureBarInfo before;
			if (track->ticksToBar (before, from - 1))
				target = t->ticksToSeconds (double (before.barStart));
		}
	}
	locate (TTime (secondsDomain, std::max (0., target)), kLocateNudge);
}

//------------------------------------------------------------------------
// Markers
//------------------------------------------------------------------------

void TransportDevice::markerLocate (bool next)
{
	double at = displayPosition->getSeconds ();
	if (getMarkerProvider ()->findAdjacentMarkerTime (!next, at))
	{
		if (setCycleOnLocateMarker->getValue ())
			followCycleMarker (at);
		locate (TTime (secondsDomain, at), kLocateCommand);
	}
	else if (next)
	{
		auto command = adoptPtr (new GAction ("Transport", "Goto End"));
		auto msg = adoptPtr (new FMessage ("Interpret"));
		msg->setObject ("Action", command.get (), false);
		handleMessage (msg.get ());
	}
	else
		locate (TTime (secondsDomain, 0.), kLocateCommand);
}

void TransportDevice::locateToMarker (int32 n)
{
	if (!getMarkerProvider ())
		return;
	if (getMarkerProvider ()->countPositionMarkers () == 0)
	{
		locateToCycleMarker (n);
		return;
	}
	double at = 0;
	if (!getMarkerProvider ()->getPositionMarkerTime (n, at))
		return;
	if (setCycleOnLocateMarker->getValue ())
		followCycleMarker (at);
	locate (TTime (secondsDomain, at), kLocateCommand);
}

void TransportDevice::locateToCycleMarker (int32 n)
{
	if (!getMarkerProvider () || getMarkerProvider ()->countCycleMarkers () == 0)
		return;
	double start = 0, end = 0;
	if (!getMarkerProvider ()->getCycleMarkerRange (n, start, end))
		return;
	if (setCycleOnLocateMarker->getValue ())
		followCycleMarker (start);
	locate (TTime (secondsDomain, start), kLocateCommand);
}

void TransportDevice::recallCycleMarker (int32 n)
{
	double start = 0, end = 0;
	if (getMarkerProvider () && getMarkerProvider ()->getCycleMarkerRange (n, start, end))
		setCycle (TTime (secondsDomain, start), TTime (secondsDomain, end), false);
}

void TransportDevice::followCycleMarker (double seconds)
{
	if (!getMarkerProvider ())
		return;
	const int32 count = getMarkerProvider ()->countCycleMarkers ();
	for (int32 id = 1, found = 0; found < count && id <= 2500; id++)
	{
		double start = 0, end = 0;
		if (!getMarkerProvider ()->getCycleMarkerRange (id, start, end))
			continue;
		found++;
		if (std::fabs (start - seconds) <= 0.0001)
			setCycle (TTime (secondsDomain, start), TTime (secondsDomain, end), false);
	}
}

void TransportDevice::setMarker (int32 n)
{
	if (getMarkerProvider () && n > 0)
		getMarkerProvider ()->setPositionMarker (n, displayPosition->getSeconds ());
}

//------------------------------------------------------------------------
// Following the transport
//------------------------------------------------------------------------

void TransportDevice::transportChanged ()
{
	TGTransport* t = te::engine ();
	if (!t)
		return;
	forceRefresh = true;
	const bool wasPlaying = playing;
	// Stopped, the display shows where the transport stands, or where a
	// locate on its way puts it: a notice that comes before the locate is
	// carried out (a new project's tracks, or one posted before the locate)
	// would bring back the place it leaves, and the idle step would locate
	// the transport there again.
	if (!te::isRunning (t))
		if (const TTime stands = te::standsAt (t); displayPosition->getSeconds () != stands.seconds ())
			displayPosition->setTime (stands);
	cycle->setValue (machineClient && (machineFlags & kMachineAllowCycle) ? cycleMirror->getValue ()
	                                                                       : (t->isCycleSwitchedOn () ? 1 : 0));
	playing = t->getPlayState () >= TGTransport::kStarted;
	if (!countIn)
		recording = t->isRecording ();
	else
		recording = true;
	readCycleFromTransport ();
	if (wasPlaying && !playing && isOn (kDeactivatePunchInOnStop) && punchIn->getValue ())
	{
		punchIn->setValue (0);
		te::setAutoPunchIn (t, false);
	}
	// The tempo controller and the signature follow at the next idle step:
	// a press brings several change messages, each would look them up.
	tempoRefreshPending = true;
	const TTimeDomain& format = timeFormat->getDomain ();
	if (format.getType () == TTimeDomain::kTicks)
		position->notifyChanged (UValueFlags::kValueChanged);
	preRoll->setDomain (format);
	postRoll->setDomain (format);
	// The second display holds a domain of its own: a frame rate or sample
	// rate the project set after it was chosen is brought in here (it
	// showed the attach's 25 fps beside a 30 fps project).
	timeDomain2->setDomain (timeFormat2->getDomain ());
	position2->setDomain (timeFormat2->getDomain ());
	if (recording && isOn (kStopAfterAutoPunchOut) && punchOut->getValue () && !t->isCycleActive () &&
	    startPosition.seconds () < cycleRight->getSeconds ())
		te::setAutoStop (t, cycleRight->getSeconds () + (usePostRoll->getValue () ? postRoll->getSeconds () : 0.));
	updateButtons ();
}

//------------------------------------------------------------------------
// The idle step
//------------------------------------------------------------------------

void TransportDevice::idle ()
{
	TGTransport* t = te::engine ();
	refreshFromEngine ();
	if (machineClient && cycle->getValue () && cycleMirror->getValue () && (machineFlags & kMachineAllowCycle))
		machineCycleStep ();
	const double now = te::clockTime (t);
	if (te::mode (t) == ITransport::kShuttle)
	{
		displayPosition->setTime (TTime (secondsDomain, shuttleProvider->getPosition ()));
		if (shuttleProvider->isStopped ())
		{
			if (commandTarget)
				commandTarget->stop ();
			locate (displayPosition->getTime (), kLocateCommand);
			if (shuttleStarted && commandTarget)
				commandTarget->start ();
		}
	}
	else if (windingBackward)
	{
		const double at = shuttleProvider->getPosition ();
		displayPosition->setTime (TTime (secondsDomain, at));
		if (at <= 0)
		{
			// Rewinding stops by itself at zero.
			rewind->setValueAndNotify (0);
			fastRewind->setValueAndNotify (0);
		}
	}
	else if (windingForward)
		displayPosition->setTime (TTime (secondsDomain, shuttleProvider->getPosition ()));
	else if (t && te::isRunning (t))
	{
		if (!te::hasQueuedCommands (t) && !position->isEditing () && !displayPosition->isEditing ())
			displayPosition->setTime (t->getPosition ());
	}
	else if (requestDeadline > 0 && now >= requestDeadline)
	{
		requestDeadline = 0;
		if (std::fabs (displayPosition->getSeconds () - lastRequested.seconds ()) > 1e-9)
		{
			if (machineClient && t)
				t->locate (displayPosition->getTime ());
			else
				locate (displayPosition->getTime (), kLocateCommand);
			lastRequested = displayPosition->getTime ();
		}
	}
	if (shuttleStartDeadline > 0 && now >= shuttleStartDeadline)
	{
		shuttleStartDeadline = 0;
		shuttleStarted = false;
		shuttleProvider->setRunHint (false);
	}
	if (shuttleStopDeadline > 0 && now >= shuttleStopDeadline)
	{
		shuttleStopDeadline = 0;
		shuttleProvider->setRunHint (false);
	}
	double shown = displayPosition->getSeconds ();
	if (shown < 0)
	{
		displayPosition->setTime (TTime (secondsDomain, 0.));
		shown = displayPosition->getSeconds ();
	}
	bool displayMoved = false; // by a press or a locate below: mirrored afresh
	// Playback past the project's end stops (a take runs on). Asked on every
	// tick, not only when the display moved: the display stops at the end,
	// so playback started there would never be seen to pass it. A transport
	// driven by an outside clock is not stopped from here (its Stop only
	// lights), so it is not pressed on every tick.
	if (t && !recording && te::isRunning (t) && te::mode (t) != ITransport::kExternal && !te::hasQueuedCommands (t) &&
	    t->getPositionSeconds () > position->getMaximum ())
	{
		press (kStopTag);
		displayMoved = true;
		shown = displayPosition->getSeconds ();
	}
	if (forceRefresh || shown != lastShownSeconds)
	{
		forceRefresh = false;
		lastShownSeconds = shown;
		if (!position->isEditing ())
			position->setTime (displayPosition->getTime ());
		displays.displayTime (shown);
		if (machineWind && commandTarget)
			commandTarget->locate (displayPosition->getTime ());
		if (t)
		{
			// Following the running transport, the display shows its
			// position: its musical position is that place already.
			const double ticks = te::isRunning (t) && shown == t->getPositionSeconds () ? t->getMusicalPosition ()
			                                                                           : t->secondsToTicks (shown);
			ITempoTrack* tempoTrack = t->getTempoTrack ();
			if (tempoRefreshPending)
				tempoController->updateFromTrack (tempoTrack, ticks);
			else if (tempoTrack)
				tempoController->showTempo (shownTempo.at (tempoTrack, ticks));
			tempoRefreshPending = false;
			int32 n = 4, d = 4;
			shownSignature.at (t->getSignatureTrack (), ticks, n, d);
			signature->setRational (n, d);
		}
	}
	// MIDI activity: the threads raise the levels, the lights fall by 3.
	for (auto [level, value] : {std::pair {&midiInLevel, midiInActivity}, std::pair {&midiOutLevel, midiOutActivity}})
	{
		int32 shownLevel = level->load ();
		if (shownLevel > 0)
			level->compare_exchange_strong (shownLevel, std::max (0, shownLevel - 3));
		if (value->getValue () != std::max (0, shownLevel))
			value->setValue (std::max (0, shownLevel));
	}
	if (pendingFrameRate > 0 && t && pendingFrameRate != t->getFrameRateType ())
	{
		if (timecodeFlags & kApplyDetectedFrameRate)
		{
			setFrameRate (pendingFrameRate);
			displayMoved = true;
		}
		pendingFrameRate = -1;
	}
	// The reactions above mirrored what they changed; the step itself moves
	// only the display.
	requestedSeconds.store (displayMoved ? displayPosition->getSeconds () : shown, std::memory_order_release);
}

float TransportDevice::ShownTempo::at (ITempoTrack* tempoTrack, double ticks)
{
	// The count first, then the span (the order the tracks' contract asks).
	const uint32 count = tempoTrack->getEditCount ();
	if (tempoTrack != track || count != edits || !(from < ticks && ticks < to))
	{
		track = tempoTrack;
		edits = count;
		tempo = tempoTrack->getTempoSpan (ticks, from, to);
	}
	return tempo;
}

void TransportDevice::ShownSignature::at (ISignatureTrack* signatureTrack, double ticks, int32& n, int32& d)
{
	if (!signatureTrack)
		return;
	const uint32 count = signatureTrack->getEditCount ();
	if (signatureTrack != track || count != edits || !(from < ticks && ticks < to))
	{
		track = signatureTrack;
		edits = count;
		// What the bar record would hold (0 and 0 where no signature covers
		// the position), as the transport's getSignatureAt tells it.
		int16 shownNumerator = 0, shownDenominator = 0;
		if (!signatureTrack->signatureSpan (ticks, shownNumerator, shownDenominator, from, to))
			shownNumerator = shownDenominator = 0;
		numerator = shownNumerator;
		denominator = shownDenominator;
	}
	n = numerator;
	d = denominator;
}

void TransportDevice::restoreAfterLoad ()
{
	TGTransport* t = te::engine ();
	// The position read: the engine's notices while the cycle and the
	// switches are applied below bring the place it still stands at (the
	// last project's), which must not win over the one loaded.
	const TTime loaded = position->getTime ();
	setCycle (cycleLeft->getTime (), cycleRight->getTime (), false);
	press (kCycleTag, cycle->getValue () != 0);
	press (kUsePreRollTag, usePreRoll->getValue () != 0);
	press (kUsePostRollTag, usePostRoll->getValue () != 0);
	FDefaults* group = settings ();
	const char8* machine = group ? group->getString8 ("MachineControl") : nullptr;
	if (machine && *machine && std::strcmp (machine, "None") != 0)
		syncActive->setValue (0);
	else
		setSyncActive (syncActive->getValue () != 0);
	tellMetronomeSwitches ();
	if (t)
	{
		t->setPunchInTime (punchInTime->getTime ());
		t->setPunchOutTime (punchOutTime->getTime ());
		te::setAutoPunchIn (t, punchIn->getValue () != 0);
		te::setAutoPunchOut (t, punchOut->getValue () != 0);
	}
	if (machineClient)
	{
		machineClient->refresh ();
		if (commandTarget)
			commandTarget->stop ();
	}
	else
	{
		position->setTime (loaded);
		requestPosition (loaded, true);
		if (t)
			t->locate (loaded);
		if (commandTarget && commandTarget != static_cast<ITransport*> (t))
			commandTarget->locate (loaded);
	}
	syncAtomics ();
}
