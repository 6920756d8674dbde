// The event image's drawing of new events and its takes: an event drawn
// with a drag (or placed by a click) through the context's event factory,
// one step "Create Event"; bringing a take to the front or sending it to
// the back (one step "To Front" / "To Back" each, new priorities only), the
// takes menu and "Remove Overlaps" ("Remove Takes").
#include "editors/timeviews/meventimage.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/peventmanipulators.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gselection.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "ui/menus/umenu.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kTakeOverlap = 0.005; ///< seconds a take must overlap a neighbour
constexpr int32 kFirstTakeTag = 100;
// Takes use the tags 100 to 150, so a longer list would run into the Remove Overlaps tag 151.
// Takes after the 51st get no menu item.
constexpr int32 kMaxTakeItems = 51;
constexpr int32 kRemoveOverlapsTag = 151;

MRoot* takesRootOf (MContext* context)
{
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

/** The events of the context that overlap the event (itself left out). */
template <class Visit> void forOverlapping (MTimeView* view, MEvent* event, MContext* context, Visit visit)
{
	// A context that is null or no edit context visits nothing. Events that merely touch are left
	// out: for an event from 2 to 4 s, one ending at 2 s is skipped and one starting at 4 s ends
	// the walk.
	auto* edit = dynamic_cast<MEditContext*> (context);
	MAccessor* iterator = edit ? view->createEventIterator (0, edit) : nullptr;
	if (!iterator)
		return;
	const double start = context->getGlobalStart (event);
	const double end = context->getGlobalEnd (event);
	while (!iterator->isDone ())
	{
		MEvent* other = iterator->next ();
		if (!other || other == event)
			continue;
		const double otherStart = context->getGlobalStart (other);
		// The break relies on the iterator handing out events in order of their start. It leaves
		// the loop rather than the function so that the iterator is still released below.
		if (otherStart >= end)
			break;
		if (context->getGlobalEnd (other) > start)
			visit (other, otherStart, context->getGlobalEnd (other));
	}
	iterator->release ();
}

/** "Create Event": the event goes into the context (selected in an event
 * selection); the preparer takes the caller's reference. */
bool insertCreated (MTimeView* view, MEvent* event, MEditContext* context)
{
	MRoot* root = takesRootOf (context);
	if (!root)
	{
		// The event's reference is used up on this path too, so a caller must not touch or release
		// the event after the call, whatever the answer.
		event->release ();
		return false;
	}
	GSelection* selection = view->getSelection ();
	const bool select = selection && selection->getKind () == GSelection::kObjects;
	// Set before the insertion. With a range selection, or none, the event goes in unselected.
	if (select)
		event->setSelected (true);
	MCommandPreparer preparer (root);
	preparer.insertEvent (event, context, true);
	return preparer.commit (translateText16 (u"Create Event"));
}

} // namespace

//------------------------------------------------------------------------
// PCreationStrFeedback
//------------------------------------------------------------------------
bool PCreationStrFeedback::getText (UView* view, const UPoint& where, String& text)
{
	auto* timeView = FCast<MTimeView> (view);
	if (!timeView || !timeView->getTimeScale ())
		return false;
	TTime pointer (secondsDomain, timeView->timeAt (where.x));
	// Snapped before formatting, so the text names the snapped time under the pointer and not the
	// raw one. With a start of 2 s and a pointer snapped to 3.5 s the length is 1.5 s.
	timeView->snapTime (pointer, where.y, nullptr, 0);
	const TTimeDomain& domain = timeView->getTimeScale ()->getTimeDomain ();
	text.formatWide (u"%s (%s: %s)", timeviewmodel::positionText (domain, pointer.seconds ()).text16 (),
	                 translateText16 (u"Length"),
	                 timeviewmodel::lengthText (domain, pointer.seconds () - start).text16 ());
	return true;
}

