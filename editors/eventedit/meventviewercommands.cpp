// The event viewer's command table: "Interpret" and "CanInterpret" with an
// action of the "Edit", "Nudge", "Color" and "Navigate" categories; the
// commands of other categories go on to the application (answer 0).
#include "editors/eventedit/meventviewer.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gselection.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "ui/base/ukeycode.h"
#include "ui/dnd/uclipboard.h"
#include "editors/timeviews/timeviewmodel.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{

/** The categories whose commands edit the viewer's events. */
bool editsCategory (const ConstString& category)
{
	for (const char8* edited : {"Edit", "Nudge", "Color", "Navigate"})
		if (category == ConstString (edited))
			return true;
	return false;
}

} // namespace

int32 MEventViewer::handleMessage (FMessage* message)
{
	if (!message)
		return -1;
	const bool perform = message->hasId ("Interpret");
	if (!perform && !message->hasId ("CanInterpret"))
	{
		if (message->hasId ("Move Events Prepare"))
			return -1;
		return MTimeView::handleMessage (message);
	}
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	if (!action)
		return -1;
	// The editors opened on the chosen takes are the view's: the audio
	// command table refuses them (the editor's Audio menu showed "Fade
	// Editors..." disabled with a faded take chosen).
	if (const int32 opened = openEventEditorFor (*action, !perform))
		return opened;
	// The context's edit methods first (the audio command table's fades,
	// crossfades and volumes); asked only, they answered an "Interpret" as
	// done and did nothing.
	if (MEditMethods* methods = getEditMethods ())
		if (const int32 answer = methods->interpretCommand (*this, *action, !perform))
			return answer;
	const int32 answer = interpretAction (action, !perform);
	if (answer != kPassOn)
		return answer;
	// The time view's own commands answer 0 for what they do not know.
	if (const int32 base = MTimeView::handleMessage (message); base != 0)
		return base;
	// An edit of the categories edited here that nobody knows is refused
	// (its item disabled, nothing else acts on the editor's selection);
	// every other command (closing the window, the transport, the project's
	// and the application's) goes on to the application. So do Undo and
	// Redo: the history's, which the window in front makes current (they
	// were refused here, and Ctrl+Z did nothing in the event editor).
	if (action->getCategory () == ConstString ("Edit") &&
	    (action->getName () == ConstString ("Undo") || action->getName () == ConstString ("Redo")))
		return 0;
	return editsCategory (action->getCategory ()) ? -1 : 0;
}

namespace
{

bool isEventSelection (GSelection* selection)
{
	return selection && selection->getKind () == GSelection::kObjects;
}

} // namespace

