/*
 * Turns edits of tracks and events into command objects gathered in one macro, which is later
 * submitted, attached to an action or executed. Most methods queue commands and leave the model as
 * it is, so their order in the macro matters: what is queued first can be looked up through
 * isAffected by later calls. In shuffle mode an edit also queues commands that close the gap left
 * behind and open room at the landing place found by findShuffleTime. Commands that must follow
 * all others go to a second macro, which settlePostMacro or the destructor appends at the end.
 */
#include "model/commands/mcommandpreparer.h"

#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/meventfilter.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cmath>

namespace
{

// A split this close to an edge (global seconds) is refused.
constexpr double kSplitMargin = 1e-4;

/** Passes every event but those of the list (borrowed). */
class NegativeIdentityFilter : public MEventFilter
{
public:
	// Keeps a reference to the caller's vector, not a copy, so the vector must outlive the filter
	// and stay unchanged while the filter is in use.
	explicit NegativeIdentityFilter (const std::vector<MEvent*>& events) : events (events) {}
	bool accept (MEvent* event) const override
	{
		// Compares pointers, so another event with equal content still passes. The search is
		// linear, which suits the short lists of events edited together.
		return std::find (events.begin (), events.end (), event) == events.end ();
	}

private:
	const std::vector<MEvent*>& events;
};

bool sameDomain (MContext* a, MContext* b)
{
	// A null context on either side counts as a different domain. The period is compared as well
	// as the type, so two domains of one type with different periods differ too.
	return a && b && a->getDomain ().getType () == b->getDomain ().getType () &&
	       a->getDomain ().getPeriod () == b->getDomain ().getPeriod ();
}

/** The length an event takes in shuffle editing: the container's edit
 * length (a crossfaded pair moved together counts its overlap once), else
 * its length in the context. moved: the events moved together, or null. */
double shuffleLengthOf (MContext* context, MEvent* event, CmContainer* moved)
{
	// The container's methods see the whole moved set, so the result for one event can depend on
	// its partners. Callers that sum lengths must pass the same set each time, or the total and
	// the single steps disagree.
	if (MEditMethods* methods = context->getContainerEditMethods ())
		return methods->getEditLength (*context, event, moved);
	return context->getLengthInContextDomain (event);
}

/** The events as a borrowing container, for the edit lengths. */
void fillMoved (CmArray& moved, const std::vector<MEvent*>& events)
{
	for (MEvent* event : events)
		moved.add (event);
}

bool canRecord (MEvent* track)
{
	// A track event decides for itself; any other event used as a track is judged by its
	// kNotMovable flag alone. removeTrack queues nothing when this returns false.
	if (MTrackEvent* trackEvent = FCast<MTrackEvent> (track))
		return trackEvent->canRecord (0);
	return (track->getFlags () & MEvent::kNotMovable) == 0;
}

} // namespace

MCommandPreparer::MCommandPreparer (MRoot* root, MMacroCommand* macro, bool shuffle)
    : root (root), macro (macro), shuffle (shuffle)
{
	// A macro passed in is shared with the caller, so a reference is taken here and given back in
	// the destructor. With null, getMacro creates one when the first command arrives.
	if (macro)
		macro->addRef ();
}

MCommandPreparer::~MCommandPreparer ()
{
	// Post commands still pending are appended to an existing macro, which takes over their
	// reference; hence the release below is only for a post macro that was not appended. Without a
	// main macro the post commands are dropped.
	bool appended = false;
	if (postMacro && postMacro->countCommands () > 0 && macro)
	{
		macro->addCommand (postMacro);
		appended = true;
	}
	if (macro)
		macro->release ();
	if (postMacro && !appended)
		postMacro->release ();
}

// ---- collecting ----

MMacroCommand* MCommandPreparer::getMacro ()
{
	if (!macro)
		macro = new MMacroCommand;
	return macro;
}

MMacroCommand* MCommandPreparer::getPostMacro (bool create)
{
	// With create false this only looks and may return null, so asking does not leave an empty
	// macro behind.
	if (!postMacro && create)
		postMacro = new MMacroCommand;
	return postMacro;
}

