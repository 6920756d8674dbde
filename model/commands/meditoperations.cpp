// The base edit operations of a container: inserting and deleting time,
// deleting, cropping and cutting ranges, trimming, gluing, moving and sizing
// an edge, muting and making content unique. Each only prepares commands.
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/icrossfadeevent.h"
#include "model/data/maccessor.h"
#include "model/data/meditmethods.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mtransfermatrix.h"
#include "model/nodes/mlistnode.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace
{

// Edges this close count as equal (global seconds).
constexpr double kEdgeTolerance = 1e-5;

/** The events the operation visits: the caller's accessor, else the
 * container's children, else the context's data node. */
std::vector<IPtr<MEvent>> eventsToVisit (MContext& context, MAccessor* given)
{
	std::vector<IPtr<MEvent>> events;
	IPtr<MAccessor> own;
	MAccessor* accessor = given;
	if (!accessor)
	{
		MEvent* container = context.getContainer ();
		own = IPtr<MAccessor>::adopt (container ? container->newChildAccessor (MAccessor::kRead) : nullptr);
		if (!own && context.getDataNode ())
			own = IPtr<MAccessor>::adopt (context.getDataNode ()->newAccessor (MAccessor::kRead));
		accessor = own.get ();
	}
	if (!accessor)
		return events;
	if (given)
		accessor->first ();
	while (!accessor->isDone ())
		events.push_back (IPtr<MEvent>::share (accessor->next ()));
	return events;
}

/** Pieces of a virtual-group member join its group before the exchange. */
void groupPiece (MCommandPreparer& preparer, MEvent* event, MEvent* piece)
{
	MRoot* root = preparer.getRoot ();
	if (!(event->getFlags () & MEvent::kGrouped) || !root || !piece)
		return;
	if (MEvent* group = root->findVirtualGroupOf (event))
		preparer.insertEventQuietly (piece, group->getChildNode ());
}

/** Both pieces of a cut at a global time (the caller's references), or
 * false: also when the split handed out one piece (an audio event cut inside
 * a crossfade drops the part in it), which every caller here would have
 * called on. */
bool cut (MContext& context, MEvent* event, double time, IPtr<MEvent>& left, IPtr<MEvent>& right)
{
	MEvent *first = nullptr, *second = nullptr;
	if (!event->split (context, first, second, time))
		return false;
	left = IPtr<MEvent>::adopt (first);
	right = IPtr<MEvent>::adopt (second);
	return left && right;
}

bool trackLocked (MContext& context)
{
	MEvent* track = context.getTrackEvent ();
	return track && track->isLocked ();
}

} // namespace

MTransferSpans MTransferSpans::fromSeconds (MContext& context, double start, double length)
{
	MTransferSpans spans;
	spans.secondStart = start;
	spans.secondLength = length;
	spans.tickStart = context.secondsToTicks (start);
	spans.tickLength = context.secondsToTicks (start + length) - spans.tickStart;
	spans.barStart = (double)context.getBarAt (spans.tickStart);
	spans.barLength = (double)context.getBarAt (spans.tickStart + spans.tickLength) - spans.barStart;
	return spans;
}

