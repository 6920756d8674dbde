// The event time view's commands: the range's sides to the cursor, the
// selections from the start to the cursor and from the cursor to the end,
// the next and previous event edge for the transport, and the head and
// tail cuts of the events of a selection as one step, the fade editors of
// a chosen audio event, the crossfade editor of chosen crossfades; every
// other command is offered to the edit methods
// of the current context.
#include "editors/timeviews/mtimeview.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"

#include "audio/events/maudioevent.h"
#include "core/fmessage.h"
#include "editors/fades/pcrossfadeeditor.h"
#include "editors/fades/pfadeeditor.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeviews/paudioeventinfopanel.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/prangeselection.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/** The cursor time of the view's editor (0 s without one). */
TTime timeViewCursor (MTimeView* view, const TTimeDomain& domain)
{
	PTimeEditController* edit = view->getTimeEditController ();
	return edit ? TTime (domain, edit->getCursorTime ()) : TTime (domain, 0.);
}

} // namespace

bool MTimeView::findNextEventEdge (bool forward, double t, double& out)
{
	PTimeScale* scale = getTimeScale ();
	if (!scale)
		return false;
	auto pixel = [scale] (double seconds) {
		int32 x = 0;
		scale->timeToPixel (TTime (secondsDomain, seconds), x);
		return x;
	};
	const int32 p = pixel (t);
	if (!forward && t == 0.)
	{
		out = 0.;
		return true;
	}
	bool haveS = false, haveE = false;
	double s = 0., e = 0.;
	// The view's rows (a track view list's: each track's events, never the
	// tracks themselves, which span the whole project).
	for (int32 i = 0, count = countViewContexts (); i < count; i++)
	{
		MEditContext* context = getViewContextAt (i);
		MAccessor* iterator = context ? createEventIterator (0, context) : nullptr;
		if (!iterator)
			continue;
		while (!iterator->isDone ())
		{
			MEvent* event = iterator->next ();
			if (!event)
				continue;
			const double start = context->getGlobalStart (event);
			const double end = context->getGlobalEnd (event);
			if (forward)
			{
				if (pixel (start) > p && (!haveS || start < s))
					s = start, haveS = true;
				if (event->getLength () > 0. && pixel (end) > p && (!haveE || end < e))
					e = end, haveE = true;
			}
			else
			{
				if (pixel (start) < p && (!haveS || start > s))
					s = start, haveS = true;
				if (event->getLength () > 0. && pixel (end) < p && (!haveE || end > e))
					e = end, haveE = true;
			}
		}
		iterator->release ();
	}
	if (forward)
		out = haveS && haveE ? std::min (s, e) : haveS ? s : haveE ? e : t;
	else
		out = haveS && haveE ? std::max (s, e) : haveE ? e : haveS ? s : 0.;
	return true;
}

double MTimeView::findNextEventTime (bool forward, double t)
{
	// The view's sibling event views under a viewer count with it (the
	// selected tracks' only when any is selected).
	std::vector<MTimeView*> views;
	if (auto* parent = FCast<GViewer> (getParent ()))
	{
		std::vector<MTimeView*> all, selected;
		for (int32 i = 0; i < parent->countChildren (); i++)
			if (auto* sibling = FCast<MTimeView> (parent->getChildAt (i)))
			{
				MEditContext* context = sibling->getContextAt (0);
				MEvent* owner = context ? context->getContainer () : nullptr;
				if (owner && owner->isSelected ())
					selected.push_back (sibling);
				all.push_back (sibling);
			}
		views = selected.empty () ? all : selected;
	}
	if (views.empty ())
		views.push_back (this);
	PTimeScale* scale = getTimeScale ();
	int32 p = 0;
	if (scale)
		scale->timeToPixel (TTime (secondsDomain, t), p);
	double best = t;
	bool found = false;
	for (MTimeView* view : views)
	{
		double edge = t;
		if (!view->findNextEventEdge (forward, t, edge))
			continue;
		int32 x = 0;
		if (scale)
			scale->timeToPixel (TTime (secondsDomain, edge), x);
		if (x == p)
			continue;
		if (!found || std::fabs (edge - t) < std::fabs (best - t))
		{
			best = edge;
			found = true;
		}
	}
	return best;
}

