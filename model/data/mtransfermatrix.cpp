/*
 * Carries copied events between tracks: builds transfer tracks from a context, shifts, merges and
 * prepares them, and sorts them by time domain. The matrix calls its top-level entries through the
 * common track type, and folders pass each operation on to their children. Three ranges describe
 * one span in ticks, seconds and bars, and the range functions keep them in step when a context is
 * there to convert. Raw pointers passed to the add functions hand over a reference, while the
 * getters return borrowed pointers.
 */
#include "model/data/mtransfermatrix.h"

#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/parts/mvirtualgroup.h"

#include <algorithm>

DEFINE_FCLASS (MTransferAutoTrack, &CmObject::metaClass, 0);
DEFINE_FCLASS (MTransferTrack, &CmObject::metaClass, 0);
DEFINE_FCLASS (MTransferFolder, &MTransferTrack::metaClass, 0);
DEFINE_FCLASS (MTransferMatrix, &CmObject::metaClass, 0);

// ---- MTransferTrack ----

MTransferTrack::MTransferTrack (MContext& context, int32 row, bool withSourceCopy) : row (row)
{
	MEvent* container = context.getContainer ();
	// The domain is read before the container is checked, so a transfer track made without a
	// container still counts in the right unit while its names stay empty.
	domain = context.getDomain ();
	if (!container)
		return;
	sourceClassName = container->getClassName ();
	sourceTrack = IPtr<MEvent>::share (container);
	if (const char16* name = container->getNodeName ())
		trackName = name;
	if (withSourceCopy && container->isTrack ())
	{
		// The copy arrives with a reference of its own, which adopt takes over; a copy that is not
		// a track is released again when this block ends.
		IPtr<MEvent> copy = IPtr<MEvent>::adopt (container->createCopy (MEvent::kCopyWithoutContent));
		if (copy && copy->isTrack ())
			sourceCopy = copy;
	}
	if (MTrackLink* link = container->getTrackLink (); link && link->isLaneTrack ())
	{
		// A lane's owner is found one level up: the node that holds the lane names its primary
		// user, and that event's class is kept. Without a parent or a user the name stays empty.
		MDataNode* parent = container->getParentNode ();
		if (MEvent* owner = parent ? parent->getPrimaryUser () : nullptr)
			ownerClassName = owner->getClassName ();
	}
}

MTransferAutoTrack::MTransferAutoTrack (MTransferTrack* data, int32 value, const char16* text)
: data (IPtr<MTransferTrack>::adopt (data)), value (value), name (text ? text : u"")
{
}

// The data is shared with the original, not cloned, so a shift made through either entry is seen
// by both.
MTransferAutoTrack::MTransferAutoTrack (const MTransferAutoTrack& other)
: CmObject (other), index (other.index), position (other.position), cookie (other.cookie), data (other.data),
  value (other.value), name (other.name)
{
}

MTransferAutoTrack::~MTransferAutoTrack () = default;

void MTransferTrack::addAutomation (MTransferAutoTrack* entry)
{
	if (entry)
		automation.push_back (IPtr<MTransferAutoTrack>::adopt (entry));
}

MTransferAutoTrack* MTransferTrack::getAutomation (int32 index) const
{
	return index >= 0 && index < countAutomation () ? automation[(size_t)index].get () : nullptr;
}

// Automation is left out too, and the source copy is shared rather than duplicated. A clone
// therefore starts with empty lists that the caller has to fill.
MTransferTrack::MTransferTrack (const MTransferTrack& other)
    : CmObject (other), row (other.row), laneRow (other.laneRow), order (other.order), sourceCopy (other.sourceCopy),
      sourceClassName (other.sourceClassName), ownerClassName (other.ownerClassName), trackName (other.trackName),
      domain (other.domain)
{
}

void MTransferTrack::addEvent (MEvent* copy)
{
	if (copy)
		events.push_back (IPtr<MEvent>::adopt (copy));
}

MEvent* MTransferTrack::getEvent (int32 index) const
{
	return index >= 0 && index < countEvents () ? events[(size_t)index].get () : nullptr;
}

MEvent* MTransferTrack::findEventByClass (const char8* className) const
{
	for (const IPtr<MEvent>& event : events)
		if (event->isTypeOf (className, true))
			return event.get ();
	return nullptr;
}