bool MEditMethods::deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
                                bool moveLockRule, double start, double length)
{
	if (!(length > 0.))
		return false;
	const double end = start + length;
	MListNode* list = FCast<MListNode> (context.getDataNode ());
	const bool shuffle = preparer.isShuffle ();
	if (!checkOnly)
	{
		preparer.setShuffle (false);
		if (shuffle)
		{
			const double localStart = context.toLocalTime (start);
			preparer.addPostCommand (
			    new MShuffleMoveVCommand (list, nullptr, localStart, -(context.toLocalTime (end) - localStart)));
		}
	}
	auto near = [] (double a, double b) { return a - b < kEdgeTolerance && b - a < kEdgeTolerance; };
	auto groupPiece = [&] (MEvent* event, MEvent* piece) { ::groupPiece (preparer, event, piece); };

	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		if (event->getFlags () & MEvent::kRecordEnabled)
			continue;
		if (moveLockRule ? (event->getFlags () & MEvent::kPositionLocked) != 0 : !event->canMove ())
			continue;
		const double s = context.getGlobalStart (event);
		const double e = context.getGlobalEnd (event);
		if (event->isGlobalTrackEvent ())
		{
			const bool inside = moveLockRule ? (start < s && s < end)
			                                 : ((start < s || near (s, start)) && (s < end || near (s, end)));
			if (!inside)
				continue;
			if (checkOnly)
				return true;
			preparer.removeEvent (event, &context, moveLockRule, false);
			continue;
		}
		const bool startsInside = s > start || near (s, start);
		const bool endsInside = e < end || near (e, end);
		if (startsInside && endsInside)
		{
			if (s >= end)
				continue;
			if (checkOnly)
				return true;
			preparer.removeEvent (event, &context, moveLockRule, false);
			continue;
		}
		if (!startsInside && e > start && !near (e, start))
		{
			if (checkOnly)
				return true;
			// A cut that hands out one piece leaves this event whole.
			IPtr<MEvent> before, rest;
			if (!cut (context, event, start, before, rest))
				continue;
			IPtr<MEvent> after;
			if (!endsInside)
			{
				IPtr<MEvent> dropped;
				if (!cut (context, rest.get (), end, dropped, after))
					continue; // the second cut failed: this event stays whole
			}
			groupPiece (event, before.get ());
			if (after)
				groupPiece (event, after.get ());
			auto* replace = new MReplaceCommand (list, event, before.get ());
			if (after)
				replace->addNewEvent (after.get ());
			preparer.addCommand (replace);
			continue;
		}
		if (startsInside && s < end && !near (s, end) && !endsInside)
		{
			if (checkOnly)
				return true;
			IPtr<MEvent> dropped, after;
			if (!cut (context, event, end, dropped, after))
				continue;
			groupPiece (event, after.get ());
			preparer.addCommand (new MReplaceCommand (list, event, after.get ()));
		}
	}
	if (checkOnly)
		return false;
	preparer.setShuffle (shuffle);
	return true;
}

// ---- small operations ----

bool MEditMethods::removeEvent (MCommandPreparer& preparer, MContext& context, MEvent* event)
{
	return preparer.removeEvent (event, &context, false, false);
}

bool MEditMethods::setMuted (MCommandPreparer& preparer, MContext& context, MEvent* event, bool mute)
{
	if (!event || (event->getFlags () & MEvent::kLocked))
		return false;
	preparer.addCommand (new MMuteCommand (event, context.getDataNode (), mute ? 1 : 0));
	return true;
}

bool MEditMethods::isEditable (MEvent* event)
{
	return event && !(event->getFlags () & MEvent::kLocked) && !event->isGlobalTrackEvent ();
}

bool MEditMethods::makeNodeUnique (MCommandPreparer& preparer, MContext& context, MEvent* event)
{
	MDataNode* node = event ? event->getChildNode () : nullptr;
	if (!node)
		return false;
	IPtr<MDataNode> copy = IPtr<MDataNode>::adopt (FCast<MDataNode> (node->clone ()));
	if (!copy)
		return false;
	preparer.addCommand (new MSetNodeCommand (event, context.getDataNode (), copy.get ()));
	return true;
}

bool MEditMethods::canMakeNodeUnique (MEvent* event)
{
	return event && event->isEditable () && event->getChildNode () && !(event->getFlags () & MEvent::kLocked);
}

bool MEditMethods::isTrackContext (MContext& context)
{
	MEvent* container = context.getContainer ();
	return container && container->isTrack ();
}

bool MEditMethods::anyForcesSplit (MEvent* event, MContext& context)
{
	// From the context's track up through the tracks holding it (folders).
	MTrackEvent* track = FCast<MTrackEvent> (context.getTrackEvent ());
	for (int32 depth = 0; track && depth < 256; depth++)
	{
		MEditMethods* methods = track->getEditMethods ();
		if (methods && methods->forcesSplit (track, event, context))
			return true;
		MDataNode* parent = track->getParentNode ();
		track = parent ? FCast<MTrackEvent> (parent->getPrimaryUser ()) : nullptr;
	}
	return false;
}

bool MEditMethods::isSharedPartOfOtherDomain (MEvent* event, MContext& context)
{
	MDataNode* node = event && event->isPart () ? event->getChildNode () : nullptr;
	MDataNode* trackNode = context.getTrackNode ();
	return node && trackNode && node->countInstances () > 1 &&
	       node->getDomain ().getType () != trackNode->getDomain ().getType ();
}

