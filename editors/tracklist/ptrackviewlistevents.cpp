// The event area's edits of single events and selections that the other
// command files leave: "Select Equal Vertical", "Delete Later" from a
// clicked point, the split of clicked events (virtual groups split
// together), "To Real Copy", the colour of the selection or the selected
// tracks, "Duplicate" of a range and the range's nudge to the nearest event
// edge. Each change is one preparer on the list's root submitted as one
// undoable step. Main thread only.
#include "editors/tracklist/ptracklist.h"

#include "editors/eventedit/meventviewer.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/pcolorcontroller.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gtool.h"
#include "ui/graphics/ucolorset.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/prangeselection.h"
#include "model/parts/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmcontainer.h"
#include "ui/base/ugeometry.h"
#include "ui/app/ucontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

/** Lanes and folder data tracks take no colour and no split of their own:
 * their events are their owners'. */
bool trackViewSkipsTrack (MEvent* track)
{
	// The casts pick the two kinds out by type, so an ordinary event or an ordinary track gives
	// false and is worked on.
	auto* asTrack = FCast<MTrackEvent> (track);
	return (asTrack && asTrack->isLaneTrack ()) || FCast<MFolderDataEvent> (track) != nullptr;
}

MEditMethods& trackViewEventMethods (MContext& context)
{
	// A context without edit methods of its own falls back to the standard set, which is why
	// callers can use the result without testing it.
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

bool trackViewEventSubmit (MCommandPreparer& preparer, GAction* action, const char16* title)
{
	return action ? preparer.commitWithAction (action, title) : preparer.commit (title);
}

} // namespace

// Test the result, not the row: when the row exists but has no view context, row is already set
// and the answer is still false.
bool PTrackViewList::findRowOfEvent (MEvent* event, int32& row, MEditContext*& context)
{
	// The event's track context, then the row that shows that track.
	row = -1;
	context = nullptr;
	MEditContext* found = event ? findContext (event) : nullptr;
	const int32 at = found ? getContextRow (found) : -1;
	if (at < 0)
		return false;
	row = at;
	// The context handed out is the row's own, not the one found above. selectEqualVertical
	// compares this pointer with those walkRows passes.
	context = getViewContextAt (at);
	return context != nullptr;
}

// Works in two walks: the first finds the first selected event, the second adds events of that
// event's context from there on. A check answers 1 without looking at the selection.
int32 PTrackViewList::selectEqualVertical (GAction* action, bool checkOnly)
{
	if (checkOnly)
		return 1;
	GSelection* chosen = getSelection ();
	if (!chosen || FCast<PRangeSelection> (chosen) || countRows () == 0)
		return -1;
	MEvent* first = nullptr;
	// Returning false ends the walk, so the first selected event met in row order is kept and
	// later ones have no say.
	walkRows (0, [&] (int32, MEditContext*, MEvent* event) {
		if (!event->isSelected ())
			return true;
		first = event;
		return false;
	});
	int32 row = -1;
	MEditContext* context = nullptr;
	if (!first || !findRowOfEvent (first, row, context))
		return -1;
	// A row that knows the command itself takes it.
	if (MTimeView* rowView = getContextView (row); rowView && rowView != this && action)
	{
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action, false);
		// Only an answer of exactly 1 counts as taken; with any other the selection below is still
		// made. The test against this list keeps it from sending the message to itself.
		if (rowView->handleMessage (message.get ()) == 1)
			return 1;
	}
	// The event and the ones after it in its context join the selection.
	selectionWillChange (chosen);
	// Stays true once the first event is met. With A, B, C, D in the row and B selected, A is
	// passed over, B is already held, and C and D are added.
	bool from = false;
	walkRows (0, [&] (int32, MEditContext* rowContext, MEvent* event) {
		if (rowContext != context)
			return true;
		from = from || event == first;
		if (from && !chosen->contains (event))
			chosen->add (event);
		return true;
	}, row);
	selectionDidChange (chosen);
	invalidate ();
	return 1;
}