bool MTimeView::snapTime (TTime& time, int32 y, CmObject* dragData, int32 mode)
{
	PTimeScale* scale = getTimeScale ();
	if (!scale || !isSnapActiveFor (dragData))
		return false;
	if (PTimeSnapper* snapper = getSnapper ())
	{
		if (snapper->isSnapSuppressed ())
			return false; // shuffling places the events itself
		snapper->snapTime (time, dragData, mode);
		return true;
	}
	return scale->snapToGrid (time, mode, true);
}

int32 MTimeView::cutHeadOrTail (bool head, bool testOnly)
{
	GSelection* chosen = getSelection ();
	if (!chosen)
		return -1;
	MEditCandidateList candidates;
	if (!collectEventsInRange (candidates, chosen) || candidates.count () == 0)
		return -1;
	MRoot* root = getContextRoot ();
	if (!root)
		return -1;
	auto* range = FCast<PRangeSelection> (chosen);
	TTime cut = timeViewCursor (this, secondsDomain);
	if (range)
	{
		if (head)
			range->getStart (cut);
		else
			range->getEnd (cut);
	}
	MCommandPreparer preparer (root);
	for (int32 i = 0; i < candidates.count (); i++)
	{
		MEvent* event = candidates.getEvent (i);
		MEditContext* context = candidates.getContext (i);
		MEditMethods* methods = event && context ? getEditMethods (event) : nullptr;
		if (!methods)
			continue;
		const double local = context->toLocalTime (cut.seconds ());
		if (methods->trimToTime (preparer, head, event, *context, testOnly, local) && testOnly)
			return 1;
	}
	if (testOnly || preparer.isEmpty ())
		return -1;
	preparer.commit (translateText16 (head ? u"Cut Head" : u"Cut Tail"));
	if (range)
	{
		selectionWillChange (range);
		if (head)
			range->setEnd (cut);
		else
			range->setStart (cut);
		selectionDidChange (range);
	}
	return 1;
}

int32 MTimeView::openFadeEditors (bool testOnly)
{
	GSelection* chosen = getSelection ();
	MEditCandidateList candidates;
	if (!chosen || !collectEventsInRange (candidates, chosen))
		return -1;
	for (int32 i = 0; i < candidates.count (); i++)
	{
		auto* event = FCast<MAudioEvent> (candidates.getEvent (i));
		MEditContext* context = candidates.getContext (i);
		if (!event || !context || !event->getClip ())
			continue;
		const bool fadeIn = event->getFadeInLength () > 0;
		const bool fadeOut = event->getFadeOutLength () > 0;
		if (!fadeIn && !fadeOut)
			continue;
		if (testOnly)
			return 1;
		// The fade-in editor on the left, the fade-out editor beside it.
		PFadeEditor* in = fadeIn ? PFadeEditor::openFor (event, context, PFadeEditor::kFadeIn) : nullptr;
		PFadeEditor* out = fadeOut ? PFadeEditor::openFor (event, context, PFadeEditor::kFadeOut) : nullptr;
		if (in && out)
		{
			const URect left (in->getFrame ());
			const URect right (out->getFrame ());
			if (right.left < left.right && right.top < left.bottom)
				out->setFrame (URect (left.right + 8, left.top, left.right + 8 + right.getWidth (),
				                      left.top + right.getHeight ()),
				               true);
		}
		return in || out ? 1 : -1;
	}
	return -1;
}

int32 MTimeView::openCrossfadeEditor (bool testOnly)
{
	GSelection* chosen = getSelection ();
	MEditCandidateList candidates;
	if (!chosen || !collectEventsInRange (candidates, chosen))
		return -1;
	MCrossfadeEditUnitController::EventList crossfades;
	for (int32 i = 0; i < candidates.count (); i++)
	{
		auto* event = FCast<MAudioEvent> (candidates.getEvent (i));
		MEditContext* context = candidates.getContext (i);
		if (!event || !context)
			continue;
		MAudioEvent* left = event->getNextCrossfadePartner () ? event : event->getPreviousCrossfadePartner ();
		if (!left)
			continue;
		const bool listed = std::any_of (crossfades.begin (), crossfades.end (),
		                                 [left] (const auto& entry) { return entry.first == left; });
		if (!listed)
			crossfades.push_back ({left, context});
	}
	if (crossfades.empty ())
		return -1;
	if (testOnly)
		return 1;
	return PCrossfadeEditor::openFor (crossfades, this) ? 1 : -1;
}