bool MEditMethods::keptWholeInCrossfade (MCommandPreparer& preparer, MContext& context, double start, double end,
                                         bool selectedOnly)
{
	MEvent* container = context.getContainer ();
	IPtr<MAccessor> events = IPtr<MAccessor>::adopt (container ? container->newChildAccessor (MAccessor::kRead) : nullptr);
	if (!events && context.getDataNode ())
		events = IPtr<MAccessor>::adopt (context.getDataNode ()->newAccessor (MAccessor::kRead));
	while (events && !events->isDone ())
	{
		MEvent* event = events->next ();
		if (event && (!selectedOnly || event->isSelected ()) &&
		    (cutInsideCrossfade (context, event, start) || cutInsideCrossfade (context, event, end)) &&
		    !preparer.isAffected (event))
			return true;
	}
	return false;
}

bool MEditMethods::timeHeldByLock (MContext& context, double time, bool cutsAcross)
{
	for (const IPtr<MEvent>& held : eventsToVisit (context, nullptr))
	{
		MEvent* event = held.get ();
		if (!event->isEditable ())
			continue;
		const double s = context.getGlobalStart (event);
		const double e = context.getGlobalEnd (event);
		if ((cutsAcross && s < time && e > time && (event->getFlags () & MEvent::kLocked)) ||
		    (s >= time && (event->getFlags () & MEvent::kPositionLocked)))
			return true;
	}
	return false;
}