// Answers -1 only when the click point is absent. A click outside the rows, or one with nothing
// after it, answers 1 and submits nothing.
int32 PTrackViewList::deleteFromPosition (GAction* action, bool checkOnly)
{
	if (checkOnly)
		return 1;
	auto* where = action ? FCast<UPoint> (action->getObjectAttribute ("Where")) : nullptr;
	if (!where)
		return -1;
	MRoot* root = getContextRoot ();
	PTimeScale* scale = getTimeScale ();
	if (countRows () == 0 || !root || !scale)
		return 1;
	// Both bounds need testing: rowAtY gives -1 above the rows and goes on counting below the last
	// one. With five rows ending at 200 and the last 40 high, y = 230 gives row 5, which does not
	// exist.
	const int32 row = rowAtY (where->y);
	if (row < 0 || row >= countRows ())
		return 1;
	TTime clicked (secondsDomain, 0.);
	scale->pixelToTime (where->x, clicked);
	const double from = clicked.seconds ();
	MCommandPreparer preparer (root);
	walkRows (kLockFilter, [&] (int32, MEditContext* context, MEvent* event) {
		// The event's start decides, and the clicked time is not snapped. For a click at 10 s, an
		// event from 8 to 12 s stays whole, while one starting at exactly 10 s goes.
		if (event->canMove () && context->getGlobalStart (event) >= from)
			trackViewEventMethods (*context).removeEvent (preparer, *context, event);
		return true;
	}, row);
	// With nothing to remove no step is submitted, so the undo list gains no empty entry.
	if (!preparer.isEmpty ())
		trackViewEventSubmit (preparer, action, translateText16 (u"Delete"));
	invalidate ();
	return 1;
}

// Gathers the clicked events, adds the members of their virtual groups, then cuts them all at one
// time. Answers -1 without rows, root or scale, 0 when nothing could be split, and 1 after a split
// or when the objects or the point are absent.
int32 PTrackViewList::splitEvents (GAction* action)
{
	auto* objects = action ? FCast<CmContainer> (action->getObjectAttribute ("Objects")) : nullptr;
	auto* point = action ? FCast<UPoint> (action->getObjectAttribute ("Point")) : nullptr;
	MRoot* root = getContextRoot ();
	PTimeScale* scale = getTimeScale ();
	if (countRows () == 0 || !root || !scale)
		return -1;
	if (!objects || !point)
		return 1;
	TTime time (secondsDomain, timeAt (point->x));
	PTimeSnapper* snapper = getSnapper ();
	// The action can be used untested from here on, since objects and point were both read from
	// it. Snapping needs the snap switched on, no positive "No Snap", and a snapper that is not
	// suppressed.
	if (action->getIntAttribute ("No Snap") <= 0 && isSnapOn () && !(snapper && snapper->isSnapSuppressed ()))
		snapTime (time, point->y, nullptr, 0);
	// One global time serves every candidate, so group members on other rows are cut at the same
	// place as the clicked event.
	const double at = time.seconds ();

	struct Candidate
	{
		MEvent* event;
		MEditContext* context;
	};
	std::vector<Candidate> candidates;
	std::vector<MEvent*> groups;
	// Keeps an event from being split twice when it is listed twice, or is both clicked and
	// reached through its group.
	auto has = [&candidates] (MEvent* event) {
		return std::any_of (candidates.begin (), candidates.end (),
		                    [event] (const Candidate& c) { return c.event == event; });
	};
	// Clicked events and group members pass the same tests, so a member on a locked track stays
	// whole while the rest of its group is split.
	auto consider = [&] (MEvent* event) {
		int32 row = -1;
		MEditContext* context = nullptr;
		if (!event || has (event) || trackViewSkipsTrack (event) || !findRowOfEvent (event, row, context))
			return;
		MEvent* track = context->getTrackEvent ();
		if (!track || track->isLocked () || timeviewmodel::contextRefusesEdits (context, event))
			return;
		candidates.push_back ({event, context});
		// The group is only noted here, and once, however many of its members were clicked.
		if (event->getFlags () & MEvent::kGrouped)
			if (MEvent* group = root->findVirtualGroupOf (event);
			    group && std::find (groups.begin (), groups.end (), group) == groups.end ())
				groups.push_back (group);
	};
	// Objects that are no events come out of the cast as null, which consider turns away.
	std::unique_ptr<CmIterator> it (objects->newIterator ());
	while (it && !it->done ())
		consider (FCast<MEvent> (it->next ()));
	// The members of a virtual group split with the clicked one.
	for (MEvent* group : groups)
		if (auto* groupEvent = FCast<MVirtualGroupEvent> (group); groupEvent && groupEvent->getGroup ())
			for (const IPtr<MEvent>& member : groupEvent->getGroup ()->getMembers ())
				consider (member.get ());

	const bool equalParts = action->getIntAttribute ("Equal Parts") > 0;
	MCommandPreparer preparer (root);
	for (const Candidate& c : candidates)
	{
		MSplitCommand* split = preparer.splitEvent (c.event, c.context, at);
		// The part before the cut sets the length of all further pieces. It must exceed a
		// millisecond: with a length of 0 the loop below would never move on. The negated
		// comparison also turns away a value that is no number.
		const double piece = at - c.context->getGlobalStart (c.event);
		if (!split || !equalParts || !(piece > 0.001))
			continue;
		// Equal pieces: a last point within a millisecond of the end would
		// leave a sliver, so it is not added.
		const double end = c.context->getGlobalEnd (c.event);
		// For an event from 0 to 10 s cut at 3 s, this adds 6 and 9 s, leaving a last piece of 1
		// s. If the event ends at 9 s, only 6 s is added and the three pieces are equal.
		// Multiplying by k avoids the rounding error that repeated adding would build up.
		for (int32 k = 1; at + k * piece < end - 0.001; k++)
			preparer.addSplitTime (split, at + k * piece);
	}
	if (preparer.isEmpty ())
		return 0;
	trackViewEventSubmit (preparer, action, translateText16 (u"Split"));
	if (GSelection* chosen = getSelection (); chosen && !FCast<PRangeSelection> (chosen))
		eventSelectionChangedEverywhere ();
	invalidate ();
	return 1;
}