void MCommandPreparer::addCommand (MCommand* command)
{
	if (command)
		getMacro ()->addCommand (command);
}

void MCommandPreparer::addPostCommand (MCommand* command)
{
	if (command)
		getPostMacro (true)->addCommand (command);
}

bool MCommandPreparer::isEmpty () const
{
	// Pending post commands are not counted here until settlePostMacro has moved them into the
	// macro.
	return !macro || macro->countCommands () == 0;
}

bool MCommandPreparer::isAffected (CmObject* object)
{
	if (!macro)
		return false;
	// Asks the commands gathered so far which events they touch. The answer changes with each
	// command queued, and it does not cover post commands that are still pending.
	CmArray events (0, 10);
	macro->collectAffected (nullptr, &events);
	return events.indexOf (object) >= 0;
}

MEvent* MCommandPreparer::virtualGroupOf (MEvent* event) const
{
	return root && event ? root->findVirtualGroupOf (event) : nullptr;
}

void MCommandPreparer::collectGroupMembers (MEvent* event, std::vector<MEvent*>& out)
{
	// Appends to out without clearing it. Members that queued commands already affect are left
	// out, so the result is what remains of the group once those commands are taken into account.
	// The event itself is included unless it is affected.
	MEvent* group = virtualGroupOf (event);
	if (!group)
		return;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (group->newChildAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
	{
		MEvent* member = accessor->next ();
		if (!isAffected (member))
			out.push_back (member);
	}
}

void MCommandPreparer::addCollected (CmObject* object)
{
	collected.push_back (object);
}

CmObject* MCommandPreparer::getCollected (int32 index) const
{
	return index >= 0 && index < (int32)collected.size () ? collected[index] : nullptr;
}

bool MCommandPreparer::shuffleApplies (MEvent* event) const
{
	// Needs both shuffle mode and an event that is not exempted by kNoShuffle, so one exempt event
	// can be edited in shuffle mode without shifting its neighbours.
	return shuffle && event && (event->getFlags () & kNoShuffle) == 0;
}

MListNode* MCommandPreparer::listOf (MContext* context) const
{
	// Gives null when there is no context or its data node is not a list node; callers that depend
	// on the list test for that.
	return context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
}

// ---- tracks ----

void MCommandPreparer::insertTrack (MEvent* track, MListNode* trackList, int32 index, bool uniqueName)
{
	if (!track || !trackList || !trackList->isTypeOf ("MTrackList", true))
		return;
	auto* command = new MInsertTrackCommand (track, trackList, index);
	if (uniqueName)
		command->setCommandFlag (MInsertTrackCommand::kUniqueName, true);
	addCommand (command);
}

void MCommandPreparer::removeTrack (MEvent* track)
{
	if (!track || !track->getNodeOwner () || !canRecord (track))
		return;
	addCommand (new MRemoveTrackCommand (track, FCast<MListNode> (track->getParentNode ())));
	if (!root)
		return;
	// The grouped children are collected first and held by shared references, so the accessor is
	// finished and released before the group commands are queued.
	std::vector<IPtr<MEvent>> grouped;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track->newChildAccessor (MAccessor::kRead));
		while (accessor && !accessor->isDone ())
			if (MEvent* child = accessor->next (); child->getFlags () & MEvent::kGrouped)
				grouped.push_back (IPtr<MEvent>::share (child));
	}
	for (const IPtr<MEvent>& child : grouped)
	{
		MEvent* group = virtualGroupOf (child.get ());
		if (!group)
			continue;
		// Must be queued before the members are collected, because collectGroupMembers leaves out
		// affected events. In a group of three with two members on this track, the first pass
		// finds two left and the second finds one, which dissolves the group.
		removeEventQuietly (child.get (), group->getChildNode ());
		std::vector<MEvent*> members;
		collectGroupMembers (child.get (), members);
		if (members.size () == 1)
			addCommand (new MVGroupRemoveCommand (root, child.get ()));
	}
}