namespace {

MEditMethods& containerMethods (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

} // namespace

bool MEditMethods::insertTimeHeldByLock (MContext& context, double time)
{
	// The locks insertTime refuses on, asked of the same events.
	return containerMethods (context).timeHeldByLock (context, time, true);
}

bool MEditMethods::deleteTimeHeldByLock (MContext& context, double start)
{
	// The lock deleteTime refuses on: every event from the start on moves
	// earlier, is cut at its head or goes.
	return containerMethods (context).timeHeldByLock (context, start, false);
}

bool MEditMethods::cutInsideCrossfade (MContext& context, MEvent* event, double time)
{
	ICrossfadeEvent* face = nullptr;
	if (!event || event->queryInterface (ICrossfadeEvent::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return false;
	IPtr<IProjectContext> project;
	{
		IProjectContext* projectFace = nullptr;
		if (context.queryInterface (IProjectContext::iid, reinterpret_cast<void**> (&projectFace)) == kResultOk &&
		    projectFace)
			project = IPtr<IProjectContext>::adopt (projectFace);
	}
	// The crossfades are measured through the context's project face (edit
	// contexts answer it).
	const double s = context.getGlobalStart (event), e = context.getGlobalEnd (event);
	const double head =
	    project && face->hasPreviousCrossfadePartner () ? face->getCrossfadeLengthAtStart (project.get ()) : 0.;
	const double tail = project && face->hasNextCrossfadePartner () ? face->getCrossfadeLengthAtEnd (project.get ()) : 0.;
	face->release ();
	return s < time && time < e && ((head > 0. && time <= s + head) || (tail > 0. && time >= e - tail));
}

bool MEditMethods::moveOrSizeEvent (int32 flags, MEvent* event, MContext& context, MCommandPreparer& preparer,
                                    double time)
{
	if (!event)
		return false;
	const bool endEdit = (flags & 1) != 0;
	if (flags & 4)
		return moveOrSizeInDomain (event, context, preparer.getMacro (), !endEdit, time);
	if ((flags & 8) && (flags & 2))
		event->adjustPosition (context, time);
	const double local = context.toLocalTime (time);
	if (endEdit)
	{
		if (context.getLocalEnd (event) == local)
			return false;
		return (flags & 2) ? preparer.sizeEnd (event, &context, local, nullptr) : preparer.moveEnd (event, &context, local);
	}
	if (event->getStart () == local)
		return false;
	return (flags & 2) ? preparer.sizeStart (event, &context, local) : preparer.moveStart (event, &context, local);
}

// ---- time ----

bool MEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                               bool checkOnly, bool keep, MAccessor* accessor)
{
	const double t0 = spans.secondStart;
	const double length = spans.secondLength;
	if (!(length > 0.))
		return false;
	MDataNode* node = context.getDataNode ();
	const bool musical = context.getDomain ().getType () == TTimeDomain::kTicks;
	const double keepDelta = context.toLocalTime (t0 + length) - context.toLocalTime (t0);
	// Where an event starting at the global time (local start given) lands.
	auto shifted = [&] (double global, double local) {
		if (keep)
			return local + keepDelta;
		return musical ? local + spans.tickLength : context.toLocalTime (global + length);
	};
	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		// A take being recorded stays where the recorder writes it: never
		// moved, never cut (delete time and range removal pass it by too).
		if (!event->isEditable ())
			continue;
		const double s = context.getGlobalStart (event);
		const double e = context.getGlobalEnd (event);
		if (s < t0 && e > t0)
		{
			const bool locked = (event->getFlags () & MEvent::kLocked) != 0;
			if (checkOnly || locked)
				return !locked;
			IPtr<MEvent> left, right;
			if (!cut (context, event, t0, left, right))
				return false;
			right->setStart (shifted (t0, right->getStart ()));
			auto* split = new MSplitCommand (FCast<MListNode> (node), event, left.get (), right.get ());
			split->setKeepChangeFlag (1);
			preparer.addCommand (split);
		}
		else if (s >= t0)
		{
			const bool locked = (event->getFlags () & MEvent::kPositionLocked) != 0;
			if (checkOnly || locked)
				return !locked;
			preparer.addCommand (
			    new MMoveInsideCommand (event, node, event->getPriority (), -1, shifted (s, event->getStart ())));
		}
	}
	return !checkOnly;
}

bool MEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                               MAccessor* accessor, double start, double length)
{
	if (!(length > 0.))
		return false;
	const double end = start + length;
	const double ls = context.toLocalTime (start);
	const double le = context.toLocalTime (end);
	MDataNode* node = context.getDataNode ();
	MListNode* list = FCast<MListNode> (node);
	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		const double s = context.getGlobalStart (event);
		// An event locked in position from the start on would move, lose its
		// head or go: the whole edit is refused, as inserted time is (its
		// caller drops what was prepared and says why, see
		// deleteTimeHeldByLock). Asking answers as before: the command is
		// offered, and refused with the reason when it runs.
		if (!checkOnly && s >= start && event->isEditable () && (event->getFlags () & MEvent::kPositionLocked))
			return false;
		if (!event->canMove ())
			continue;
		const double e = context.getGlobalEnd (event);
		if (s >= end)
		{
			if (checkOnly)
				return true;
			const double to = keep ? event->getStart () - (le - ls) : context.toLocalTime (s - length);
			preparer.addCommand (new MMoveInsideCommand (event, node, event->getPriority (), -1, to));
		}
		else if (s < start && start < e)
		{
			if (checkOnly)
				return true;
			IPtr<MEvent> left, right;
			if (!cut (context, event, start, left, right))
				continue;
			IPtr<MEvent> tail;
			if (e > end)
			{
				// Without its tail the part after the time would be lost:
				// the event stays whole.
				IPtr<MEvent> head;
				if (!cut (context, event, end, head, tail))
					continue;
				tail->setStart (ls);
			}
			groupPiece (preparer, event, left.get ());
			groupPiece (preparer, event, tail.get ());
			auto* replace = new MReplaceCommand (list, event, left.get ());
			if (tail)
				replace->addNewEvent (tail.get ());
			preparer.addCommand (replace);
		}
		else if (start <= s && e <= end)
		{
			if (checkOnly)
				return true;
			preparer.removeEvent (event, &context, false, false);
		}
		else if (s < end && end < e)
		{
			if (checkOnly)
				return true;
			IPtr<MEvent> head, tail;
			if (!cut (context, event, end, head, tail))
				continue;
			tail->setStart (ls);
			groupPiece (preparer, event, tail.get ());
			preparer.addCommand (new MReplaceCommand (list, event, tail.get ()));
		}
	}
	return !checkOnly;
}

// ---- ranges ----