bool MTransferTrack::shift (double seconds, double ticks)
{
	// Both deltas are handed down because the automation data may count in another domain than its
	// track. With shift (0.5, 480) a musical track moves by 480 ticks while linear automation
	// under it moves by half a second.
	for (const IPtr<MTransferAutoTrack>& entry : automation)
		if (MTransferTrack* data = entry->getData ())
			data->shift (seconds, ticks);
	if (isMusical ())
	{
		for (const IPtr<MEvent>& event : events)
			event->setStart (event->getStart () + ticks);
		return true;
	}
	// Linear: through seconds, whatever unit the domain counts in.
	const double period = domain.getPeriod () > 0. ? domain.getPeriod () : 1.;
	// The start is turned into seconds, moved and turned back. With a period of 0.5 and a shift of
	// 1 second, start 4 becomes (4 * 0.5 + 1) / 0.5 = 6. A period of zero or less counts as 1,
	// which also avoids the division by zero.
	for (const IPtr<MEvent>& event : events)
		event->setStart ((event->getStart () * period + seconds) / period);
	return true;
}

void MTransferTrack::prepare ()
{
	// This hook runs while the copies still have their source marks; the loop below removes them.
	if (sourceCopy)
		if (MEditMethods* methods = sourceCopy->getEditMethods ())
			methods->prepareTransferTrack (this);
	for (const IPtr<MEvent>& event : events)
		event->removeAttribute (MEditMethods::kCopySourceKey);
	for (const IPtr<MTransferAutoTrack>& entry : automation)
		if (MTransferTrack* data = entry->getData ())
			data->prepare ();
}

bool MTransferTrack::merge (MTransferTrack& other)
{
	// Starts are compared and taken over as plain numbers, so type and period must both match.
	// Merging with itself is refused because the list would be inserted into itself and then
	// cleared.
	if (&other == this || domain.getType () != other.domain.getType () || domain.getPeriod () != other.domain.getPeriod ())
		return false;
	if (!events.empty () && !other.events.empty ())
	{
		// The first and last entries stand for the whole span, so both lists must be in order of
		// start.
		const double firstHere = events.front ()->getStart (), lastHere = events.back ()->getStart ();
		const double firstThere = other.events.front ()->getStart (), lastThere = other.events.back ()->getStart ();
		// Touching spans may merge: 0..10 here and 10..20 there pass, since 10 < 10 is false. With
		// 5..15 there, both tests hold and nothing is changed.
		if (firstThere < lastHere && lastThere > firstHere)
			return false; // interleaved
		if (firstHere < firstThere)
			events.insert (events.end (), other.events.begin (), other.events.end ());
		else
			events.insert (events.begin (), other.events.begin (), other.events.end ());
	}
	else
		events.insert (events.end (), other.events.begin (), other.events.end ());
	// The insert took references of its own, so clearing leaves the moved copies with this track
	// alone.
	other.events.clear ();
	// Surplus entries of the longer list stay where they are, and a pair that refuses to merge
	// does not alter the result.
	const size_t pairs = std::min (automation.size (), other.automation.size ());
	for (size_t i = 0; i < pairs; i++)
		if (MTransferTrack* mine = automation[i]->getData ())
			if (MTransferTrack* theirs = other.automation[i]->getData ())
				mine->merge (*theirs);
	return true;
}

// ---- MTransferFolder ----

bool MTransferFolder::shift (double seconds, double ticks)
{
	// Each child picks the delta of its own domain, so a folder may mix linear and musical tracks.
	for (const IPtr<MTransferTrack>& child : children)
		child->shift (seconds, ticks);
	return true;
}

void MTransferFolder::prepare ()
{
	for (const IPtr<MTransferTrack>& child : children)
		child->prepare ();
}

bool MTransferFolder::merge (MTransferTrack& other)
{
	auto* folder = FCast<MTransferFolder> (&other);
	if (!folder || folder == this)
		return false;
	// Children pair up by position, not by name or row. With three here and two there, the third
	// stays as it is; nested folders recurse through the same virtual call.
	for (size_t i = 0; i < std::min (children.size (), folder->children.size ()); i++)
		children[i]->merge (*folder->children[i]);
	return true;
}

void MTransferFolder::addChild (MTransferTrack* child)
{
	if (child)
		children.push_back (IPtr<MTransferTrack>::adopt (child));
}

MTransferTrack* MTransferFolder::getChild (int32 index) const
{
	return index >= 0 && index < countChildren () ? children[(size_t)index].get () : nullptr;
}