// ---- events ----

void MCommandPreparer::insertEvent (MEvent* event, MContext* context, bool newPriority)
{
	MListNode* list = listOf (context);
	if (!event || !list)
		return;
	auto* insert = new MInsertCommand (event, list);
	if (newPriority)
		event->setPriority (list->nextPriority ());
	if (shuffleApplies (event))
	{
		// The start is set on the event at once, not through a command, since the shuffle command
		// queued next refers to this event. Room is opened before the insertion, and the single
		// event is passed as the block to place.
		event->setStart (findShuffleTime (context, {event}, true, true, event->getStart ()));
		addCommand (new MShuffleMoveCommand (list, event, 0, context->getLengthInContextDomain (event)));
	}
	addCommand (insert);
	MEvent* container = context->getContainer ();
	if (MEditMethods::partNameToTrack () && event->isPart () && container && container->isTrack ())
		addCommand (new MRenameCommand (event, container->getNodeName (), list));
}

bool MCommandPreparer::removeEvent (MEvent* event, MContext* context, bool memberOnly, bool force)
{
	if (!event)
		return false;
	if (!force)
	{
		// Removing a lone member asks only for the position lock, while the normal path asks
		// canMove. With force neither test is made.
		if (memberOnly ? (event->getFlags () & MEvent::kPositionLocked) != 0 : !event->canMove ())
			return false;
	}
	MListNode* list = listOf (context);
	bool removeItself = true;
	if (event->getFlags () & MEvent::kGrouped)
	{
		if (root && !memberOnly && !force)
		{
			// The whole group goes: the event is one of its members.
			removeItself = false;
			// When an earlier call already queued this group's members, the list comes back empty
			// and nothing is queued twice. Members that cannot move, or have no parent, are
			// skipped. Each is removed from its own parent, as a group may span several lists.
			std::vector<MEvent*> members;
			collectGroupMembers (event, members);
			if (!members.empty ())
			{
				for (MEvent* member : members)
					if (member->canMove () && member->getParentNode ())
						addCommand (new MRemoveCommand (member, member->getParentNode ()));
				addCommand (new MVGroupRemoveCommand (root, event));
			}
		}
		else if (root)
		{
			if (MEvent* group = virtualGroupOf (event))
			{
				// Takes just this event out of its group. Queued first so that the count below
				// leaves it out; when one other member remains, the group is removed too.
				removeEventQuietly (event, group->getChildNode ());
				std::vector<MEvent*> members;
				collectGroupMembers (event, members);
				if (members.size () == 1)
					addCommand (new MVGroupRemoveCommand (root, event));
			}
		}
	}
	if (removeItself)
		addCommand (new MRemoveCommand (event, list));
	// A negative length closes the gap the event leaves, just as insertEvent opens one with the
	// positive length.
	if (shuffleApplies (event) && context)
		addCommand (new MShuffleMoveCommand (list, event, 0, -context->getLengthInContextDomain (event)));
	return true;
}

bool MCommandPreparer::insertEventQuietly (MEvent* event, MDataNode* list)
{
	// The event stays the project's: the command gets a reference of its own.
	if (event)
		event->addRef ();
	auto* command = new MInsertCommand (event, list);
	command->setCommandFlags (MCommand::kQuiet);
	addCommand (command);
	return true;
}

bool MCommandPreparer::removeEventQuietly (MEvent* event, MDataNode* list)
{
	auto* command = new MRemoveCommand (event, list);
	command->setCommandFlags (MCommand::kQuiet);
	addCommand (command);
	return true;
}