int32 MTimeView::openEventInfo (bool testOnly)
{
	GSelection* chosen = getSelection ();
	MEditCandidateList candidates;
	if (!chosen || !collectEventsInRange (candidates, chosen))
		return -1;
	for (int32 i = 0; i < candidates.count (); i++)
		if (auto* event = FCast<MAudioEvent> (candidates.getEvent (i)); event && candidates.getContext (i))
		{
			if (testOnly)
				return 1;
			return PAudioEventInfoPanel::openFor (event, candidates.getContext (i)) ? 1 : -1;
		}
	return -1;
}

int32 MTimeView::selectionTransport (const ConstString& name, bool perform)
{
	// The selection's (or the current part's) times for the transport:
	// Locators to Selection (P), Loop Selection (the cycle set and played),
	// Locate Selection (L) and Locate Selection End. The commands that play
	// to or from the selection are not offered by this program's table.
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	const bool locators = is ("Locators to Selection"), loop = is ("Loop Selection");
	const bool locateStart = is ("Locate Selection"), locateEnd = is ("Locate Selection End");
	if (!locators && !loop && !locateStart && !locateEnd)
		return 0;
	double start = 0., end = 0.;
	if (!getSelectionTimesOrContext (start, end))
		return -1;
	if (!perform)
		return 1;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (locators || loop)
		transport.setCycle (TTime (secondsDomain, start), TTime (secondsDomain, std::max (start, end)), loop);
	else
		transport.locate (TTime (secondsDomain, locateStart ? start : end), 0);
	return 1;
}