int32 MEventViewer::interpretAction (GAction* action, bool query)
{
	const ConstString& category = action->getCategory ();
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	GSelection* selection = getSelection ();
	if (category == ConstString ("Edit"))
	{
		if (is ("Paste") || is ("Paste Time"))
			return pasteAtCursor (action, query, is ("Paste Time"));
		if (is ("Size"))
			return query ? -1 : sizeEvents (action);
		if (is ("Select All"))
			return query ? 1 : (selectAll (true), 1);
		if (is ("Select None"))
		{
			if (query)
				return selection && selection->count () > 0 ? 1 : 0;
			return selectAll (false) ? 2 : 0;
		}
		if (is ("Select in Loop"))
			return selectInLoop (action, query);
		if (is ("Select Equal Vertical"))
			return selectEqualVertical (query);
		if (is ("Invert Selection"))
			return invertSelection (query);
		if (is ("Loop Selection") || is ("Locate Selection"))
		{
			if (query || !selection)
				return selection && selection->count () > 0 ? 1 : 0;
			double start = 0., end = 0.;
			if (getSelectionTimes (selection, start, end))
				if (TransportDevice* transport = TransportDevice::instance ())
				{
					if (is ("Loop Selection"))
						transport->setCycle (TTime (secondsDomain, start), TTime (secondsDomain, end), true);
					else
						transport->locateSeconds (start);
				}
			return 1;
		}
		if (is ("Mute Events") || is ("Unmute Events") || is ("Mute/Unmute Objects"))
			return muteSelection (action, is ("Mute Events") ? 0 : (is ("Unmute Events") ? 1 : 2), query);
		if (is ("Copy To Tracks"))
			return copyToTracks (selection, action, query);
		if (is ("Lock") || is ("Unlock"))
			return hasOption (kLockCommands) ? 1 : 0;
		if (is ("Split at Cursor") || is ("Split Loop"))
			return hasViewFlag (kPositionsOnly) ? 0 : splitAtCursor (action, query, is ("Split Loop"));
		if (is ("Glue"))
			return glue (action, query);
		if (is ("Open"))
			return openEvents (action, query);
		if (is ("Split"))
		{
			if (hasViewFlag (kPositionsOnly))
				return 0;
			return query ? -1 : splitEvents (action);
		}
		if (is ("Repeat"))
			return repeatEvents (action, query, 0);
		if (!selection)
			return 0;
		const bool hasDestination = action->getObjectAttribute ("Destination") != nullptr;
		if (auto* range = FCast<PRangeSelection> (selection))
		{
			if (hasOption (kNoRangeEditing))
				return -1;
			if (is ("Delete") || is ("Crop Range") || is ("InsertSilence") || is ("Delete Time") || is ("Cut Time") ||
			    is ("Split Range") || is ("Cut"))
				return editRange (action, query);
			if (is ("Copy"))
			{
				if (range->count () == 0)
					return -1;
				if (query)
					return 1;
				auto matrix = IPtr<MTransferMatrix>::adopt (createTransferMatrix (range));
				if (!matrix)
					return 0;
				UClipboard::putObject (matrix.get ());
				return 1;
			}
			if (is ("Move") || (is ("Duplicate") && hasDestination))
				return moveCopyRange (action, query);
			if (is ("Duplicate"))
				return duplicateEvents (action, query);
			return kPassOn;
		}
		if (is ("Move") || (is ("Duplicate") && hasDestination))
			return moveCopyEvents (action, query);
		if (is ("Duplicate"))
			return duplicateEvents (action, query);
		if (is ("Move to Cursor"))
			return moveToCursor (action, query);
		if (is ("Delete"))
			return deleteEvents (action, query);
		if (is ("Cut"))
			return cutToClipboard (action, query);
		if (is ("Copy"))
			return copyToClipboard (action, query);
		if (is ("Move to Front") || is ("Move to Back"))
			return changeStacking (action, query, is ("Move to Front"));
		if (is ("Delete Later"))
		{
			if (query)
				return 1;
			auto* where = FCast<UPoint> (action->getObjectAttribute ("Where"));
			return where ? deleteEventsFrom (timeAt (where->x)) : -1;
		}
		return kPassOn;
	}
	if (category == ConstString ("Nudge"))
	{
		if (!hasOption (kNudgeEnabled))
			return 0;
		if (isEventSelection (selection))
			return nudgeEvents (action, query);
		return kPassOn; // the time view nudges a range
	}
	if (category == ConstString ("Color"))
	{
		if (is ("Apply"))
			return query ? 1 : (colorizeSelection (action), 1);
		if (is ("Setup Changed"))
		{
			UWindow* window = getWindow ();
			if (UWindow* owner = window ? window->getOwnerWindow () : nullptr)
			{
				auto message = adoptPtr (new FMessage ("Interpret"));
				message->setObject ("Action", action, false);
				owner->handleMessage (message.get ());
			}
		}
		return 1;
	}
	if (category == ConstString ("Navigate"))
	{
		if (selection && selection->getKind () == GSelection::kTimeRange)
			return kPassOn;
		int32 key = 0;
		bool big = false;
		if (!parseNavigationCommand (name.text8 (), key, big))
			return query ? 1 : -1;
		if (key == kVKeyLeft || key == kVKeyRight)
			return kPassOn; // the time view walks the events along time
		if (query)
			return 1;
		if (key == kVKeyHome || key == kVKeyEnd)
		{
			if (hasOption (kNoVerticalPaging))
				return -1;
			URect visible;
			getVisibleRect (visible);
			const int32 page = std::max (1, visible.getHeight ());
			URect target (visible);
			target.top += key == kVKeyEnd ? page : -page;
			target.bottom += key == kVKeyEnd ? page : -page;
			makeRectVisible (target, 0);
			return 1;
		}
		if (isVerticalMoveLocked ())
			return 0;
		int32 step = big ? getPageStep () : 1;
		// "Up" raises the row number unless the rows grow downwards.
		if (hasOption (kInvertedVertical))
			step = -step;
		if (key == kVKeyDown)
			step = -step;
		moveVertically (step, nullptr);
		return 1;
	}
	return kPassOn;
}

int32 MEventViewer::selectAll (bool select)
{
	GSelection* selection = getSelection ();
	if (!selection)
		return 0;
	beginSelectionChange (selection);
	if (auto* range = FCast<PRangeSelection> (selection))
	{
		double start = std::numeric_limits<double>::max (), end = -start;
		if (select)
			forEach ([&] (MEvent* event, MEditContext* context) {
				start = std::min (start, context->getGlobalStart (event));
				end = std::max (end, context->getGlobalEnd (event));
				return true;
			});
		if (select && start < end)
		{
			range->setAllTracks (true);
			range->select (TTime (secondsDomain, start), TTime (secondsDomain, end));
		}
		else
			range->removeAll ();
	}
	else
	{
		selection->removeAll ();
		if (select)
			forEach ([&] (MEvent* event, MEditContext* context) {
				if (timeviewmodel::contextRefusesEvent (context, event))
					return true;
				selection->add (event);
				return true;
			});
	}
	endSelectionChange (selection);
	invalidate ();
	return 1;
}

int32 MEventViewer::selectEqualVertical (bool query)
{
	GSelection* selection = getSelection ();
	auto* first = selection && isEventSelection (selection) ? FCast<MEvent> (selection->at (0)) : nullptr;
	if (isVerticalMoveLocked () || !first)
		return -1;
	if (query)
		return 1;
	MEditContext* context = MEditUnit::getContext ();
	std::unique_ptr<MAccessor> it (context ? newEventIterator (0, context) : nullptr);
	if (!it)
		return 1;
	beginSelectionChange (selection);
	bool from = false;
	while (MEvent* event = it->next ())
	{
		from = from || event == first;
		if (from && event->getVertical () == first->getVertical ())
			selection->add (event);
	}
	endSelectionChange (selection);
	return 1;
}