void MTransferFolder::splitByDomain (MTransferFolder*& linear, MTransferFolder*& musical)
{
	linear = musical = nullptr;
	auto place = [&] (MTransferFolder*& part, MTransferTrack* child) {
		if (!part)
		{
			// A part is made only when its first child arrives, so a domain without children
			// leaves its pointer null. The copy takes over the header without children, and the
			// domain then comes from that first child.
			part = new MTransferFolder (*this);
			part->domain = child->getTimeDomain ();
		}
		// The list being walked still holds its own reference, so addChild needs an extra one to
		// take over.
		child->addRef ();
		part->addChild (child);
	};
	// Moving the children out first leaves this folder empty, and the local list keeps them alive
	// until all are placed.
	std::vector<IPtr<MTransferTrack>> taken;
	taken.swap (children);
	for (const IPtr<MTransferTrack>& child : taken)
	{
		if (auto* folder = FCast<MTransferFolder> (child.get ()))
		{
			MTransferFolder *l = nullptr, *m = nullptr;
			folder->splitByDomain (l, m);
			// The nested parts come with a reference for this caller. The two holders release it
			// at the end of the pass, after place has added the new parent's own. A nested folder
			// without children yields neither part and disappears.
			IPtr<MTransferFolder> lp = IPtr<MTransferFolder>::adopt (l), mp = IPtr<MTransferFolder>::adopt (m);
			if (l)
				place (linear, l);
			if (m)
				place (musical, m);
			continue;
		}
		place (child->isMusical () ? musical : linear, child.get ());
	}
}

// ---- MTransferMatrix ----

MTransferMatrix::MTransferMatrix (const MTransferMatrix& other)
    : CmObject (other), userValue (other.userValue), userValue2 (other.userValue2),
      sourceContainer (other.sourceContainer), media (other.media),
      references (other.references), musical (other.musical), linear (other.linear), bars (other.bars)
{
	// Cloning goes through the virtual call, so a folder stays a folder, though without children.
	for (const IPtr<MTransferTrack>& track : other.tracks)
		tracks.push_back (IPtr<MTransferTrack>::adopt (track->clone ()));
	for (const IPtr<MEvent>& group : other.groups)
		if (MEvent* copy = group->createCopy (MEvent::kSharedCopy))
			groups.push_back (IPtr<MEvent>::adopt (copy));
}

MTransferMatrix::~MTransferMatrix () = default;

void MTransferMatrix::addEvent (const MTransferEvent& record)
{
	media.push_back (record);
}

void MTransferMatrix::insertEventAfter (const MTransferEvent& record, int32 after)
{
	// An index of -1 appends and does not insert in front. With three records, after = 0 puts the
	// new one at index 1, and after = 2 puts it at the end.
	if (after < 0 || after >= countMediaEvents ())
		media.push_back (record);
	else
		media.insert (media.begin () + after + 1, record);
}

bool MTransferMatrix::removeEvent (int32 index)
{
	if (index < 0 || index >= countMediaEvents ())
		return false;
	media.erase (media.begin () + index);
	return true;
}

const MTransferEvent* MTransferMatrix::getMediaEvent (int32 index) const
{
	return index >= 0 && index < countMediaEvents () ? &media[(size_t)index] : nullptr;
}

void MTransferMatrix::addReference (FUnknown* object)
{
	if (object)
		references.push_back (IPtr<FUnknown>::adopt (object));
}

void MTransferMatrix::addTrack (MTransferTrack* track)
{
	if (track)
		tracks.push_back (IPtr<MTransferTrack>::adopt (track));
}

bool MTransferMatrix::moveTrackTo (MTransferTrack* track, MTransferMatrix& other)
{
	// Only the top level is searched; a track inside a folder is not found and gives false.
	auto it = std::find_if (tracks.begin (), tracks.end (), [&] (const IPtr<MTransferTrack>& t) { return t.get () == track; });
	if (it == tracks.end () || &other == this)
		return false;
	// The target takes its reference before the erase drops this one, so the track stays alive
	// throughout.
	other.tracks.push_back (*it);
	tracks.erase (it);
	return true;
}

MTransferTrack* MTransferMatrix::getTrack (int32 index) const
{
	return index >= 0 && index < countTracks () ? tracks[(size_t)index].get () : nullptr;
}