void MCommandPreparer::moveEvent (MEvent* event, MContext* from, MContext* to, int32 priorityDelta, double time)
{
	if (!event || !from || !to)
		return;
	const bool otherDomain = event->isPart () && !sameDomain (from, to);
	if (otherDomain && event->getChildNode () && event->getChildNode ()->countInstances () > 1)
		return; // content shared with other parts stays in its domain
	if (event->getFlags () & MEvent::kPositionLocked)
		return;
	MListNode* source = listOf (from);
	MListNode* target = listOf (to);
	if (shuffleApplies (event))
	{
		// From here on time is the snapped landing place. The event is excluded from the search,
		// so it cannot snap to its own edges.
		time = findShuffleTime (to, {event}, true, true, time);
		addCommand (new MShuffleMoveCommand (source, event, 0, -from->getLengthInContextDomain (event)));
	}
	MEvent* container = from->getContainer ();
	if (MEditMethods::partNameToTrack () && event->isPart () && container && container->isTrack () && to->getTrackEvent ())
		addCommand (new MRenameCommand (event, to->getTrackEvent ()->getNodeName (), target));
	if (otherDomain)
	{
		// The event is put at its new start only while the domain commands are collected, because
		// they are computed for that position. The old start is then restored, leaving the real
		// move to the command queued below.
		const double start = event->getStart ();
		event->setStart (time);
		CmArray visited (0, 10);
		event->collectDomainChange (*to, *getMacro (), to->getDomain (), visited);
		event->setStart (start);
	}
	addCommand (new MMoveCommand (event, source, target, event->getPriority () + priorityDelta, time));
	if (shuffleApplies (event))
	{
		const double global = from->toGlobalTime (time);
		const double length = from->getGlobalLength (event);
		const double delta = from->toLocalTime (global + length) - from->toLocalTime (global);
		addCommand (new MShuffleMoveCommand (target, event, 0, delta));
	}
}

void MCommandPreparer::moveEventInside (MEvent* event, MContext* context, int32 priorityDelta, int32 vertical,
                                        double time)
{
	if (!event || !context || (event->getFlags () & MEvent::kPositionLocked))
		return;
	MListNode* list = listOf (context);
	const int32 priority = event->getPriority () + priorityDelta;
	// An unchanged time means only priority or vertical position differ, so the plain move below
	// is enough and no neighbour is shifted.
	if (shuffleApplies (event) && event->getStart () != time)
	{
		const double landing = findShuffleTime (context, {event}, false, true, time);
		if (event->getStart () == landing)
			return;
		addCommand (new MShuffleMoveCommand (list, event, 0, -context->getLengthInContextDomain (event)));
		addCommand (new MMoveInsideCommand (event, list, priority, vertical, landing));
		// The room needed is measured at the landing place, not at the old one: the global length
		// is laid from the landing point and both ends are converted back. If the landing is at
		// global 10 and the length is 2, the delta is local(12) minus local(10).
		const double global = context->toGlobalTime (landing);
		const double length = context->getGlobalLength (event);
		const double delta = context->toLocalTime (global + length) - context->toLocalTime (global);
		addCommand (new MShuffleMoveCommand (list, event, 0, delta));
		return;
	}
	addCommand (new MMoveInsideCommand (event, list, priority, vertical, time));
}

bool MCommandPreparer::sizeStart (MEvent* event, MContext* context, double newStart)
{
	addCommand (new MSizeStartCommand (event, context, newStart));
	// The shift goes to the post macro so that neighbours move after all resizing is done. The
	// delta is worked out now, from the start before the edit: a start going from 4 to 3 gives +1,
	// and from 4 to 5 gives -1.
	if (shuffleApplies (event))
		addPostCommand (new MShuffleMoveCommand (listOf (context), event, 1, event->getStart () - newStart));
	return true;
}

bool MCommandPreparer::moveStart (MEvent* event, MContext* context, double newStart)
{
	addCommand (new MMoveStartCommand (event, context, newStart));
	if (shuffleApplies (event))
		addPostCommand (new MShuffleMoveCommand (listOf (context), event, 1, event->getStart () - newStart));
	return true;
}

bool MCommandPreparer::sizeEnd (MEvent* event, MContext* context, double newEnd, const double* startOverride)
{
	addCommand (new MSizeEndCommand (event, context, startOverride, newEnd));
	// The delta is the new end minus the end at this moment, computed before the queued command
	// runs. An end going from 8 to 10 gives +2 and pushes later events on; going to 7 gives -1.
	if (shuffleApplies (event) && context)
		addPostCommand (new MShuffleMoveCommand (listOf (context), event, 0, newEnd - context->getLocalEnd (event)));
	return true;
}