// One walk serves both the check and the change, so a command offered in a menu has at least one
// event it can convert.
int32 PTrackViewList::convertToRealCopies (GAction* action, bool checkOnly)
{
	GSelection* chosen = getSelection ();
	MRoot* root = getContextRoot ();
	if (!chosen || FCast<PRangeSelection> (chosen) || countRows () == 0 || !root)
		return -1;
	MCommandPreparer preparer (root);
	bool found = false;
	walkRows (kLockFilter | kLaneFilter, [&] (int32, MEditContext* context, MEvent* event) {
		// Only selected events that share their data count; the context's edit methods can still
		// refuse one below.
		if (!event->isSelected () || !timeviewmodel::isSharedData (event))
			return true;
		MEditMethods& methods = trackViewEventMethods (*context);
		if (!methods.canMakeNodeUnique (event))
			return true;
		found = true;
		// For a check the first convertible event is enough: the walk ends before anything is
		// prepared.
		if (checkOnly)
			return false;
		methods.makeNodeUnique (preparer, *context, event);
		return true;
	});
	if (!found)
		return 0;
	if (checkOnly)
		return 1;
	trackViewEventSubmit (preparer, action, translateText16 (u"Convert to Real Copies"));
	invalidate ();
	return 1;
}

bool PTrackViewList::isEventColorSet (GAction* action) const
{
	MRoot* root = getContextRoot ();
	CmObject* set = action ? action->getObjectAttribute ("ColorSet") : nullptr;
	// Compares the objects themselves, so another set holding the same colours gives false.
	return root && set && FCast<UColorSet> (set) == getEventColorSet (root);
}

int32 PTrackViewList::colorizeSelection (GAction* action, bool checkOnly)
{
	if (checkOnly)
		return 1;
	MRoot* root = getContextRoot ();
	GSelection* chosen = getSelection ();
	if (!root)
		return 1;
	// Without an action the colour index is 0.
	const int32 index = action ? int32 (action->getIntAttribute ("ColorIndex")) : 0;
	MCommandPreparer preparer (root);
	// A range selection or an empty one counts as no events, and the command then turns to the
	// selected tracks.
	const bool events = chosen && !FCast<PRangeSelection> (chosen) && chosen->size () > 0;
	if (!events)
	{
		// Nothing selected among the events: the selected tracks take it.
		for (int32 i = 0; list && i < list->countEntries (); i++)
		{
			MEvent* track = list->getEntry (i)->getTrack ();
			if (track && track->isSelected () && !trackViewSkipsTrack (track))
				preparer.addCommand (new MColorCommand (track, index, nullptr));
		}
	}
	else
		walkRows (kLaneFilter, [&] (int32, MEditContext* context, MEvent* event) {
			// An event's command carries the data node of its context; a track's command above is
			// given none.
			if (event->isSelected () && !trackViewSkipsTrack (event))
				preparer.addCommand (new MColorCommand (event, index, context->getDataNode ()));
			return true;
		});
	if (!preparer.isEmpty ())
		preparer.commit (translateText16 (u"Colorize Events"));
	invalidate ();
	return 1;
}

int32 PTrackViewList::duplicateRange (GAction* action, bool checkOnly)
{
	return repeatRange (action, checkOnly, 1, translateText16 (u"Duplicate"));
}