//------------------------------------------------------------------------
// Drawing new events
//------------------------------------------------------------------------
GManipulator* MEventImage::createDrawManipulator (GTool* tool, const UPoint& where, int32 modifiers)
{
	MEditContext* context = viewer ? viewer->getContext () : nullptr;
	if (!context || !viewer->getTimeScale ())
		return nullptr;
	if (timeviewmodel::contextRefusesEdits (context, nullptr))
		return new GNullManipulator (false);
	// From here on this method holds the new event: each way out either releases it or hands it to
	// insertCreated, and a new early return must do the same.
	MEditMethods* methods = context->getContainerEditMethods ();
	MEvent* made = methods ? methods->createEvent (*context) : nullptr;
	if (!made)
		return nullptr;
	GSelection* selection = viewer->getSelection ();
	// This happens before the start is tested and before the drag, so a refused or cancelled
	// drawing leaves the object selection empty as well.
	if (selection && selection->getKind () == GSelection::kObjects && !selection->isEmpty ())
	{
		// Must come before removeAll: the viewer finds the area to redraw from the events still
		// selected, and afterwards there would be none to measure.
		viewer->selectionWillChange (selection);
		selection->removeAll ();
		viewer->selectionDidChange (selection);
	}
	// Walks the context's events from the first and compares local starts exactly, so an event
	// even slightly beside the time does not block it. Without an iterator nothing counts as
	// found.
	auto startsThere = [&] (double local) {
		MAccessor* iterator = viewer->createEventIterator (0, context);
		bool found = false;
		while (iterator && !found && !iterator->isDone ())
			if (MEvent* other = iterator->next ())
				found = other->getStart () == local;
		if (iterator)
			iterator->release ();
		return found;
	};
	const double clicked = viewer->timeAt (where.x);
	if (!timeviewmodel::isEditableAt (made, context))
	{
		// Placed by a click at the nearest snapped time.
		TTime at (secondsDomain, clicked);
		viewer->snapTime (at, where.y, nullptr, 0);
		if (startsThere (context->toLocalTime (at.seconds ())))
		{
			made->release ();
			return new GNullManipulator (false);
		}
		made->setStart (context->toLocalTime (at.seconds ()));
		insertCreated (viewer, made, context);
		return new GNullManipulator (true);
	}
	// Two snaps of the same click, with modes 1 and 2, give the span the drawing begins with: the
	// first fixes the event's start, the second its first right edge.
	TTime down (secondsDomain, clicked);
	viewer->snapTime (down, where.y, nullptr, 1);
	TTime up (secondsDomain, clicked);
	viewer->snapTime (up, where.y, nullptr, 2);
	const double localStart = context->toLocalTime (down.seconds ());
	if (startsThere (localStart))
	{
		made->release ();
		return new GNullManipulator (false);
	}
	const int32 startPixel = viewer->pixelAt (down.seconds ());
	// When both snaps fall on the same pixel, the rectangle is still one pixel wide.
	const int32 endPixel = std::max (viewer->pixelAt (up.seconds ()), startPixel + 1);
	URect client;
	viewer->getClientSize (client);
	// Escape cancels the drawing too.
	constexpr int32 kDrawFlags =
	    GSizeManipulator::kRight | GSizeManipulator::kLimitFirst | GSizeManipulator::kEscapeCancels;
	// The event is not in the context yet while the drag runs; its start and end are set only
	// after the drag has been accepted.
	auto sizing = adoptPtr (new GSizeManipulator (viewer, where, kDrawFlags,
	                                              URect (startPixel, 2, endPixel, client.bottom - 2),
	                                              URect (endPixel, 0, client.right, client.bottom), made));
	// Takes the snapped start, the same time the event gets later, so the length shown counts from
	// where the event will begin.
	sizing->addHook (new GStringFeedbackManipHook (new PCreationStrFeedback (down.seconds ())));
	PTimeEditController* editor = viewer->getTimeEditController ();
	if (editor)
		editor->manipulationChanged (true);
	const bool ran = sizing->run ();
	// Runs whether the drag finished or was cancelled, so that each true told to the editor is
	// followed by its false.
	if (editor)
		editor->manipulationChanged (false);
	URect reached;
	sizing->getNewRect (reached);
	// A right edge still at endPixel is accepted, so the shortest drawing covers the span first
	// snapped around the click.
	if (!ran || reached.isEmpty () || reached.right < endPixel)
	{
		made->release ();
		return new GNullManipulator (false);
	}
	TTime end (secondsDomain, viewer->timeAt (reached.right));
	viewer->snapTime (end, where.y, sizing.get (), 0);
	made->setStart (localStart);
	// Snapping may pull the end back to the start or before it. The event then keeps a length of
	// 0.0001 s: a start of 2 s with an end snapped to 2 s ends at 2.0001 s.
	context->setEventEndGlobal (made, std::max (end.seconds (), down.seconds () + 1e-4));
	insertCreated (viewer, made, context);
	return new GNullManipulator (false);
}

//------------------------------------------------------------------------
// Takes
//------------------------------------------------------------------------
bool MEventImage::canComeToFront (MEvent* event, MContext* context)
{
	if (!viewer || !event || !context || !isTakesContext (event, context))
		return false;
	bool covered = false;
	forOverlapping (viewer, event, context, [&] (MEvent* other, double, double) {
		// Only a strictly greater priority covers: against a priority of 3, a neighbour of 4
		// counts and another 3 does not.
		covered = covered || other->getPriority () > event->getPriority ();
	});
	return covered;
}