bool MCommandPreparer::moveEnd (MEvent* event, MContext* context, double newEnd)
{
	addCommand (new MMoveEndCommand (event, context, newEnd));
	if (shuffleApplies (event) && context)
		addPostCommand (new MShuffleMoveCommand (listOf (context), event, 0, newEnd - context->getLocalEnd (event)));
	return true;
}

MSplitCommand* MCommandPreparer::splitEvent (MEvent* event, MContext* context, double time)
{
	if (!event || !context || (event->getFlags () & MEvent::kLocked))
		return nullptr;
	const double start = context->getGlobalStart (event);
	const double end = context->getGlobalEnd (event);
	// Refuses a time outside the event or within the margin of either edge. For an event from 2 to
	// 5, 2.00005 is refused and 3 is accepted. The negated comparison also refuses a time that is
	// not a number.
	if (time == start || std::fabs (time - start) < kSplitMargin || !(time > start) || time == end ||
	    std::fabs (end - time) < kSplitMargin || time > end)
		return nullptr;
	// The macro owns the command; the returned pointer is lent to the caller so that addSplitTime
	// can add further cuts before the macro is run.
	auto* split = new MSplitCommand (event, context, time);
	addCommand (split);
	return split;
}

bool MCommandPreparer::addSplitTime (MSplitCommand* split, double time)
{
	if (split)
		split->addSplitTime (time);
	return true;
}

// ---- blocks ----

double MCommandPreparer::findShuffleTime (MContext* context, const std::vector<MEvent*>& events, bool inserting,
                                          bool skipOwn, double time)
{
	if (!context || events.empty ())
		return time;
	double minStart = 0., total = 0.;
	CmArray moved; // borrowed: the events moved together
	fillMoved (moved, events);
	for (size_t i = 0; i < events.size (); i++)
	{
		MEvent* event = events[i];
		// A single exempt event in the block switches snapping off for the whole block, and time
		// comes back unchanged.
		if (event->getFlags () & kNoShuffle)
			return time;
		minStart = i == 0 ? event->getStart () : std::min (minStart, event->getStart ());
		total += shuffleLengthOf (context, event, &moved);
	}
	MDataNode* list = context->getDataNode ();
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (list ? list->newAccessor (MAccessor::kRead) : nullptr);
	if (!accessor)
		return 0.;
	NegativeIdentityFilter own (events);
	if (skipOwn)
		accessor->setFilter (&own);
	MEvent* nearest = accessor->findNearest (time);
	// With no other event to snap to, the block lands at the start of the list, at 0.
	if (!nearest)
		return 0.;
	const double s = nearest->getStart ();
	const double e = context->getLocalEnd (nearest);
	double result = 0.;
	// Snaps to the closer edge of the nearest event; ties go to its start. With an event from 4 to
	// 8, time 5 gives 4, 7 gives 8 and 9 gives 8. Before the event the choice is between 0 and its
	// start: time 1 gives 0, time 3 gives 4.
	if (time > e)
		result = e;
	else if (time > s)
		result = (time - s) > (e - time) ? e : s;
	else
		result = (s - time) > time ? 0. : s;
	// When the block moves within its own list, closing its gap pulls later events back by total,
	// so a landing place behind the block moves back too. A block at 0 of length 2, landing at the
	// end 6 of a later event, is put at 4.
	if (!inserting && s > minStart)
		result = std::max (0., result - total);
	return result;
}