bool MEditMethods::cropToRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
                                double start, double length)
{
	if (!(length > 0.))
		return false;
	const double end = start + length;
	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		const double s = context.getGlobalStart (event);
		if (s >= end)
			break;
		// A take being recorded keeps the length the recorder gives it.
		if ((event->getFlags () & MEvent::kLengthLocked) || !event->isEditable ())
			continue;
		const double e = context.getGlobalEnd (event);
		if (checkOnly)
		{
			if (e > start)
				return true;
			continue;
		}
		const bool startCut = s < start && e > start;
		if (startCut)
			preparer.sizeStart (event, &context, context.toLocalTime (start));
		if (e > end)
			preparer.sizeEnd (event, &context, context.toLocalTime (end), startCut ? &start : nullptr);
	}
	return !checkOnly;
}

bool MEditMethods::trimToTime (MCommandPreparer& preparer, bool startEdit, MEvent* event, MContext& context,
                               bool checkOnly, double time)
{
	constexpr double kMargin = 0.0001;
	if (!event || !event->isFullyEditable () || (event->getFlags () & MEvent::kLengthLocked))
		return false;
	if (!(context.getGlobalStart (event) <= time - kMargin) || !(context.getGlobalEnd (event) >= time + kMargin))
		return false;
	if (checkOnly)
		return true;
	if (trackLocked (context))
		return false;
	double minStart = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
	event->getEditLimits (context, startEdit, minStart, maxStart, minEnd, maxEnd);
	if (startEdit)
		return preparer.sizeStart (event, &context, context.toLocalTime (std::clamp (time, minStart, std::max (minStart, maxStart))));
	return preparer.sizeEnd (event, &context, context.toLocalTime (std::clamp (time, minEnd, std::max (minEnd, maxEnd))), nullptr);
}

bool MEditMethods::splitRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool selectedOnly,
                               MAccessor* accessor, double start, double length)
{
	if (length < 0.)
		return false;
	const double end = start + length;
	std::set<MEvent*> cutEvents;
	std::vector<IPtr<MEvent>> groups;
	MRoot* root = preparer.getRoot ();
	for (const IPtr<MEvent>& held : eventsToVisit (context, accessor))
	{
		MEvent* event = held.get ();
		if (!isEditable (event))
			continue;
		const double s = context.getGlobalStart (event);
		if (s > end)
			break;
		const double e = context.getGlobalEnd (event);
		// An edge exactly on an event's start or end cuts nothing: the
		// question answers as the split does (a menu entry is enabled only
		// where it cuts).
		const bool acrossStart = s < start && start < e;
		const bool acrossEnd = length > 0. && s < end && end < e;
		if (!acrossStart && !acrossEnd)
			continue;
		if (checkOnly)
			return true;
		if (selectedOnly && !event->isSelected () && !anyForcesSplit (event, context))
			continue;
		// A cut inside a crossfade leaves a piece wholly in the crossfade,
		// which the audio event's split drops: the event stays whole (its
		// caller refuses the step and says why, see keptWholeInCrossfade).
		if ((acrossStart && cutInsideCrossfade (context, event, start)) ||
		    (acrossEnd && cutInsideCrossfade (context, event, end)))
			continue;
		MSplitCommand* split = preparer.splitEvent (event, &context, acrossStart ? start : end);
		if (!split)
			continue;
		if (acrossStart && acrossEnd)
			preparer.addSplitTime (split, end);
		cutEvents.insert (event);
		if ((event->getFlags () & MEvent::kGrouped) && root)
			if (MEvent* group = root->findVirtualGroupOf (event))
				if (std::none_of (groups.begin (), groups.end (), [&] (const IPtr<MEvent>& g) { return g.get () == group; }))
					groups.push_back (IPtr<MEvent>::share (group));
	}
	if (checkOnly)
		return false;
	// The other members of the groups cut here are cut at start too.
	for (const IPtr<MEvent>& group : groups)
	{
		MDataNode* members = group->getChildNode ();
		for (int32 i = 0; members && i < members->countChildren (); i++)
		{
			MEvent* member = members->childAt (i);
			if (cutEvents.count (member) || member->getParentNode () != context.getDataNode ())
				continue;
			preparer.splitEvent (member, &context, start);
		}
	}
	return true;
}

