/*
 * Switches a folder's edit group mark by a reversible command and finds the events that are edited
 * together across the grouped tracks. For one event, groupOf picks the group, groupTracks lists
 * its tracks, collectEqualEvents gathers what spans the same global time on each, and
 * findGroupPartners pairs by place in the stack. The calls on whole candidate lists repeat that
 * search for each entry. compareGroup instead checks whether a folder's tracks match event for
 * event. The partner, track and comparison calls find nothing while the feature is off.
 */
#include "editors/tracklist/meditgrouphandler.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/singleton.h"
#include "editors/tracklist/ptracklist.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/edit/meventorder.h"
#include "model/root/mroot.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mlanenode.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmcontainer.h"
#include "ui/app/uapplication.h"

#include <algorithm>
#include <cmath>
#include <vector>

DEFINE_FCLASS (MEditGroupHandler, &CmObject::metaClass, 0);
DEFINE_COMMAND_CLASS (MEditGroupCommand, &MCommand::metaClass, 0);

//------------------------------------------------------------------------
MEditGroupCommand::MEditGroupCommand (MFolderTrack* folder, bool on)
: folder (IPtr<MFolderTrack>::share (folder)), on (on)
{
}

MEditGroupCommand::MEditGroupCommand (const MEditGroupCommand& other) = default;
MEditGroupCommand::~MEditGroupCommand () = default;

namespace {

/** The event areas of the root's track lists hear "Edit Groups Changed" (as
 * after Global Editing): the events chosen take the partners the groups
 * give now. */
void tellEditGroupsChanged (MEvent* folder)
{
	// A folder that belongs to no root, or a root without track lists, leaves lists null, and the
	// loop then tells nobody.
	auto* root = folder ? dynamic_cast<MRoot*> (folder->getNodeOwner ()) : nullptr;
	PTrackListCollection* lists = root ? getRootTrackLists (root) : nullptr;
	for (int32 i = 0; lists && i < lists->countLists (); i++)
		if (auto* area = dynamic_cast<PTrackViewList*> (lists->getList (i)->getView ()))
		{
			auto changed = adoptPtr (new FMessage ("Edit Groups Changed"));
			area->handleMessage (changed.get ());
		}
}

} // namespace

// One function serves both directions by swapping the wanted mark with the old one. With the group
// off and on true, the first call sets the mark and keeps false; the second clears it and keeps
// true.
bool MEditGroupCommand::doIt ()
{
	if (!folder)
		return false;
	{
		MDataNode* node = folder->getParentNode ();
		// Without write access the command fails before anything has changed.
		IPtr<MAccessor> accessor = writeAccessorOf (node);
		if (!accessor)
			return false;
		// The mark the folder had is what the next call restores.
		const bool previous = folder->isEditGroup ();
		// Nothing to change: the step is marked silent, the event areas are not told, and on keeps
		// its value.
		if (previous == on)
		{
			setState (GActionState::kSilent);
			return true;
		}
		// The parent node is told before the mark changes, and postChange follows once the new
		// mark is in place.
		node->childChanged (folder.get (), true);
		folder->setEditGroup (on);
		on = previous;
		folder->postChange ();
	}
	// Do, undo and redo alike (the menu's step, a header's switch): a take
	// chosen before its folder's group came back on would otherwise be
	// dragged or edited alone. The model's lock is let go first: the
	// selection reads the partners.
	tellEditGroupsChanged (folder.get ());
	return true;
}

void MEditGroupCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, folder ? folder->getParentNode () : nullptr, folder.get ());
}