int32 MCommandPreparer::moveEventsInside (const std::vector<MEvent*>& events, MContext* context, bool snap,
                                          int32 verticalDelta, double time)
{
	if (!context)
		return 0;
	// The lengths count the set as moved together (a crossfaded pair's
	// overlap once): with each event's own length the block's later events
	// came apart from their partners and the gap closed by too much.
	double minStart = 0., total = 0.;
	CmArray moved; // borrowed: the events moved together
	fillMoved (moved, events);
	auto shuffleLength = [&] (MContext* in, MEvent* event) { return shuffleLengthOf (in, event, &moved); };
	for (size_t i = 0; i < events.size (); i++)
	{
		MEvent* event = events[i];
		// One locked or exempt event refuses the whole block before a command is queued. The
		// result 0 means refused; 1 means handled, even when there was nothing to do.
		if (event->getFlags () & (MEvent::kPositionLocked | kNoShuffle))
			return 0;
		minStart = i == 0 ? event->getStart () : std::min (minStart, event->getStart ());
		total += shuffleLength (context, event);
	}
	if (snap)
		time = findShuffleTime (context, events, false, true, time);
	if (total <= 0. || (minStart == time && verticalDelta == 0))
		return 1;
	MListNode* list = listOf (context);
	if (minStart != time)
	{
		// All gaps are closed before the single opening of total is made, since time was found for
		// the list with the block taken out.
		for (MEvent* event : events)
			addCommand (new MShuffleMoveCommand (list, event, 0, -shuffleLength (context, event)));
		auto* opening = new MShuffleMoveVCommand (list, nullptr, time, total);
		addCommand (opening);
		for (MEvent* event : events)
		{
			// The opening is already in the macro but has not run, so events can still be excluded
			// from it. Without that, the opening could also shift the block being placed.
			opening->addExcluded (event);
			const int32 vertical = verticalDelta != 0 ? event->getVertical () + verticalDelta : -1;
			addCommand (new MMoveInsideCommand (event, list, event->getPriority (), vertical, time));
			// Places the events back to back in the order of the vector. With lengths 2 and 3 and
			// a landing at 4, they start at 4 and 6, filling the opening of 5 exactly.
			time += shuffleLength (context, event);
		}
		return 1;
	}
	// Reached only when the start stays and the vertical position changes, so each event keeps its
	// own start and no neighbour is shifted.
	for (MEvent* event : events)
		addCommand (new MMoveInsideCommand (event, list, event->getPriority (), event->getVertical () + verticalDelta,
		                                    event->getStart ()));
	return 1;
}

int32 MCommandPreparer::moveEventsToContext (const std::vector<MEvent*>& events, MContext* from, MContext* to,
                                             bool snap, double time)
{
	if (!from || !to)
		return 0;
	const TTimeDomain& source = from->getDomain ();
	const TTimeDomain& target = to->getDomain ();
	CmArray moved; // borrowed: the events moved together
	fillMoved (moved, events);
	auto shuffleLength = [&] (MContext* in, MEvent* event) { return shuffleLengthOf (in, event, &moved); };
	// The length is converted as the difference of two converted points, because a conversion may
	// depend on position. An event at 4 of length 2 becomes convert(6) minus convert(4), so total
	// and the steps below are in the target's domain.
	auto converted = [&] (MEvent* event) {
		const double start = event->getStart ();
		return TTimeDomain::convert (source, target, start + shuffleLength (from, event)) -
		       TTimeDomain::convert (source, target, start);
	};
	double total = 0.;
	for (MEvent* event : events)
	{
		if (event->getFlags () & (MEvent::kPositionLocked | kNoShuffle))
			return 0;
		total += converted (event);
	}
	if (snap)
		time = findShuffleTime (to, events, true, true, time);
	if (total <= 0.)
		return 1;
	MListNode* sourceList = listOf (from);
	MListNode* targetList = listOf (to);
	// The gaps close in the source by source lengths, while the opening below uses the converted
	// total in the target.
	for (MEvent* event : events)
		addCommand (new MShuffleMoveCommand (sourceList, event, 0, -shuffleLength (from, event)));
	auto* opening = new MShuffleMoveVCommand (targetList, nullptr, time, total);
	addCommand (opening);
	for (MEvent* event : events)
	{
		opening->addExcluded (event);
		// Moved events get the target list's next priority, or 0 if the target has no list,
		// instead of keeping the one they had in the source.
		addCommand (new MMoveCommand (event, sourceList, targetList, targetList ? targetList->nextPriority () : 0, time));
		time += converted (event);
	}
	return 1;
}