bool MEditMethods::glueEvents (MCommandPreparer& preparer, CmContainer& events, MContext& context, bool clearVertical)
{
	if (events.size () < 2 || !context.getDataNode () || trackLocked (context))
		return false;
	std::vector<MEvent*> listed;
	for (int32 i = 0; i < events.size (); i++)
		if (MEvent* event = FCast<MEvent> (events.at (i)))
			listed.push_back (event);
	if (listed.size () < 2)
		return false;
	// The running result: the first event (borrowed), then merged copies (owned).
	MEvent* result = listed[0];
	IPtr<MEvent> owned;
	size_t merged = 1;
	for (; merged < listed.size (); merged++)
	{
		MEvent* next = result->mergeWith (context, listed[merged]);
		if (!next)
			break;
		owned = IPtr<MEvent>::adopt (next);
		result = next;
	}
	if (!owned)
		return false;
	if (clearVertical)
		owned->setVertical (0);
	// Only the events merged into the result are replaced: one that could
	// not be merged keeps its place instead of disappearing with the others.
	auto* replace = new MReplaceCommand (FCast<MListNode> (context.getDataNode ()), listed[0], owned.get ());
	for (size_t i = 1; i < merged; i++)
		replace->addOldEvent (listed[i]);
	preparer.addCommand (replace);
	return true;
}

// ---- transfer ----

MTransferTrack* MEditMethods::copyRange (MContext& context, int32 flags, int32 mode, double start, double length)
{
	const double end = start + length;
	CmArray chosen;
	for (const IPtr<MEvent>& held : eventsToVisit (context, nullptr))
	{
		MEvent* event = held.get ();
		const double s = context.getGlobalStart (event);
		if (s > end)
			break;
		if (event->getFlags () & MEvent::kRecordEnabled)
			continue;
		if ((flags & 1) ? (event->getFlags () & MEvent::kPositionLocked) != 0 : !event->canSize ())
			continue;
		const double e = context.getGlobalEnd (event);
		const bool qualifies = event->isGlobalTrackEvent () ? (s >= start && s < end)
		                       : (flags & 2)              ? (s >= start && e <= end)
		                                                  : (s < end && e > start);
		if (qualifies)
			chosen.add (event);
	}
	if (chosen.size () == 0)
		return nullptr;
	CmArray copies (chosen.size (), 16);
	copies.ownership = CmContainer::kOwns;
	MEvent* container = context.getContainer ();
	if (!copyChildren (container ? container->getNodeOwner () : nullptr, chosen, copies, mode, (flags & 16) != 0))
		return nullptr;
	const double localStart = context.toLocalTime (start);
	auto* transfer = new MTransferTrack (context, 0, (flags & 8) == 0);
	for (int32 i = 0; i < copies.size (); i++)
	{
		IPtr<MEvent> copy = IPtr<MEvent>::share (FCast<MEvent> (copies.at (i)));
		if (!copy->isGlobalTrackEvent () && !(flags & 2))
		{
			const double s = context.getGlobalStart (copy.get ()), e = context.getGlobalEnd (copy.get ());
			if (s < start)
			{
				IPtr<MEvent> left, right;
				if ((flags & 4) && cut (context, copy.get (), start, left, right))
					copy = right;
				else
					copy->trimStartBy (context, start - s);
			}
			if (e > end)
			{
				IPtr<MEvent> left, right;
				if ((flags & 4) && cut (context, copy.get (), end, left, right))
					copy = left;
				else
					copy->trimEndBy (context, e - end);
			}
		}
		copy->setStart (copy->getStart () - localStart);
		if (!(flags & 1))
			copy->setEditLock (copy->getEditLock () & ~1);
		copy->setGrouped (false);
		transfer->addEvent (copy.detach ());
	}
	return transfer;
}