namespace {

FObject* handlerSlot = nullptr;

MRoot* rootOfTrack (MEvent* track)
{
	return track ? dynamic_cast<MRoot*> (track->getNodeOwner ()) : nullptr;
}

/** The track whose events' node holds the event. */
MEvent* trackOfEvent (MEvent* event)
{
	// The event's parent node leads back to the track through its primary user; an event held by
	// anything but a track gives null.
	MDataNode* parent = event ? event->getParentNode () : nullptr;
	MEvent* owner = parent ? parent->getPrimaryUser () : nullptr;
	return owner && owner->isTrack () ? owner : nullptr;
}

/** The folder holding the track (its parent node's owner), or null. */
MFolderTrack* parentFolderOf (MEvent* track)
{
	MDataNode* parent = track ? track->getParentNode () : nullptr;
	return parent ? FCast<MFolderTrack> (parent->getPrimaryUser ()) : nullptr;
}

bool nearlyEqual (double a, double b, double tolerance)
{
	// The plain equality test comes first because the second test is strict: with a tolerance of 0
	// equal times would otherwise fail.
	return a == b || std::fabs (a - b) < tolerance;
}

/** The events of the track that span s to e in the context, ordered by the
 * stacking order (bottom first), the walk starting just before s. */
void collectEqualEvents (MEvent* track, MEditContext& context, double s, double e, double tolerance,
                         std::vector<MEventSorter>& out)
{
	// Cleared before the accessor is asked for, so a track that cannot be read gives an empty list
	// and not the previous track's events.
	out.clear ();
	MAccessor* walk = track->newChildAccessor (MAccessor::kRead);
	if (!walk)
		return;
	// The walk seeks in the track's local time, while the comparisons below use global time.
	walk->seek (context.toLocalTime (s) - tolerance);
	// The seek stands on the last event starting before the time: events
	// that start earlier and still match (within the tolerance) follow it.
	while (!walk->isDone ())
	{
		MEvent* other = walk->next ();
		if (!other)
			break;
		const double start = context.getGlobalStart (other);
		// With s 10, e 14 and a tolerance of 0.01, an event from 10.005 to 14 is kept, one from 10
		// to 12 is passed over, and one starting at 10.02 ends the walk. Stopping there relies on
		// the walk giving events in order of their start.
		if (nearlyEqual (start, s, tolerance) && nearlyEqual (context.getGlobalEnd (other), e, tolerance))
			out.push_back (MEventSorter::of (other));
		else if (start > s + tolerance)
			break;
	}
	walk->release ();
	// The arguments are swapped so that an event which sorts after another ends up behind it; the
	// stable sort keeps the walk's order for ties.
	std::stable_sort (out.begin (), out.end (),
	                  [] (const MEventSorter& a, const MEventSorter& b) { return b.sortsAfter (a); });
}

/** The group's tracks: every track of the project for the root, else the
 * folder's own child tracks. */
void groupTracks (MEvent* group, std::vector<MEvent*>& out)
{
	out.clear ();
	if (auto* root = dynamic_cast<MRoot*> (group))
	{
		collectRootTracks (root, out);
		// The root's list is narrowed to real tracks that are not folders; the folder branch below
		// takes its child tracks without this filter.
		out.erase (std::remove_if (out.begin (), out.end (),
		                           [] (MEvent* track) {
			                           auto* asTrack = FCast<MTrackEvent> (track);
			                           return !asTrack || asTrack->isFolderTrack ();
		                           }),
		           out.end ());
		return;
	}
	if (auto* folder = FCast<MFolderTrack> (group))
		for (int32 i = 0; i < folder->countChildTracks (); i++)
			if (MTrackEvent* child = folder->getChildTrack (i))
				out.push_back (child);
}

bool hasEvents (MEvent* track)
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	return node && node->countChildren () > 0;
}

} // namespace

MEditGroupHandler* MEditGroupHandler::instance ()
{
	if (!handlerSlot)
	{
		// Once the singletons are released no new handler is made, so callers must be ready for
		// null.
		if (singletonsReleased ())
			return nullptr;
		handlerSlot = new MEditGroupHandler;
		registerSingleton (&handlerSlot);
	}
	return static_cast<MEditGroupHandler*> (handlerSlot);
}

bool MEditGroupHandler::isFeatureOn ()
{
	UApplication* application = UApplication::getCurrent ();
	// With no current application the feature counts as off.
	return application && !application->isFeatureOff ("EDIT_GROUPS");
}

MEvent* MEditGroupHandler::groupOf (MEvent* track) const
{
	MRoot* root = rootOfTrack (track);
	if (!root)
		return nullptr;
	// The whole-project setting goes before the folders: their marks are not looked at while it is
	// on.
	if (wholeProject)
		return root;
	// Only the folder directly holding the track counts; a marked folder further out does not make
	// a group for it.
	MFolderTrack* folder = parentFolderOf (track);
	return folder && folder->isEditGroup () ? folder : nullptr;
}