int32 MCommandPreparer::insertEventsAsBlock (const std::vector<MEvent*>& events, MContext* context, bool snap,
                                             double time)
{
	MListNode* list = listOf (context);
	if (!list || events.empty ())
		return 0;
	// The whole block is checked before anything is queued or any start is changed, so a refusal
	// leaves no half-inserted block.
	for (MEvent* event : events)
		if (!event || (event->getFlags () & kNoShuffle))
			return 0;
	// Inserted one by one, each event's opening was made before the next
	// one's place was found against the list as it stood: the block came
	// apart around an event of the list and overlapped it.
	CmArray moved; // borrowed: the events inserted together
	fillMoved (moved, events);
	double total = 0.;
	for (MEvent* event : events)
		total += shuffleLengthOf (context, event, &moved);
	if (snap)
		time = findShuffleTime (context, events, true, true, time);
	// One opening for the whole block comes before all insertions, so the events put in afterwards
	// are not yet in the list when it is made.
	if (total > 0.)
		addCommand (new MShuffleMoveVCommand (list, nullptr, time, total));
	MEvent* container = context->getContainer ();
	const bool named = MEditMethods::partNameToTrack () && container && container->isTrack ();
	for (MEvent* event : events)
	{
		// Read before setStart, while the event still has the start it had when total was summed.
		// The event then gets its place directly, and its successor follows right behind it.
		const double length = shuffleLengthOf (context, event, &moved);
		event->setStart (time);
		addCommand (new MInsertCommand (event, list));
		if (named && event->isPart ())
			addCommand (new MRenameCommand (event, container->getNodeName (), list));
		time += length;
	}
	return 1;
}

// ---- finishing ----

void MCommandPreparer::settlePostMacro ()
{
	// The main macro takes over the reference of a filled post macro; an empty one is released.
	// Clearing the pointer keeps the destructor from appending or releasing it again, and lets
	// later post commands start a new one.
	if (postMacro && postMacro->countCommands () > 0)
		getMacro ()->addCommand (postMacro);
	else if (postMacro)
		postMacro->release ();
	postMacro = nullptr;
}

bool MCommandPreparer::commit (const char16* title)
{
	settlePostMacro ();
	if (!macro)
		return false;
	// Ownership passes to a local pointer and the member is cleared, so the destructor does not
	// release the macro again and later commands start a new one. An empty macro is dropped
	// without being submitted, and the result is false.
	IPtr<MMacroCommand> submitted = IPtr<MMacroCommand>::adopt (macro);
	macro = nullptr;
	return submitted->countCommands () > 0 && submitted->submit (title, root);
}

bool MCommandPreparer::commitWithAction (GAction* action, const char16* title)
{
	settlePostMacro ();
	if (!macro)
		return false;
	IPtr<MMacroCommand> submitted = IPtr<MMacroCommand>::adopt (macro);
	macro = nullptr;
	return submitted->countCommands () > 0 && submitted->submitWithAction (action, title, root);
}

bool MCommandPreparer::addToAction (GAction* action, const char16* title)
{
	settlePostMacro ();
	if (!macro)
		return false;
	IPtr<MMacroCommand> added = IPtr<MMacroCommand>::adopt (macro);
	macro = nullptr;
	// Here too the macro is given up in either case: with no commands or no action, the local
	// pointer releases it on return.
	if (added->countCommands () == 0 || !action)
		return false;
	added->addToAction (action, title);
	return true;
}

bool MCommandPreparer::execute ()
{
	settlePostMacro ();
	// Unlike the commit methods this keeps the macro, so isAffected and isEmpty still see its
	// commands, and another call would run them all again. The result is true even when there was
	// nothing to run.
	if (macro && macro->countCommands () > 0)
		macro->execute ();
	return true;
}