bool MEventImage::canGoToBack (MEvent* event, MContext* context)
{
	// A covered take is refused here, so this and canComeToFront never both hold for one take.
	if (!viewer || !event || !context || !isTakesContext (event, context) || canComeToFront (event, context))
		return false;
	const double start = context->getGlobalStart (event);
	const double end = context->getGlobalEnd (event);
	bool overlaps = false;
	forOverlapping (viewer, event, context, [&] (MEvent*, double otherStart, double otherEnd) {
		overlaps = overlaps || otherStart < end - kTakeOverlap || otherEnd > start + kTakeOverlap;
	});
	return overlaps;
}

bool MEventImage::offersTakesButton (MEvent* event, MContext* context)
{
	// Flag 4 marks an event being recorded, whose stack is not offered while it grows.
	if (!viewer || !event || !context || !viewer->hasFlag (MTimeView::kLayeredDrawing) || event->testFlag4 () ||
	    timeviewmodel::isPointEvent (event))
		return false;
	URect rect;
	if (!viewer->getEventRect (event, context, rect))
		return false;
	rect.inset (2, 2);
	// Measured after the inset of 2 pixels a side: an event 13 pixels wide leaves 9 and is
	// refused, one of 14 leaves 10 and goes on.
	if (rect.getWidth () < 10)
		return false;
	const double start = context->getGlobalStart (event);
	const double end = context->getGlobalEnd (event);
	bool overlaps = false;
	forOverlapping (viewer, event, context, [&] (MEvent*, double otherStart, double otherEnd) {
		overlaps = overlaps || otherEnd > start + kTakeOverlap || otherStart < end - kTakeOverlap;
	});
	return overlaps;
}

bool MEventImage::offersFrontButton (MEvent* event, MContext* context)
{
	if (!viewer || !event || !context || timeviewmodel::contextRefusesEvent (context, event) ||
	    (event->getFlags () & MEvent::kPositionLocked) || !viewer->hasFlag (MTimeView::kLayeredDrawing))
		return false;
	// Outside a part only a lane track's events would take part: this
	// system has no lane tracks.
	if (!isPartContext () && !isTakesContext (event, context))
		return false;
	// Both tests ask isTakesContext themselves, so an event inside a part needs a takes context
	// too, although the check above lets it through.
	return canComeToFront (event, context) || canGoToBack (event, context);
}

bool MEventImage::restack (MEvent* event, MContext* context, bool front)
{
	MRoot* root = takesRootOf (context);
	// The new priority comes from the event's own parent node, not from the context, which serves
	// only to reach the root. Takes of another row can therefore be restacked through the same
	// call.
	MDataNode* node = event ? event->getParentNode () : nullptr;
	if (!root || !node)
		return false;
	auto macro = adoptPtr (new MMacroCommand);
	macro->addCommand (new MPriorityCommand (event, node, front ? node->nextPriority () : node->previousPriority ()));
	return macro->submit (translateText16 (front ? u"To Front" : u"To Back"), root);
}

bool MEventImage::bringToFront (MEvent* event, MContext* context, bool select)
{
	if (!restack (event, context, true))
		return false;
	// The selection changes only once the restacking has succeeded. toggleFront passes false and
	// leaves it alone, while a choice from the takes menu selects the take.
	if (GSelection* selection = viewer && select ? viewer->getSelection () : nullptr)
	{
		viewer->selectionWillChange (selection);
		selection->removeAll ();
		selection->add (event);
		viewer->selectionDidChange (selection);
	}
	return true;
}

bool MEventImage::sendToBack (MEvent* event, MContext* context)
{
	return restack (event, context, false);
}

bool MEventImage::toggleFront (MEvent* event, MContext* context)
{
	// Repeated calls alternate: a take of priority 1 under one of 2 comes to the front, and as
	// nothing covers it any more, the next call sends it to the back.
	if (canComeToFront (event, context))
		return bringToFront (event, context, false);
	if (canGoToBack (event, context))
		return sendToBack (event, context);
	return false;
}