int32 MTimeView::interpretTimeViewCommand (FMessage* message, bool perform)
{
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	if (!action)
		return 0;
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (category == ConstString ("Nudge"))
	{
		const int32 answer = nudgeRange (action, !perform);
		return answer > 0 ? answer : 0;
	}
	if (category == ConstString ("Navigate") && !range && getSelection () &&
	    getSelection ()->getKind () == GSelection::kObjects)
	{
		const bool extend = is ("Add Left") || is ("Add Right");
		if (!extend && !is ("Left") && !is ("Right"))
			return 0;
		if (perform)
			selectAdjacentEvent (is ("Right") || is ("Add Right"), extend, true);
		return 1;
	}
	if (category == ConstString ("Edit"))
	{
		if (const int32 answer = interpretEventEdit (action, perform))
			return answer;
		if (is ("Activate Next Part") || is ("Activate Previous Part"))
		{
			// The next part is the unit's second context, the previous its
			// last. Asking only answers: the menu's enabling switches nothing.
			MEditContext* part = is ("Activate Next Part") ? nextContext () : previousContext ();
			if (!part)
				return -1;
			if (!perform)
				return 1;
			return activateContext (part, true) ? 1 : -1;
		}
		const bool leftSide = is ("Left Selection Side to Cursor");
		if (leftSide || is ("Right Selection Side to Cursor"))
		{
			if (!perform)
				return range ? 1 : 0;
			if (!range)
				return -1;
			const TTime t = timeViewCursor (this, range->getStartDomain ());
			selectionWillChange (range);
			if (range->hasRowLayout () && range->getState () == PRangeSelection::kEmpty)
				range->setAllTracks (true);
			if (leftSide)
				range->setStart (t);
			else
				range->setEnd (t);
			selectionDidChange (range);
			return 1;
		}
		const bool fromStart = is ("Select from Start to Cursor");
		if ((fromStart || is ("Select from Cursor to End")) && range)
		{
			const TTime c = timeViewCursor (this, range->getStartDomain ());
			if (!perform)
				return fromStart && c.getValue () == 0. ? -1 : 1;
			range->hideShading ();
			if (range->hasRowLayout () && range->getState () == PRangeSelection::kEmpty)
				range->setAllTracks (true);
			range->setFlag (PRangeSelection::kShading, true);
			if (fromStart)
				range->select (TTime (c.getDomain (), 0.), c);
			else
			{
				TTime end (c.getDomain (), 0.);
				auto* unit = FCast<PEditUnitController> (getEditController ());
				if (!unit || !unit->getContentEnd (end))
					if (PTimeScale* scale = getTimeScale ())
						end.assign (scale->getEnd ());
				range->select (c, end);
			}
			range->showShading ();
			return 1;
		}
		if (is ("Cut Head") || is ("Cut Tail"))
			return cutHeadOrTail (is ("Cut Head"), !perform);
	}
	if (category == ConstString ("Transport"))
	{
		if (const int32 answer = selectionTransport (name, perform); answer != 0)
			return answer;
		const bool next = is ("Locate Next Event");
		if (next || is ("Locate Previous Event"))
		{
			if (!perform)
				return 1;
			if (FCast<MTimeView> (getParent ()))
				return 0; // the parent view does it
			ITimeEditTransport& transport = ITimeEditTransport::get ();
			const double now = transport.getPosition ().seconds ();
			const double edge = findNextEventTime (next, now);
			if (edge != now)
			{
				transport.locate (TTime (secondsDomain, edge), 0);
				// The transport's queue is waited for (at most 5 s), then the
				// pending events are handled at once. A locate still queued
				// then moves the display when it is carried out: no step
				// would show it now.
				const bool settled = transport.waitForCommands ();
				if (UController* controller = UController::instance (); controller && settled)
					controller->trackStep ();
				else if (!settled)
					tellHostWarning (getTranslatedLiteral (next ? "The transport has not yet moved to the next event; the "
					                                              "cursor goes there once it does. Check the cursor "
					                                              "before you play or record."
					                                            : "The transport has not yet moved to the previous "
					                                              "event; the cursor goes there once it does. Check "
					                                              "the cursor before you play or record."));
			}
			return 1;
		}
	}
	// The audio command table leaves the fade editors to the window that
	// shows the events.
	if (const int32 opened = openEventEditorFor (*action, !perform))
		return opened;
	// What the view does not take goes to the edit methods of its current
	// context (an audio track's answer the audio command table).
	// The audio edits belong to the track of the chosen events: the first
	// chosen event whose container answers the command takes it (the
	// current context may be a track of another kind, the marker track
	// above the takes; Select All with the signature track shown chooses
	// its change first, whose table has no audio edits, and every Audio
	// entry was greyed over chosen takes). None answers: the first chosen
	// event's table has its say.
	MEditMethods* methods = getEditMethods ();
	const bool audioEdit = category == ConstString ("Audio") || category == ConstString ("Quantize Category") ||
	                       (category == ConstString ("Edit") && is ("Simple Bounce"));
	if (GSelection* selection = audioEdit ? getSelection () : nullptr;
	    selection && selection->getKind () == GSelection::kObjects && !selection->isEmpty ())
	{
		std::vector<MEditMethods*> asked;
		CmIterator* walk = selection->newSelectionIterator ();
		while (walk && !walk->done ())
			if (auto* event = dynamic_cast<MEvent*> (walk->next ()))
			{
				MEditMethods* own = getEditMethods (event);
				if (!own || std::find (asked.begin (), asked.end (), own) != asked.end ())
					continue;
				if (asked.empty ())
					methods = own;
				asked.push_back (own);
				if (own->interpretCommand (*this, *action, true) != 0)
				{
					methods = own;
					break;
				}
			}
		delete walk;
	}
	if (methods)
		return methods->interpretCommand (*this, *action, !perform);
	return 0;
}

int32 MTimeView::openEventEditorFor (const GAction& action, bool testOnly)
{
	if (action.getCategory () != ConstString ("Audio"))
		return 0;
	const ConstString& name = action.getName ();
	if (name == ConstString ("Open Fade Editors"))
		return openFadeEditors (testOnly);
	if (name == ConstString ("Open Crossfade Editor"))
		return openCrossfadeEditor (testOnly);
	if (name == ConstString ("Open Event Info"))
		return openEventInfo (testOnly);
	return 0;
}