MTransferTrack* MTransferMatrix::findTrack (const char8* className) const
{
	// Class names are compared by their text and base classes do not count. Folders are tested as
	// entries themselves, without a look at their children.
	for (const IPtr<MTransferTrack>& track : tracks)
		if (!className || std::string (track->getSourceClassName ()) == className)
			return track.get ();
	return nullptr;
}

int32 MTransferMatrix::getFirstRow () const
{
	return tracks.empty () ? -1 : tracks.front ()->row;
}

namespace
{

void collectInto (const std::vector<IPtr<MTransferTrack>>& list, std::vector<MTransferTrack*>& out)
{
	// Folders are never put out themselves, so an empty one adds nothing. The pointers collected
	// carry no reference and last only as long as their owners keep the tracks.
	for (const IPtr<MTransferTrack>& track : list)
	{
		if (auto* folder = FCast<MTransferFolder> (track.get ()))
		{
			std::vector<IPtr<MTransferTrack>> children;
			for (int32 i = 0; i < folder->countChildren (); i++)
				children.push_back (IPtr<MTransferTrack>::share (folder->getChild (i)));
			collectInto (children, out);
		}
		else
			out.push_back (track.get ());
	}
}

} // namespace

void MTransferMatrix::collectTracks (std::vector<MTransferTrack*>& out) const
{
	collectInto (tracks, out);
}

bool MTransferMatrix::hasTracks () const
{
	// Counting after folders are resolved means that a matrix of empty folders has no tracks, even
	// though countTracks is above zero.
	std::vector<MTransferTrack*> all;
	collectTracks (all);
	return !all.empty ();
}

MRootLink* MTransferMatrix::findRoot () const
{
	std::vector<MTransferTrack*> all;
	collectTracks (all);
	// Copies without a root are passed over, so one detached copy does not end the search.
	for (MTransferTrack* track : all)
		for (int32 i = 0; i < track->countEvents (); i++)
			if (MRootLink* root = track->getEvent (i)->getNodeOwner ())
				return root;
	return nullptr;
}

void MTransferMatrix::setRangeFromTicks (MContext* context, double start, double end)
{
	musical = {start, end};
	// Clearing first makes a call without a context leave zeros instead of seconds and bars from
	// an earlier span.
	linear = bars = {};
	if (!context)
		return;
	linear = {context->ticksToSeconds (start), context->ticksToSeconds (end)};
	bars = {(double)context->getBarAt (start), (double)context->getBarAt (end)};
}

void MTransferMatrix::setSourceContainer (MEvent* container)
{
	sourceContainer = IPtr<MEvent>::share (container);
}

void MTransferMatrix::setRangeFromSeconds (MContext* context, double start, double end)
{
	linear = {start, end};
	musical = bars = {};
	if (!context)
		return;
	// Ticks come first because the bars are looked up from them.
	musical = {context->secondsToTicks (start), context->secondsToTicks (end)};
	bars = {(double)context->getBarAt (musical.start), (double)context->getBarAt (musical.end)};
}

void MTransferMatrix::moveRangeToTicks (MContext* context, double ticks)
{
	// Each range keeps its own length: 960..1920 moved to 0 becomes 0..960. The length in seconds
	// is likewise carried over, not worked out again from the tempo at the new place. Without a
	// context the other two ranges stay where they were.
	musical.moveStart (ticks);
	if (!context)
		return;
	linear.moveStart (context->ticksToSeconds (ticks));
	bars.moveStart ((double)context->getBarAt (ticks));
}

void MTransferMatrix::moveRangeToSeconds (MContext* context, double seconds)
{
	linear.moveStart (seconds);
	if (!context)
		return;
	const double ticks = context->secondsToTicks (seconds);
	musical.moveStart (ticks);
	bars.moveStart ((double)context->getBarAt (ticks));
}

