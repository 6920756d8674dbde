/*
 * Runs the mouse drags that change an audio event's fade lengths, volume and snap point, and
 * supplies their feedback texts and a hook that moves the transport during a slip edit. Each run
 * () stays in its own trackMouse loop, changes the events live against the values noted before the
 * drag, and ends either in a single undo step or with those values put back. The step is made in
 * two ways: fades and snap point stand as reached and record a command holding the initial value,
 * while the volume drag first restores the initial gains and then submits the reached ones. A drag
 * that changed nothing leaves no step.
 */
#include "editors/timeviews/paudioeventmanipulators.h"

#include "audio/clips/pdbvalue.h"
#include "audio/clips/pmediadescriptor.h" // maudioeventcommands.h holds it by value
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "core/frwlock.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/peventmanipulators.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <memory>

DEFINE_FCLASS (PFadeManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (PVolumeManipulator, &GManipulator::metaClass, 1);
DEFINE_FCLASS (PSnapPointManipulator, &GDirectManipulator::metaClass, 1);
DEFINE_FCLASS (PAESlipEditModeHook, &GManipulationHook::metaClass, 1);

namespace {

MRoot* audioRootOf (MContext* context)
{
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

// A drag loop does not return to its caller until the drag ends, so the loops call this to run the
// controller's idle work in between. Without a controller it does nothing.
void audioIdleStep ()
{
	if (UController* controller = UController::instance ())
		controller->idle (true);
}

/** The root's dragging flag for the gesture's length. */
struct DraggingScope
{
	// Counted, so that the destructor can clear the flag on the same root even if idle work during
	// the drag lets go of it elsewhere.
	IPtr<MRoot> root;
	explicit DraggingScope (MRoot* r) : root (sharePtr (r))
	{
		if (root)
			root->setDragging (true);
	}
	~DraggingScope ()
	{
		if (root)
			root->setDragging (false);
	}
};

} // namespace

//------------------------------------------------------------------------
// PFadeManipulator
//------------------------------------------------------------------------
PFadeManipulator::PFadeManipulator (MTimeView* view, const UPoint& where, bool fadeOut, MAudioEvent* event,
                                    MContext* context)
: GManipulator (view, where, view ? view->getSelection () : nullptr), fadeOut (fadeOut)
{
	if (!view || !event || !context)
		return;
	// Notes an event's initial fade lengths and narrows the drag's limits by it. All later changes
	// are worked out from these lengths, not from the previous mouse step.
	auto add = [this] (MAudioEvent* e, MContext* c) {
		PFadeManipCandidate candidate;
		candidate.event = e;
		candidate.context = sharePtr (c);
		candidate.fadeIn = e->getFadeInLength ();
		candidate.fadeOut = e->getFadeOutLength ();
		const double edge = this->fadeOut ? c->eventEndOffsetToGlobal (e, candidate.fadeOut)
		                                  : c->eventOffsetToGlobal (e, candidate.fadeIn);
		// How far the fade's edge can go left (shrink) and right (grow) in global time before it
		// meets an end of the event. An event from 10 to 20 with a fade-out of 2 has its edge at
		// 18, which gives 8 and 2; for a fade-out, moving left therefore lengthens the fade.
		const double shrink = edge - c->getGlobalStart (e);
		const double grow = c->getGlobalEnd (e) - edge;
		if (candidates.empty ())
		{
			maxShrink = shrink;
			maxGrow = grow;
		}
		else
		{
			// One delta moves all the candidates, so the event with the least room limits the
			// whole drag and the others keep their distance to it.
			maxShrink = std::min (maxShrink, shrink);
			maxGrow = std::min (maxGrow, grow);
		}
		candidates.push_back (std::move (candidate));
	};
	// The grabbed event goes in first: candidates.front () supplies the root for the lock, the
	// dragging flag and the undo step.
	add (event, context);
	GSelection* selection = view->getSelection ();
	if (!selection || selection->count () < 2)
		return;
	std::unique_ptr<CmIterator> it (selection->newIterator ());
	while (it && !it->done ())
	{
		auto* other = FCast<MAudioEvent> (it->next ());
		if (!other || other == event || (other->getFlags () & MEvent::kLocked))
			continue;
		// A selected event that crossfades with a neighbour on the dragged side keeps its fade;
		// only the other events follow the drag.
		if (fadeOut ? other->getNextCrossfadePartner () != nullptr : other->getPreviousCrossfadePartner () != nullptr)
			continue;
		if (MEditContext* otherContext = view->findEventContext (other))
			add (other, otherContext);
	}
}

// The delta is the whole way since the drag began, not the last mouse step, so repeated calls do
// not add up.
void PFadeManipulator::apply (double delta)
{
	MRoot* root = candidates.empty () ? nullptr : audioRootOf (candidates.front ().context.get ());
	if (!root)
		return;
	// Readers on other threads wait for one change at most.
	FRwLock& lock = root->getModelLock ();
	// Released by hand below, so nothing between may return early, or the readers would wait
	// forever.
	lock.lockExclusive ();
	for (const PFadeManipCandidate& c : candidates)
	{
		MAudioEvent* e = c.event;
		MContext* context = c.context.get ();
		const double length = e->getLength ();
		if (fadeOut)
		{
			const double edge = context->eventEndOffsetToGlobal (e, c.fadeOut) + delta;
			// Edges are moved in global time, but the event keeps its fades in its own units,
			// hence the conversion before the length is held between 0 and the event's length.
			const double fade = std::clamp (context->toLocalLength (e, context->getGlobalEnd (e) - edge), 0., length);
			e->setFadeOutLength (fade);
			const double room = length - fade;
			// The opposite fade gives way so that the two never overlap: in an event 10 long, a
			// fade-out of 8 leaves room for 2, and a fade-in of 3 becomes 2.
			if (e->getFadeInLength () > room || c.fadeIn > room)
				e->setFadeInLength (room);
		}
		else
		{
			const double edge = context->eventOffsetToGlobal (e, c.fadeIn) + delta;
			const double fade = std::clamp (context->toLocalLength (e, edge - context->getGlobalStart (e)), 0., length);
			e->setFadeInLength (fade);
			const double room = length - fade;
			if (e->getFadeOutLength () > room || c.fadeOut > room)
				e->setFadeOutLength (room);
		}
	}
	lock.unlockExclusive ();
}

bool PFadeManipulator::run ()
{
	auto* tv = FCast<MTimeView> (getView ());
	if (!tv || candidates.empty () || !tv->getTimeScale ())
		return false;
	// Idle work runs inside the loop, and this reference keeps the view alive until the last call
	// on it.
	auto keepView = sharePtr (tv);
	UActiveWindowScope activation (tv);
	// The drag is measured from the time under the first click, not from the fade's edge, so a
	// handle grabbed a few pixels off does not jump.
	const double startTime = tv->timeAt (start.x);
	setResult (start, kStarting, true);
	bool cancelled = false;
	double lastDelta = 0.;
	{
		// The inner block clears the flag before the lengths are restored or the step is recorded.
		DraggingScope dragging (audioRootOf (candidates.front ().context.get ()));
		int32 lastX = start.x;
		UPoint point (start);
		while (GManipulator::trackMouse (tv, point, cancelled))
		{
			if (point.x == lastX)
				continue;
			lastX = point.x;
			const double d = std::clamp (tv->timeAt (point.x) - startTime, -maxShrink, maxGrow);
			if (d != lastDelta)
			{
				apply (d);
				lastDelta = d;
			}
			audioIdleStep ();
			setResult (point, kMoving, true);
		}
	}
	audioIdleStep ();
	setResult (start, kFinished, true);
	if (cancelled)
	{
		// Both lengths are checked, since the drag may have shortened the opposite fade as well.
		// They are set directly, without a command, so a cancelled drag leaves nothing to undo.
		for (const PFadeManipCandidate& c : candidates)
		{
			if (c.event->getFadeInLength () != c.fadeIn)
				c.event->setFadeInLength (c.fadeIn);
			if (c.event->getFadeOutLength () != c.fadeOut)
				c.event->setFadeOutLength (c.fadeOut);
		}
		tv->invalidate ();
		return false;
	}
	if (lastDelta == 0.)
		return true;
	// The lengths stand as reached: the step records the initial ones for
	// undo (each command exchanges its value with the event's).
	auto macro = adoptPtr (new MMacroCommand);
	for (const PFadeManipCandidate& c : candidates)
	{
		if (c.event->getFadeInLength () != c.fadeIn)
			macro->addCommand (new MFadeInLengthCommand (c.event, c.event->getParentNode (), c.fadeIn));
		if (c.event->getFadeOutLength () != c.fadeOut)
			macro->addCommand (new MFadeOutLengthCommand (c.event, c.event->getParentNode (), c.fadeOut));
	}
	// The macro can be empty although the mouse moved, and then no step is recorded.
	if (macro->countCommands () > 0)
		macro->recordDone (translateText16 (fadeOut ? u"Modify Fade Out" : u"Modify Fade In"),
		                   audioRootOf (candidates.front ().context.get ()));
	tv->invalidate ();
	return true;
}

//------------------------------------------------------------------------
// PVolumeManipulator
//------------------------------------------------------------------------
PVolumeManipulator::PVolumeManipulator (MTimeView* view, const UPoint& where, MAudioEvent* event)
: GManipulator (view, where, nullptr)
{
	addEvent (event);
	if (event)
		addHook (new GDrawFeedbackManipHook (new PVolumeStringFeedback (event), true));
}

void PVolumeManipulator::addEvent (MAudioEvent* event)
{
	// An event counts once. events and initial run in parallel, index by index, so both must grow
	// together.
	if (!event || std::find (events.begin (), events.end (), event) != events.end ())
		return;
	events.push_back (event);
	initial.push_back (event->getVolume ());
}

// Gain 1 gives 0 dB and 0.5 about -6.02 dB. Zero, negative and non-finite gains, which have no
// usable logarithm, count as kSilenceDb, so differences between two results stay finite.
double PVolumeManipulator::toDb (double gain)
{
	return gain > 0. && std::isfinite (gain) ? 20. * std::log10 (gain) : kSilenceDb;
}

bool PVolumeManipulator::run ()
{
	auto* tv = FCast<MTimeView> (getView ());
	MEditContext* context = tv && !events.empty () ? tv->findEventContext (events.front ()) : nullptr;
	URect rect;
	URect data;
	if (!context || !tv->getEventRect (events.front (), context, rect) ||
	    !MEventImageScheme::getInstance ()->getDataRect (rect, data) || data.getHeight () <= 0)
		return false;
	auto keepView = sharePtr (tv);
	auto keepContext = sharePtr (context);
	UActiveWindowScope activation (tv);
	setResult (start, kStarting, true);
	auto setVolume = [] (MAudioEvent* e, double gain) {
		auto command = adoptPtr (new MAudioVolumeCommand (e, e->getParentNode (), gain));
		command->execute ();
	};
	// A negative volume of a single event becomes 0 before the drag, and 0 is then its initial
	// value, for a cancel and for undo alike.
	if (events.size () == 1 && initial.front () < 0.f)
	{
		setVolume (events.front (), 0.);
		initial.front () = 0.f;
	}
	const double top = data.top;
	const double height = data.getHeight ();
	const double g0 = std::min (1.f, initial.front ());
	const double db0 = toDb (initial.front ());
	// The handle's height is linear in gain, with gain 1 and above at the top edge. grab is the
	// distance from the mouse to the handle: with top 20, height 100 and volume 0.5 the handle is
	// at 70, and a click at 68 gives 2. Moving the mouse to 43 then gives a gain of 0.75, about
	// +3.52 dB.
	const int32 grab = int32 (top + height * (1. - g0)) - start.y;
	double lastDelta = 0.;
	bool cancelled = false;
	UPoint point (start);
	while (GManipulator::trackMouse (tv, point, cancelled))
	{
		const double g = 1. - (grab + point.y - top) / height;
		double delta = toDb (g) - db0;
		if (delta == lastDelta)
			continue;
		for (size_t i = 0; i < events.size (); i++)
		{
			// The same delta in dB goes to all events, which keeps their balance, and it is cut
			// until each one stays between kSilenceDb and kMaxDb. For initial volumes within that
			// range a cut only moves the delta towards 0, so a later event cannot break an earlier
			// one's limit.
			const double own = toDb (initial[i]);
			delta = std::min (delta, kMaxDb - own);
			delta = std::max (delta, kSilenceDb - own);
		}
		// Tested again after the limits: while the mouse moves on beyond a limit the delta stays
		// the same, and no further commands are run.
		if (delta == lastDelta)
			continue;
		for (size_t i = 0; i < events.size (); i++)
		{
			const double db = toDb (initial[i]) + delta;
			// The reverse of toDb (): -6.02 dB gives 0.5 again. At the bottom the gain is set to
			// exactly 0 instead of a tiny remainder.
			setVolume (events[i], db <= kSilenceDb ? 0. : std::pow (10., db * 0.05));
		}
		lastDelta = delta;
		audioIdleStep ();
		setResult (point, kMoving, false);
	}
	if (cancelled)
	{
		for (size_t i = 0; i < events.size (); i++)
			if (events[i]->getVolume () != initial[i])
				setVolume (events[i], initial[i]);
		setResult (point, kFinished, true);
		return false;
	}
	if (events.front ()->getVolume () != initial.front ())
	{
		auto macro = adoptPtr (new MMacroCommand);
		for (size_t i = 0; i < events.size (); i++)
		{
			const float reached = events[i]->getVolume ();
			// submit () applies the commands itself, so the initial volume has to be back first;
			// otherwise undo would return to the volume already reached.
			events[i]->setVolume (initial[i]);
			macro->addCommand (new MAudioVolumeCommand (events[i], events[i]->getParentNode (), reached));
		}
		macro->submit (translateText16 (u"Volume"), audioRootOf (context));
	}
	audioIdleStep ();
	setResult (point, kFinished, true);
	return true;
}

bool PVolumeManipulator::finish ()
{
	// The run submitted the change: a drag without its image's completion
	// (the tool's finishing) is accepted as it is too.
	return true;
}

//------------------------------------------------------------------------
// PSnapPointManipulator
//------------------------------------------------------------------------
PSnapPointManipulator::PSnapPointManipulator (MTimeView* view, const UPoint& where, MAudioEvent* event,
                                              MContext* context)
: GDirectManipulator (view, where, 0, nullptr), event (event), context (sharePtr (context))
{
	if (event)
		initialPosition = event->getClipSnapPoint (false);
	if (view && view->getTimeScale ())
		feedbackTime.setDomain (view->getTimeScale ()->getTimeDomain ());
	updateFeedbackTime ();
	addHook (new GStringFeedbackManipHook (new PTimeStringFeedback (feedbackTime)));
}

void PSnapPointManipulator::updateFeedbackTime ()
{
	if (event && context)
		feedbackTime.assign (TTime (secondsDomain, context->eventOffsetToGlobal (event, event->getSnapPoint ())));
}

void PSnapPointManipulator::moveTo (const UPoint& where)
{
	auto* tv = FCast<MTimeView> (getView ());
	if (!tv || !event || !context)
		return;
	// The snap point is kept in the clip's content time, so the mouse's time on the view is
	// converted. offset makes up for a click beside the snap line.
	const double position = context->toContentTime (event, tv->timeAt (where.x + offset.x));
	if (position == event->getClipSnapPoint (false))
		return;
	// Run but not recorded: run () makes one step for the whole drag when it ends.
	auto command = adoptPtr (new MSnapPointCommand (event, event->getParentNode (), position));
	command->execute ();
	updateFeedbackTime ();
	audioIdleStep ();
}

// Restores the initial position without an undo step. run () does not call it but uses its own
// command, which a completed drag records.
void PSnapPointManipulator::putBack ()
{
	if (!event || event->getClipSnapPoint (false) == initialPosition)
		return;
	auto back = adoptPtr (new MSnapPointCommand (event, event->getParentNode (), initialPosition));
	back->execute ();
	updateFeedbackTime ();
}

bool PSnapPointManipulator::run ()
{
	auto* tv = FCast<MTimeView> (getView ());
	MRoot* root = audioRootOf (context.get ());
	if (!tv || !event || !root || !tv->getTimeScale ())
		return false;
	auto keepView = sharePtr (tv);
	UActiveWindowScope activation (tv);
	UPoint point (start);
	setResult (point, kStarting, true);
	UPoint mouse (point);
	while (GManipulator::trackMouse (tv, mouse, cancelled))
	{
		if (mouse == point)
			continue;
		point = mouse;
		moveTo (point);
		setResult (point, kMoving, true);
	}
	setResult (point, kFinished, true);
	if (event->getClipSnapPoint (false) == initialPosition)
		return !cancelled;
	// One command serves both endings. With a drag from 1.0 to 1.5 it holds 1.0: executed on a
	// cancel, it puts 1.0 back; recorded as done, it leaves 1.5 standing and keeps 1.0 for undo.
	auto back = adoptPtr (new MSnapPointCommand (event, event->getParentNode (), initialPosition));
	if (cancelled)
		back->execute ();
	else
		back->recordDone (translateText16 (u"Move Snap Point"), root);
	tv->invalidate ();
	return !cancelled;
}

//------------------------------------------------------------------------
// Feedbacks and the slip hook
//------------------------------------------------------------------------
bool PFadeStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	auto* tv = FCast<MTimeView> (view);
	if (!tv || !tv->getTimeScale () || !event)
		return false;
	const TTimeDomain& domain = tv->getTimeScale ()->getTimeDomain ();
	// The position follows the mouse while the length below is read from the event, so at a drag's
	// limit the first can go on changing while the second stands still.
	const String a = timeviewmodel::positionText (domain, tv->timeAt (where.x));
	MEditContext* context = tv->findEventContext (event);
	if (!context)
	{
		text = a;
		return true;
	}
	const double length = fadeIn ? event->getFadeInLength () : event->getFadeOutLength ();
	text.formatWide (u"%s (%s: %s)", a.text16 (), translateText16 (u"Length"),
	                 timeviewmodel::lengthText (domain, context->toGlobalLength (event, length)).text16 ());
	return true;
}

PVolumeStringFeedback::PVolumeStringFeedback (MAudioEvent* event)
: event (event), startDb (event ? PVolumeManipulator::toDb (event->getVolume ()) : 0.)
{
}

bool PVolumeStringFeedback::getText (UView* view, const UPoint& where, String& text)
{
	if (!event)
		return false;
	const double db = PVolumeManipulator::toDb (event->getVolume ());
	auto current = adoptPtr (new PDbValue (-60.f, 24.f));
	current->setGain (event->getVolume ());
	// Already a difference in dB, so it is set as a plain number, not as a gain like the volume
	// above. From 0.5 to 0.75 it is about 3.52.
	auto difference = adoptPtr (new PDbValue (-1000.f, 1000.f));
	difference->setFloat (float (db - startDb));
	String now, diff;
	current->toString (now);
	difference->toString (diff);
	text.formatWide (u"%s dB  (%s: %s dB)", now.text16 (), translateText16 (u"Diff."), diff.text16 ());
	return true;
}

PAESlipEditModeHook::PAESlipEditModeHook (MContext* context, MAudioEvent* event)
: context (sharePtr (context)), event (event)
{
}

void PAESlipEditModeHook::onManipulation (GManipulator* manipulator, const UPoint& where)
{
	if (!context || !event)
		return;
	// The transport is sent to where the snap point now lies in global time. Mouse moves that
	// leave it in place are dropped, so the same position is not requested again and again.
	const double time = context->eventOffsetToGlobal (event, event->getSnapPoint ());
	if (time == lastTime)
		return;
	lastTime = time;
	ITimeEditTransport::get ().requestPosition (TTime (secondsDomain, time), false);
}