// Partners are matched by global span and then by distance from the top of the stack, at most one
// for each track. Each partner is added with a context made for its own track.
bool MEditGroupHandler::findGroupPartners (MEvent* event, MEditContext* context, MEditCandidateList& out,
                                           bool includeOwnTrack)
{
	// Lane and folder-data events stand in for others: they have no partners.
	if (!event || !event->getParentNode () || event->isVolatile () || !isFeatureOn ())
		return false;
	MEvent* track = trackOfEvent (event);
	if (!FCast<MTrackEvent> (track))
		return false;
	MRoot* root = rootOfTrack (track);
	MEvent* group = root ? groupOf (track) : nullptr;
	if (!group)
		return false;
	// A given context is shared and a new one adopted, so the pointer gives back exactly the
	// reference it holds in both cases.
	IPtr<MEditContext> own = context ? sharePtr (context) : adoptPtr (root->createEditContext (track, true));
	if (!own)
		return false;
	const double s = own->getGlobalStart (event);
	const double e = own->getGlobalEnd (event);

	std::vector<MEventSorter> ranks;
	collectEqualEvents (track, *own, s, e, tolerance, ranks);
	auto at = std::find_if (ranks.begin (), ranks.end (), [&] (const MEventSorter& key) { return key.event == event; });
	if (at == ranks.end ())
	{
		// The event itself always counts (its span may lie off the walk).
		ranks.push_back (MEventSorter::of (event));
		at = ranks.end () - 1;
	}
	// Place and count are saved as numbers because ranks is filled again for each other track,
	// which would invalidate the iterator.
	const int32 r = int32 (at - ranks.begin ());
	const int32 n = int32 (ranks.size ());

	std::vector<MEvent*> tracks;
	groupTracks (group, tracks);
	for (MEvent* other : tracks)
	{
		if ((other == track && !includeOwnTrack) || !hasEvents (other))
			continue;
		auto otherContext = adoptPtr (root->createEditContext (other, true));
		if (!otherContext)
			continue;
		collectEqualEvents (other, *otherContext, s, e, tolerance, ranks);
		const int32 m = int32 (ranks.size ());
		// Counts from the top, where stacks of different height line up. With three events here
		// and two there, the top one (r 2) gives 2 + 2 - 3 = 1, the other track's top, while the
		// bottom one (r 0) gives -1 and has no partner.
		const int32 index = m + r - n;
		if (m > 0 && index >= 0 && index < m)
			out.add (ranks[size_t (index)].event, otherContext.get ());
	}
	// The answer looks at the whole list, not just at what was added, so the callers here pass a
	// fresh one.
	return out.count () > 0;
}

bool MEditGroupHandler::collectGroupTracks (MEvent* track, CmContainer& out, CmContainer* laneNodes, bool all)
{
	if (!isFeatureOn () || !track)
		return false;
	// A lane is grouped with its track's folder, and takes the same lane of
	// every other grouped track.
	auto* asTrack = FCast<MTrackEvent> (track);
	const bool lane = asTrack && asTrack->isLaneTrack ();
	MEvent* holder = lane ? MLaneTrackEvent::getFirstTrack (asTrack) : track;
	MFolderTrack* folder = parentFolderOf (holder);
	if (!folder || !folder->isEditGroup ())
		return false;
	// An index of -1 marks an ordinary track and skips the lane step in the loop.
	const int32 laneIndex = lane ? track->getLaneIndex () : -1;
	bool added = false;
	for (int32 i = 0; i < folder->countChildTracks (); i++)
	{
		MTrackEvent* other = folder->getChildTrack (i);
		if (!other)
			continue;
		// Unless all is set, the track itself and tracks that use the same child node are left
		// out, since a change to the shared data already reaches them.
		if (!all && (other == track || (other->getChildNode () && other->getChildNode () == track->getChildNode ())))
			continue;
		if (laneIndex >= 0)
			if (MLaneNode* lanes = other->getLaneNode ())
			{
				// Nodes whose lanes are hidden are reported once each, and only if the caller
				// passed a container for them.
				if (laneNodes && !lanes->areLanesShown () && !laneNodes->contains (lanes))
					laneNodes->add (lanes);
				// A track with too few lanes is skipped: lane index 2 needs at least three
				// children in the lane node.
				other = laneIndex < lanes->countChildren () ? FCast<MTrackEvent> (lanes->childAt (laneIndex)) : nullptr;
				if (!other)
					continue;
			}
		out.add (other);
		added = true;
	}
	return added;
}