bool MEditMethods::pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
                                  const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted)
{
	if (pasted)
		*pasted = 0;
	MDataNode* node = context.getDataNode ();
	MEvent* container = context.getContainer ();
	if (!node || trackLocked (context))
		return false;
	// Insertion goes into list nodes; other containers paste through edit methods of their own.
	if (!FCast<MListNode> (node))
		return true;
	// The span in the transfer's domain, from its start (copies count from 0).
	const bool musical = transfer.isMusical ();
	const double spanLength = musical ? spans.tickLength : spans.secondLength;
	// Copies of the container's own kind are always taken; foreign objects
	// only when the container accepts them.
	const bool sameKind = container && std::string (transfer.getSourceClassName ()) == container->getClassName ();
	// An audio copy trimmed to a range's start begins on the sample nearest
	// to it, which may lie a part of a sample before it: within the range
	// edges' tolerance it still starts the span.
	CmArray chosen;
	for (int32 i = 0; i < transfer.countEvents (); i++)
	{
		MEvent* event = transfer.getEvent (i);
		const double s = event->getStart ();
		if (s >= (musical ? 0. : -kEdgeTolerance) && (s < spanLength || spanLength <= 0.) &&
		    (sameKind || canAccept (static_cast<FObject*> (event), context)))
			chosen.add (event);
	}
	CmArray copies;
	copies.ownership = CmContainer::kOwns;
	MRootLink* root = container ? container->getNodeOwner () : nullptr;
	if (!copyChildren (root, chosen, copies, mode, false))
		return false;
	if (copies.size () == 0)
		return true;
	if (musical != (context.getDomain ().getType () == TTimeDomain::kTicks))
		return false; // converting between domains needs the domain change of a group paste
	// Time that cannot be made (an event after it may not move, one across
	// it lies in a crossfade) refuses the paste: the copies would land over
	// the material that was to move out of their way.
	if ((flags & 1) && spans.secondLength > 0. && !insertTime (preparer, context, spans, false, false, nullptr))
		return false;
	int32 lowest = MDataNode::kHighestPriority;
	for (int32 i = 0; i < copies.size (); i++)
		lowest = std::min (lowest, FCast<MEvent> (copies.at (i))->getPriority ());
	// Stored priorities may lie anywhere in 32 bits: shift in 64 and keep the
	// copies' order within range rather than wrap.
	const int64 priorityShift = int64 (node->nextPriority ()) - lowest;
	const double localInsert = context.toLocalTime (spans.secondStart);
	IPtr<MRemoveOverlapsPostCommand> overlaps;
	const bool removeOverlapsAfter = !(flags & 0x80) && removesOverlaps ();
	for (int32 i = 0; i < copies.size (); i++)
	{
		auto* copy = FCast<MEvent> (copies.at (i));
		copy->setStart (copy->getStart () + localInsert);
		// Nothing lands before the project's start (a snap point placed near
		// 0 puts the copy's start before it): the copy loses its head there,
		// and one that would end there refuses the paste.
		if (!copy->isGlobalTrackEvent () && context.getGlobalStart (copy) < 0.)
		{
			if (context.getGlobalEnd (copy) <= 0.)
				return false;
			context.trimEventStart (copy, 0.);
		}
		copy->setPriority (static_cast<int32> (std::clamp<int64> (int64 (copy->getPriority ()) + priorityShift,
		                                                          std::numeric_limits<int32>::min (),
		                                                          std::numeric_limits<int32>::max ())));
		if (partNameToTrack () && copy->isPart () && isTrackContext (context))
			copy->setNodeName (container->getNodeName ());
		// Shortened to the span's end in global time: an event's length may
		// count in a domain of its own (an audio event's samples).
		if (!copy->isGlobalTrackEvent () && spans.secondLength > 0.)
		{
			const double spanEnd = spans.secondStart + spans.secondLength;
			const double globalStart = context.getGlobalStart (copy);
			if (context.getGlobalEnd (copy) > spanEnd + 1e-9)
				context.setEventLengthGlobal (copy, std::max (0., spanEnd - globalStart));
		}
		if (!adoptEvent (context, copy))
			continue;
		copy->addRef (); // the insertion command's
		preparer.insertEvent (copy, &context, false);
		if (removeOverlapsAfter)
		{
			if (!overlaps)
			{
				overlaps = IPtr<MRemoveOverlapsPostCommand>::adopt (new MRemoveOverlapsPostCommand (&context, copy));
				overlaps->addRef ();
				preparer.addPostCommand (overlaps.get ());
			}
			else
				overlaps->addEvent (copy);
		}
		if (flags & 0x10)
			copy->setSelected (true);
		if (pasted)
			(*pasted)++;
	}
	return true;
}