// Looks for the event edge nearest to the range's start, on the range's first row only, and moves
// the whole range so that it starts there. Events on its other rows have no influence.
int32 PTrackViewList::nudgeRangeToEventEdge (GAction* action, bool checkOnly)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	if (!range || countRows () == 0 || !action)
		return 0;
	if (checkOnly)
		return 1;
	const int32 row = range->getFirstTrack ();
	if (row < 0 || row >= countRows () || !getViewContextAt (row))
		return 0;
	TTime startTime, endTime;
	range->getRange (startTime, endTime);
	const double s = startTime.seconds (), e = endTime.seconds ();
	// Any name other than "Right" moves to the left.
	const bool right = action->getName () == ConstString ("Right");
	// The starting values decide what happens when no edge is found: to the right infinity remains
	// and the range stays, to the left it goes to time 0.
	double best = right ? std::numeric_limits<double>::infinity () : 0.;
	walkRows (0, [&] (int32, MEditContext* context, MEvent* event) {
		const double edges[2] = {context->getGlobalStart (event), context->getGlobalEnd (event)};
		for (double edge : edges)
		{
			// The comparison with the start is strict, so repeated nudges move on. With events at
			// 2 to 5 s and 7 to 9 s, a range from 4 to 6 s goes right to 5 to 7 s, then to 7 to 9
			// s.
			if (right && edge > s && edge < best)
				best = edge;
			// From 4 s the same events give 2 s. This direction has no early end, because a later
			// event can still bring a nearer edge.
			if (!right && edge < s && edge > best)
				best = edge;
		}
		// Events come in time order: past the best, none comes nearer.
		return !(right && edges[0] > s && edges[0] >= best);
	}, row);
	if (!std::isfinite (best) || best == s)
		return 1;
	// The range keeps its length; its old and new places redraw.
	URect before;
	// Must be measured before the selection changes, as getRangeRect reads the current range.
	const bool hadRect = getRangeRect (before);
	selectionWillChange (range);
	range->select (TTime (secondsDomain, best), TTime (secondsDomain, e + (best - s)));
	selectionDidChange (range);
	URect after;
	if (getRangeRect (after))
	{
		URect both = after;
		if (hadRect)
			both.unite (before);
		both.left -= 2;
		both.right += 2;
		UWindow* window = getWindow ();
		// Collecting is started and ended here only if it was not already running; otherwise this
		// would end the collecting of a caller.
		const bool collecting = window && window->isCollectingUpdates ();
		if (window && !collecting)
			window->collectUpdates (true);
		makeRectVisible (both, 0);
		invalidateRect (both);
		if (window && !collecting)
			window->collectUpdates (false);
	}
	else
		invalidate ();
	return 1;
}

bool PTrackViewList::getRangeRect (URect& out)
{
	auto* range = FCast<PRangeSelection> (getSelection ());
	PTimeScale* scale = getTimeScale ();
	if (!range || !scale)
		return false;
	TTime start, end;
	range->getRange (start, end);
	int32 left = 0, right = 0;
	scale->timeToPixel (start, left);
	scale->timeToPixel (end, right);
	// Spans the full height of the frame, whichever rows the range covers, and is at least one
	// pixel wide: a range whose ends both fall on pixel 120 gives 120 to 121.
	out = URect (left, 0, std::max (right, left + 1), getFrame ().getHeight ());
	return true;
}

bool PTrackViewList::getDragFeedbackText (const UPoint& where, UDragPack* pack, String& text)
{
	// Files dragged in from outside show no time: they land where dropped.
	if (!pack || !pack->isSourceView (this))
		return false;
	return MEventViewer::dragFeedbackText (*this, where, pack, text);
}

//------------------------------------------------------------------------
// Sizing
//------------------------------------------------------------------------

int32 PTrackViewList::isSizeMode ()
{
	// "Time Stretch" of "Size Objects" held: the edges stretch the content.
	const int32 mask = getSizeObjectsModifier ("Time Stretch");
	UController* controller = UController::instance ();
	// The held keys must match exactly; one more modifier gives 0. The test for a mask of 0
	// matters, since with no modifier assigned, holding no key would count as a match. The answer
	// 2 also makes nudgeEvents refuse its start and end nudges.
	return mask != 0 && controller && controller->getModifiers () == mask ? 2 : 0;
}

// Only guards the time view's own sizing, which does the work with the same action. Answers 0 when
// the action lacks its objects and -1 when the event has no row or its track is locked.
int32 PTrackViewList::sizeEvents (GAction* action)
{
	auto* object = action ? FCast<MEvent> (action->getObjectAttribute ("Object")) : nullptr;
	if (!object || !action->getObjectAttribute ("NewSize") || !action->getObjectAttribute ("OldSize"))
		return 0;
	// The grabbed event's row: a locked track's events keep their size.
	int32 row = -1;
	MEditContext* context = nullptr;
	if (!findRowOfEvent (object, row, context) || !context)
		return -1;
	MEvent* track = context->getTrackEvent ();
	if (!track || track->isLocked ())
		return -1;
	const int32 result = MTimeView::sizeEvents (action);
	if (result > 0)
		invalidate ();
	return result;
}