UMenu* MEventImage::buildTakesMenu (MEvent* event, MContext* context, bool withRemove)
{
	// The caller owns the menu handed back: showTakesMenu adopts it, appendTakesMenu passes it on
	// to the outer menu.
	if (!viewer || !event || !context || timeviewmodel::isPointEvent (event) ||
	    (event->getFlags () & MEvent::kPositionLocked) || viewer->hasFlag (MTimeView::kSimpleDrawing) ||
	    !viewer->hasFlag (MTimeView::kLayeredDrawing))
		return nullptr;
	URect rect;
	if (!viewer->getEventRect (event, context, rect))
		return nullptr;
	// The viewer's search counts touching edges as a hit, so without the inset the events that
	// merely adjoin this one would be listed as its takes.
	rect.inset (2, 2);
	CmArray found (10, 10); // borrows
	viewer->collectObjectsInRect (rect, found);
	std::vector<MEvent*> takes;
	for (int32 i = 0; i < found.count (); i++)
		if (auto* take = FCast<MEvent> (found.at (i));
		    take && !timeviewmodel::isPointEvent (take) && !(take->getFlags () & MEvent::kPositionLocked))
			takes.push_back (take);
	// One take alone has nothing to be stacked against. Returning before the members below are
	// written leaves the choices of an earlier menu as they were.
	if (takes.size () < 2)
		return nullptr;
	// Stable, so takes of the same lane index stay in the order the search found them.
	std::stable_sort (takes.begin (), takes.end (), [] (MEvent* a, MEvent* b) {
		return timeviewmodel::laneIndexOf (a) < timeviewmodel::laneIndexOf (b);
	});
	auto* menu = new UMenu (translateText16 (u"To Front"));
	// The items carry only tags, so these members tell chooseTake what a tag stands for. They hold
	// references, which keep the events and the context alive until the next menu replaces them.
	takesMenuEvents.clear ();
	takesMenuEvent = sharePtr (event);
	takesMenuContext = sharePtr (context);
	for (size_t i = 0; i < takes.size () && int32 (i) < kMaxTakeItems; i++)
	{
		String title (takes[i]->getNodeName ());
		if (title.isEmpty ())
			title.formatWide (translateText16 (u"Event %d"), int32 (i + 1));
		UMenuItem* item = menu->appendItem (title.text16 (), kFirstTakeTag + int32 (i), this);
		if (item && takes[i] == event)
			item->setChecked (true);
		// Added for each index even if no item was made, because tag 100 + i must find takes[i].
		takesMenuEvents.push_back (sharePtr (takes[i]));
	}
	if (withRemove)
	{
		// Tag 0 lies outside what canChooseTake accepts, so this item cannot be chosen.
		menu->appendItem (u"~-~", 0, nullptr);
		menu->appendItem (translateText16 (u"Remove Overlaps"), kRemoveOverlapsTag, this);
	}
	return menu;
}

int32 MEventImage::appendTakesMenu (UMenu* menu, MEvent* event)
{
	MEditContext* context = menu && event && viewer ? viewer->findEventContext (event) : nullptr;
	UMenu* takes = context ? buildTakesMenu (event, context, false) : nullptr;
	if (!takes)
		return 0;
	menu->appendItem (takes);
	return 2;
}

bool MEventImage::showTakesMenu (MEvent* event, MContext* context)
{
	URect rect;
	URect zone;
	// The order matters: getEventRect fills the rectangle that the zone is worked out from.
	if (!viewer || !viewer->getEventRect (event, context, rect) ||
	    !MEventImageScheme::getInstance ()->getTakesZoneRect (rect, zone))
		return false;
	if (auto menu = adoptPtr (buildTakesMenu (event, context, true)))
	{
		UPoint corner (zone.left, zone.bottom);
		viewer->localToScreen (corner);
		menu->popup (corner);
	}
	// True tells that the event has a takes zone, even when there were too few takes for a menu to
	// open.
	return true;
}

bool MEventImage::canChooseTake (int32 tag) const
{
	// With three takes listed, tags 100 to 102 are accepted and 103 is refused.
	if (tag >= kFirstTakeTag && tag < kFirstTakeTag + kMaxTakeItems)
		return size_t (tag - kFirstTakeTag) < takesMenuEvents.size () && takesMenuContext;
	return tag == kRemoveOverlapsTag && takesMenuEvent && takesMenuContext;
}

int32 MEventImage::chooseTake (int32 tag)
{
	if (tag >= kFirstTakeTag && tag < kFirstTakeTag + kMaxTakeItems)
	{
		const auto index = size_t (tag - kFirstTakeTag);
		// A tag without a take behind it answers -1. A listed take answers 1, even where nothing
		// had to be done, and everything else 0, Remove Overlaps included.
		if (index >= takesMenuEvents.size () || !takesMenuContext)
			return -1;
		MEvent* take = takesMenuEvents[index].get ();
		// Choosing the take the menu was opened for changes neither the stack nor the selection.
		if (take != takesMenuEvent.get ())
			bringToFront (take, takesMenuContext.get (), true);
		return 1;
	}
	if (tag == kRemoveOverlapsTag && takesMenuEvent && takesMenuContext)
	{
		auto remove = adoptPtr (new MRemoveOverlapsPostCommand (takesMenuContext.get (), takesMenuEvent.get ()));
		remove->submit (translateText16 (u"Remove Takes"), takesRootOf (takesMenuContext.get ()));
	}
	return 0;
}