// More than a comparison: where tracks match, it also joins their selection. The folder's own
// group mark is not tested, so an unmarked folder can be compared too.
int32 MEditGroupHandler::compareGroup (MEvent* folderEvent)
{
	auto* folder = FCast<MFolderTrack> (folderEvent);
	MRoot* root = rootOfTrack (folderEvent);
	if (!folder || !root || !isFeatureOn ())
		return kNotApplicable;
	std::vector<MEvent*> tracks;
	groupTracks (folder, tracks);
	auto eventsOf = [] (MEvent* track) {
		std::vector<MEvent*> events;
		if (MAccessor* walk = track->newChildAccessor (MAccessor::kRead))
		{
			while (!walk->isDone ())
				if (MEvent* event = walk->next ())
					events.push_back (event);
			walk->release ();
		}
		return events;
	};
	MEvent* reference = nullptr;
	// The first track with events is the measure for the others; empty tracks neither serve as
	// reference nor count as a difference.
	for (MEvent* track : tracks)
		if (hasEvents (track))
		{
			reference = track;
			break;
		}
	if (!reference)
		return kNotApplicable;
	auto referenceContext = adoptPtr (root->createEditContext (reference, true));
	if (!referenceContext)
		return kNotApplicable;
	const std::vector<MEvent*> first = eventsOf (reference);
	for (MEvent* track : tracks)
	{
		if (track == reference || !hasEvents (track))
			continue;
		auto context = adoptPtr (root->createEditContext (track, true));
		if (!context)
			continue;
		const std::vector<MEvent*> events = eventsOf (track);
		if (events.size () != first.size ())
			return kGroupDiffers;
		// Events are compared by their place in the walk, so the same spans in a different order
		// count as different.
		for (size_t i = 0; i < events.size (); i++)
			if (!nearlyEqual (referenceContext->getGlobalStart (first[i]), context->getGlobalStart (events[i]), tolerance) ||
			    !nearlyEqual (referenceContext->getGlobalEnd (first[i]), context->getGlobalEnd (events[i]), tolerance))
				return kGroupDiffers;
		// Runs only after every event of this track has matched. An event selected on either side
		// becomes selected on both, and that stays so even if a later track differs.
		for (size_t i = 0; i < events.size (); i++)
			if (first[i]->isSelected () != events[i]->isSelected ())
			{
				if (!first[i]->isSelected ())
					first[i]->setSelected (true);
				if (!events[i]->isSelected ())
					events[i]->setSelected (true);
			}
	}
	return kGroupMatches;
}

bool MEditGroupHandler::collectGroupPartners (const MEditCandidateList& list, MEditCandidateList& out)
{
	if (!isFeatureOn ())
		return false;
	// Partners are gathered apart first, so out is left untouched when none is found.
	MEditCandidateList all (list.getListFlags ());
	for (int32 i = 0; i < list.count (); i++)
	{
		MEditCandidateList partners (list.getListFlags ());
		if (findGroupPartners (list.getEvent (i), list.getContext (i), partners, false))
			all.takeAll (partners, true);
	}
	if (all.count () == 0)
		return false;
	out.takeAll (all, true);
	return true;
}

bool MEditGroupHandler::addGroupPartners (MEditCandidateList& list)
{
	// A separate list keeps the one being searched from growing during the search; the partners
	// join it only at the end.
	MEditCandidateList found (list.getListFlags ());
	if (!collectGroupPartners (list, found))
		return false;
	list.takeAll (found, true);
	return true;
}

bool MEditGroupHandler::addGroupPartnersByContext (const MContextCandidateList& list, MContextCandidateList& out)
{
	if (!isFeatureOn ())
		return false;
	bool added = false;
	for (int32 c = 0; c < list.countContexts (); c++)
		for (int32 i = 0; i < list.countAt (c); i++)
		{
			MEditCandidateList partners;
			if (!findGroupPartners (list.getAt (c, i), list.getContext (c), partners, false))
				continue;
			// An event already in out or in the source list is not added again: if two grouped
			// events are both in the list, neither is reported as the other's partner.
			for (int32 p = 0; p < partners.count (); p++)
				if (!out.contains (partners.getEvent (p)) && !list.contains (partners.getEvent (p)))
				{
					out.add (partners.getEvent (p), partners.getContext (p), false);
					added = true;
				}
		}
	return added;
}