void MTransferMatrix::moveRangeByContentPosition (MContext* context)
{
	for (const IPtr<MTransferTrack>& track : tracks)
	{
		MEvent* first = track->getEvent (0);
		const double content = first ? first->getContentPosition () : 0.;
		// A track without copies, or whose first copy has content position 0, gives no reason to
		// move, so the next one is tried.
		if (content == 0.)
			continue;
		const TTimeDomain& trackDomain = track->getTimeDomain ();
		MDataNode* node = first->getChildNode ();
		const TTimeDomain& own = node ? node->getDomain () : trackDomain;
		// The range start is needed in the track's own unit, because the copy's start is measured
		// from it in that unit.
		const double rangeStart =
		    track->isMusical () ? musical.start : TTimeDomain::convert (secondsDomain, trackDomain, linear.start);
		// The content position is subtracted in the unit it counts in. Say 960 ticks last one
		// second, the range starts at 1920, the copy at 480 and the content position is 1 second:
		// 2400 ticks are 2.5 seconds, less 1 is 1.5, or 1440 ticks. Taking off the copy's 480
		// gives a new range start of 960.
		const double inOwn = TTimeDomain::convert (trackDomain, own, rangeStart + first->getStart ()) - content;
		const double start = TTimeDomain::convert (own, trackDomain, inOwn) - first->getStart ();
		if (track->isMusical ())
			moveRangeToTicks (context, start);
		else
			moveRangeToSeconds (context, TTimeDomain::convert (trackDomain, secondsDomain, start));
		return; // only the first such track counts
	}
}

void MTransferMatrix::setRanges (double tickStart, double tickEnd, double secondStart, double secondEnd,
                                 double barStart, double barEnd)
{
	musical = {tickStart, tickEnd};
	linear = {secondStart, secondEnd};
	bars = {barStart, barEnd};
}

MEvent* MTransferMatrix::addGroupEvent (const char16* name)
{
	auto* group = new MVirtualGroupEvent (name);
	// The matrix takes over the only reference, so the pointer returned is borrowed and ends with
	// the group's removal or the matrix.
	groups.push_back (IPtr<MEvent>::adopt (group));
	return group;
}

void MTransferMatrix::copyGroupsFrom (const std::vector<MEvent*>& groupEvents)
{
	for (MEvent* event : groupEvents)
		if (FCast<MVirtualGroupEvent> (event))
			if (MEvent* copy = event->createCopy (MEvent::kSharedCopy))
				groups.push_back (IPtr<MEvent>::adopt (copy));
}

MEvent* MTransferMatrix::findGroupOf (MEvent* event) const
{
	// Membership is asked of the group, not of the group event, so copies that share a group all
	// recognise its members.
	for (const IPtr<MEvent>& group : groups)
		if (auto* groupEvent = FCast<MVirtualGroupEvent> (group.get ()))
			if (groupEvent->getGroup () && groupEvent->getGroup ()->contains (event))
				return group.get ();
	return nullptr;
}

bool MTransferMatrix::removeGroup (MEvent* groupEvent)
{
	auto it = std::find_if (groups.begin (), groups.end (), [&] (const IPtr<MEvent>& g) { return g.get () == groupEvent; });
	if (it == groups.end ())
		return false;
	// The list's reference goes with the erase; this one keeps the group alive while its members
	// are unmarked.
	IPtr<MEvent> held = *it;
	groups.erase (it);
	if (auto* group = FCast<MVirtualGroupEvent> (held.get ()); group && group->getGroup ())
		for (int32 i = 0; i < group->getGroup ()->countChildren (); i++)
			group->getGroup ()->childAt (i)->setGrouped (false);
	return true;
}

void MTransferMatrix::split (MTransferMatrix& linearTarget, MTransferMatrix& musicalTarget)
{
	for (MTransferMatrix* target : {&linearTarget, &musicalTarget})
	{
		// Both targets get the full span, even one that receives no tracks. Media records, kept
		// objects and the source container stay with this matrix.
		target->musical = musical, target->linear = linear, target->bars = bars;
		std::vector<MEvent*> list;
		for (const IPtr<MEvent>& group : groups)
			list.push_back (group.get ());
		target->copyGroupsFrom (list);
	}
	while (!tracks.empty ())
	{
		// Taking tracks from the front keeps their order in each target, and the local reference
		// holds the track after it leaves the list.
		IPtr<MTransferTrack> first = tracks.front ();
		tracks.erase (tracks.begin ());
		if (auto* folder = FCast<MTransferFolder> (first.get ()))
		{
			MTransferFolder *l = nullptr, *m = nullptr;
			folder->splitByDomain (l, m);
			// Either part may be null when the folder had no child of that domain; addTrack
			// ignores null and otherwise takes over the reference.
			linearTarget.addTrack (l);
			musicalTarget.addTrack (m);
			continue;
		}
		(first->isMusical () ? musicalTarget : linearTarget).tracks.push_back (first);
	}
}
