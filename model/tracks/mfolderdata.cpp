/*
 * Summarises the events inside a folder track as blocks on a companion data track, and passes
 * edits of a block on to the events behind it. A full rebuild walks the folder's child tracks,
 * joins overlapping events into ranges, and replaces the blocks with one per range, each holding
 * its member list. The data track listens to the folder's list and chooses between a full rebuild,
 * a refresh of the mute states and a plain notification. The edit methods never change a block
 * directly: they edit the members, and the blocks follow through that listening. Copy, paste and
 * path mapping for folders work on the child tracks instead.
 */
#include "model/tracks/mfolderdata.h"

#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mobjectbehind.h"
#include "model/data/mtransfermatrix.h"
#include "model/math/mranges.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "framework/preferences/gpreference.h"
#include "components/applicationservices.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <set>

DEFINE_FCLASS (MFolderRange, &CmObject::metaClass, 0);
MetaClass MFolderDataEvent::metaClass ("MFolderDataEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MFolderDataEvent); },
                                      nullptr, &MEvent::metaClass, 0);
MetaClass MFolderDataTrack::metaClass ("MFolderDataTrack", [] () -> FUnknown* { return static_cast<FObject*> (new MFolderDataTrack); },
                                      nullptr, &MTrackEvent::metaClass, 0);

// The volatile-event face is answered here and everything else by the base class. The caller gets
// a reference of its own.
tresult MFolderDataEvent::queryInterface (const TUID _iid, void** obj)
{
	if (IVolatileEvent::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IVolatileEvent*> (this);
		return kResultOk;
	}
	return MEvent::queryInterface (_iid, obj);
}

namespace
{

// Edges at most this far apart count as equal, which absorbs rounding when times are converted to
// global positions.
constexpr double kFolderDataTolerance = 1e-4;

/** Every child of the node, in order (borrowed). */
template <class F> void forEachChild (MDataNode* node, F&& f)
{
	// A null node gives no accessor and so no calls. The callback returns false to stop early. It
	// must not remove children while the accessor runs; removeBlocks collects them first for that
	// reason.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kUnlocked) : nullptr);
	while (accessor && !accessor->isDone ())
		if (!f (accessor->next ()))
			return;
}

IPtr<MEditContext> contextFor (MContext* parent, MEvent* track)
{
	return IPtr<MEditContext>::adopt (new MEditContext (parent, track));
}

/** The summary's ranges: kept in array order (removed ones stay as holes,
 * so the order of the others never changes) and indexed by their starts.
 * A range that reaches an event [s, e] starts at most at e and, being no
 * longer than the longest range, at least at s minus that length: only
 * those are looked at. */
struct Ranges
{
	// An index into this list is a range's identity in byStart, so removal empties the entry and
	// never shifts the others. Readers have to skip the null entries.
	std::vector<IPtr<MFolderRange>> list;
	// The index in the pair keeps ranges with the same start apart.
	std::set<std::pair<double, size_t>> byStart;
	// It only grows, even when the longest range is removed. A value that is too large merely
	// widens the search in place; one too small would miss ranges.
	double longest = 0.;

	// Moves a range to new edges and keeps the index in step. The old pair is erased while
	// range.start still holds the old start, because that value is part of the key.
	void set (size_t index, double start, double end)
	{
		MFolderRange& range = *list[index];
		if (range.start != start)
		{
			byStart.erase ({range.start, index});
			byStart.insert ({start, index});
		}
		range.start = start;
		range.end = end;
		longest = std::max (longest, end - start);
	}
	void remove (size_t index)
	{
		byStart.erase ({list[index]->start, index});
		list[index].reset ();
	}
	void add (MEvent* event, MEditContext* context, double s, double e)
	{
		list.push_back (IPtr<MFolderRange>::adopt (new MFolderRange (event, context, s, e)));
		byStart.insert ({s, list.size () - 1});
		longest = std::max (longest, e - s);
	}

	/** Whether the event [s, e] joins the range. */
	static bool joins (const MFolderRange& r, double s, double e)
	{
		// Touching is not enough: [0, 4] and [4, 8] share a length of 0 and stay apart. Otherwise
		// one must contain the other, or the shared length must reach the distance between the
		// starts or between the ends. With the range [0, 4], the event [2, 6] shares 2 and the
		// starts differ by 2, so it joins; [3, 8] shares 1 against distances of 3 and 4, so it
		// does not.
		if (r.end < s || e < r.start)
			return false;
		const double m = std::min (e, r.end) - std::max (s, r.start);
		if (!(m > 0.))
			return false;
		return (s <= r.start && r.end <= e) || (r.start <= s && e <= r.end) ||
		       m >= std::fabs (r.start - s) - kFolderDataTolerance || m >= std::fabs (r.end - e) - kFolderDataTolerance;
	}

	// Adds one event to the summary, opening a range or joining those it fits. An event can bridge
	// several: with [0, 4] and [10, 14] present, [0, 14] contains both and leaves the single range
	// [0, 14].
	void place (MEvent* event, MEditContext* context, double s, double e)
	{
		std::vector<size_t> joined;
		// The largest index makes the bound include ranges that start exactly at e. For the event
		// [10, 12] and a longest range of 4, the starts from 6 to 12 are looked at.
		const auto last = byStart.upper_bound ({e, SIZE_MAX});
		for (auto it = byStart.lower_bound ({s - longest, 0}); it != last; ++it)
			if (joins (*list[it->second], s, e))
				joined.push_back (it->second);
		if (joined.empty ())
		{
			add (event, context, s, e);
			return;
		}
		// The search delivers ranges by start, but the one that came first in the list must
		// survive, so that the blocks keep their order.
		std::sort (joined.begin (), joined.end ());
		const size_t first = joined.front ();
		MFolderRange& target = *list[first];
		target.members->add (event, context, false);
		double start = std::min (target.start, s), end = std::max (target.end, e);
		// Runs from the last joined range down to the second; the first is the target and takes
		// over their members before they are removed.
		for (size_t k = joined.size (); k-- > 1;)
		{
			MFolderRange& other = *list[joined[k]];
			start = std::min (start, other.start);
			end = std::max (end, other.end);
			target.members->takeAll (*other.members, false);
			remove (joined[k]);
		}
		// The index is updated once, after all edges are merged, as target still carries its old
		// start until here.
		set (first, start, end);
	}
};

/** The ranges of one track (nested tracks searched too); false when a
 * member records. */
bool collectRanges (MEditContext& context, Ranges& ranges, bool& recording, bool& musical)
{
	bool ok = true;
	forEachChild (context.getDataNode (), [&] (MEvent* event) {
		if (event->isTrack ())
		{
			IPtr<MEditContext> nested = contextFor (&context, event);
			// The nested context has this one as its parent, so positions inside the nested track
			// still come out as global times.
			ok = collectRanges (*nested, ranges, recording, musical);
			return ok;
		}
		// One such event ends the whole search: ok becomes false, and each outer level returns
		// false from its callback in turn.
		if (event->testFlag4 ())
		{
			recording = true;
			ok = false;
			return false;
		}
		if (event->isGlobalTrackEvent ())
			return true;
		// One member with content in ticks is enough, and the flag is never cleared here, so what
		// earlier tracks found is kept.
		if (!musical && event->getChildNode () && event->getChildNode ()->getDomain ().getType () == TTimeDomain::kTicks)
			musical = true;
		ranges.place (event, &context, context.getGlobalStart (event), context.getGlobalEnd (event));
		return true;
	});
	return ok;
}

/** Members of [start, end] of one track (nested tracks searched too). */
void collectInRange (MEditContext& context, double start, double end, MContextCandidateList& list)
{
	forEachChild (context.getDataNode (), [&] (MEvent* event) {
		if (event->isTrack ())
		{
			IPtr<MEditContext> nested = contextFor (&context, event);
			collectInRange (*nested, start, end, list);
			return true;
		}
		if (event->isGlobalTrackEvent ())
			return true;
		const double s = context.getGlobalStart (event), e = context.getGlobalEnd (event);
		// The event has to lie inside the span, apart from the tolerance. For [4, 8] the event [5,
		// 8] is taken, [3, 5] starts too early, and [8, 9] only touches the end.
		if (s >= start - kFolderDataTolerance && s < end && e > start && e <= end + kFolderDataTolerance)
			list.add (event, &context, false);
		return true;
	});
}

/** +1 per muted member, -1 per other: muted when above 0. */
bool mostlyMuted (MContextCandidateList& members)
{
	// A tie counts as not muted: one muted and one sounding member add up to 0.
	int32 count = 0;
	for (int32 i = 0; i < members.countContexts (); i++)
		for (int32 j = 0; j < members.countAt (i); j++)
			count += members.getAt (i, j)->isMuted () ? 1 : -1;
	return count > 0;
}

// Identifies a block by its members: the sum of their addresses is the same in whatever order they
// were found, and unsigned overflow simply wraps. It is used only to recognise a block again after
// a rebuild.
uint64 keyOf (MContextCandidateList& members)
{
	uint64 key = 0;
	for (int32 i = 0; i < members.countContexts (); i++)
		for (int32 j = 0; j < members.countAt (i); j++)
			key += (uint64)(uintptr_t)members.getAt (i, j);
	return key;
}

} // namespace

// ---- MFolderRange ----

MFolderRange::MFolderRange (MEvent* event, MEditContext* context, double start, double end)
    : start (start), end (end), members (IPtr<MContextCandidateList>::adopt (new MContextCandidateList))
{
	members->add (event, context, false);
}

void MFolderRange::add (MEvent* event, MEditContext* context, double eventStart, double eventEnd)
{
	start = std::min (start, eventStart);
	end = std::max (end, eventEnd);
	members->add (event, context, false);
}

void MFolderRange::merge (MFolderRange& other)
{
	start = std::min (start, other.start);
	end = std::max (end, other.end);
	members->takeAll (*other.members, false);
}

// ---- MFolderDataEvent ----

MFolderDataTrack* MFolderDataEvent::getDataTrack () const
{
	return FCast<MFolderDataTrack> (getObject (kParentKey));
}

MContextCandidateList* MFolderDataEvent::getMembers () const
{
	return FCast<MContextCandidateList> (getObject (kMembersKey));
}

bool MFolderDataEvent::isEditable ()
{
	// A block without a data track counts as editable.
	MFolderDataTrack* track = getDataTrack ();
	return !track || !track->testFlag4 ();
}

const char16* MFolderDataEvent::getNodeName () const
{
	MFolderDataTrack* track = getDataTrack ();
	return track ? track->getNodeName () : u"Folder";
}

bool MFolderDataEvent::collectMembers (MContextCandidateList& list)
{
	MFolderDataTrack* track = getDataTrack ();
	MFolderTrack* folder = track ? track->getFolderTrack () : nullptr;
	// False means that there was no folder to search. An empty list with true means that the
	// folder holds nothing in the block's span.
	if (!folder)
		return false;
	for (int32 i = 0; i < folder->countChildTracks (); i++)
	{
		IPtr<MEditContext> context = contextFor (track->getFolderContext (), folder->getChildTrack (i));
		collectInRange (*context, start, start + length, list);
	}
	return true;
}

// Returns the block's member list, gathering it on first request and keeping it on the block, so
// the result is borrowed. The list is a snapshot: it stays as it is until a rebuild replaces the
// block. Null for other events and for contexts that are not those of a data track.
MContextCandidateList* getMemberList (MContext& context, MEvent* event)
{
	auto* block = FCast<MFolderDataEvent> (event);
	if (!block || !FCast<MFolderDataTrack> (context.getTrackEvent ()))
		return nullptr;
	if (MContextCandidateList* members = block->getMembers ())
		return members;
	auto* list = new MContextCandidateList;
	block->collectMembers (*list);
	block->setAttributeObject (MFolderDataEvent::kMembersKey, list, 1, 1 | 2);
	return list;
}

// ---- MFolderDataTrack ----

MFolderDataTrack::MFolderDataTrack (MContext* context) : folderContext (IPtr<MContext>::share (context))
{
	// This works already here because folderContext is set in the initialiser list.
	MFolderTrack* folder = getFolderTrack ();
	MTrack* folderRecord = folder ? folder->getTrackRecord () : nullptr;
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (folderRecord ? folderRecord->getRoot () : nullptr, MTrackConnection ()));
	IPtr<MListNode> list = IPtr<MListNode>::adopt (new MListNode (folder ? folder->getNodeName () : nullptr));
	track = record.get ();
	track->addRef ();
	setChildNode (list.get ());
	if (!folder)
		return;
	setStart (folder->getStart ());
	setLength (folder->getLength ());
	if (MRootLink* root = folder->getNodeOwner ())
		attachToRoot (root);
	// The folder must know its data track before the blocks are built; the destructor takes the
	// pointer back.
	folder->setDataTrack (this);
	rebuild (true);
	if (MDataNode* parent = folder->getParentNode ())
		setParentNode (parent);
	setSelected (folder->isSelected ());
	// Listening starts last, so a change of the folder's list cannot reach updateFrom before the
	// first blocks exist.
	follow (true);
}

// A copy shares the folder's context but neither registers with the folder nor listens to its
// list.
MFolderDataTrack::MFolderDataTrack (const MFolderDataTrack& other) : MTrackEvent (other), folderContext (other.folderContext) {}

MFolderDataTrack::~MFolderDataTrack ()
{
	follow (false);
	// Only the registered data track clears the folder's pointer. Without the comparison,
	// destroying a copy would detach the real one.
	if (MFolderTrack* folder = getFolderTrack (); folder && folder->getDataTrack () == this)
		folder->setDataTrack (nullptr);
	setParentNode (nullptr);
}

void MFolderDataTrack::follow (bool on)
{
	MFolderTrack* folder = getFolderTrack ();
	MDataNode* list = folder ? folder->getChildNode () : nullptr;
	if (!list)
		return;
	if (on)
		list->addDependent (this);
	else
		list->removeDependent (this);
}

MFolderTrack* MFolderDataTrack::getFolderTrack () const
{
	return folderContext ? FCast<MFolderTrack> (folderContext->getContainer ()) : nullptr;
}

const char16* MFolderDataTrack::getNodeName () const
{
	MFolderTrack* folder = getFolderTrack ();
	return folder ? folder->getNodeName () : MTrackEvent::getNodeName ();
}

bool MFolderDataTrack::isLocked () const
{
	MFolderTrack* folder = getFolderTrack ();
	return folder ? folder->isLocked () : MTrackEvent::isLocked ();
}

MEditMethods* MFolderDataTrack::getEditMethods ()
{
	return &MFolderEditMethods::forData ();
}

void MFolderDataTrack::removeBlocks ()
{
	std::vector<MEvent*> blocks;
	forEachChild (contentNode, [&] (MEvent* block) { return blocks.push_back (block), true; });
	// Removal hands the list's reference back, so each block is released here. Going backwards
	// leaves the positions of the remaining blocks unchanged.
	for (auto it = blocks.rbegin (); it != blocks.rend (); ++it)
		if (contentNode->removeChild (*it))
			(*it)->release ();
}

// Brings the blocks up to date. A full run recomputes the ranges and replaces every block; a
// partial one keeps the blocks and only recomputes whether each is muted. It does nothing while
// the data track has flag 4 set, nor without a folder or list.
void MFolderDataTrack::rebuild (bool full)
{
	MFolderTrack* folder = getFolderTrack ();
	if (!folder || !contentNode || testFlag4 ())
		return;
	const int32 mode = MFolderTrack::getFolderDataMode ();
	// Mode 1 shows no blocks at all, mode 2 only while the folder is collapsed, and the other
	// modes show them in both states.
	if (mode == 1 || (mode == 2 && folder->isExpanded ()))
	{
		removeBlocks ();
		return;
	}
	if (!full)
	{
		forEachChild (contentNode, [&] (MEvent* event) {
			if (auto* block = FCast<MFolderDataEvent> (event))
				if (MContextCandidateList* members = block->getMembers ())
				{
					// The qualified call sets the block's own state and bypasses any override.
					block->MEvent::setMuted (mostlyMuted (*members));
					contentNode->childChanged (block, false);
				}
			return true;
		});
		return;
	}
	// Cleared first and earned again below, so the flag goes away once no child track is musical.
	setTrackFlag (kMusical, false);
	Ranges ranges;
	bool recording = false;
	for (int32 i = 0; i < folder->countChildTracks (); i++)
	{
		MTrackEvent* child = folder->getChildTrack (i);
		FIntIDAttribute* hidden = child ? child->findAttribute (kHiddenKey) : nullptr;
		// Hidden and unnumbered child tracks add nothing to the summary.
		if (!child || (hidden && hidden->getInt () > 0) || (child->getTrackFlags () & kUnnumbered))
			continue;
		IPtr<MEditContext> context = contextFor (folderContext.get (), child);
		// Starts from what earlier child tracks gave, so one musical track makes the whole data
		// track musical. A nested folder can also answer through its own data track's flag.
		bool musical = (trackFlags & kMusical) != 0;
		if (!musical)
		{
			auto* nested = FCast<MFolderTrack> (child);
			auto* nestedData = nested ? FCast<MFolderDataTrack> (nested->getDataTrack ()) : nullptr;
			musical = (nestedData && (nestedData->getTrackFlags () & kMusical)) ||
			          context->getDomain ().getType () == TTimeDomain::kTicks;
		}
		collectRanges (*context, ranges, recording, musical);
		if (recording)
		{
			setFlag (kRecordEnabled, true);
			break;
		}
		setTrackFlag (kMusical, musical);
	}
	if (recording)
		return; // the blocks stay until the recording ends
	// Gathered before the old blocks go. As a key depends on members and not on times, a selected
	// block moved from [0, 4] to [2, 6] is selected again afterwards.
	std::set<uint64> selectedKeys;
	forEachChild (contentNode, [&] (MEvent* event) {
		if (auto* block = FCast<MFolderDataEvent> (event); block && block->isSelected ())
			selectedKeys.insert (block->key);
		return true;
	});
	removeBlocks ();
	// Left behind by pasteTransfer. When present it replaces the remembered selection: only a
	// block whose edges match the pasted span gets selected.
	auto* pasted = FCast<MRange> (getObject (kSelectKey));
	for (const IPtr<MFolderRange>& range : ranges.list)
	{
		if (!range)
			continue;
		auto* block = new MFolderDataEvent;
		// The 0 leaves the parent unowned; an owning link would form a cycle, since the track
		// already holds the block through its list.
		block->setAttributeObject (MFolderDataEvent::kParentKey, this, 0, 1 | 2);
		block->setStart (range->start);
		block->setLength (range->end - range->start);
		// The attribute takes over one reference while the range still holds its own until the
		// list of ranges ends, so another is added first.
		range->members->addRef ();
		block->setAttributeObject (MFolderDataEvent::kMembersKey, range->members.get (), 1, 1 | 2);
		block->key = keyOf (*range->members);
		block->MEvent::setMuted (mostlyMuted (*range->members));
		const bool selected = pasted ? (std::fabs (pasted->start - range->start) <= kFolderDataTolerance &&
		                                std::fabs (pasted->end - range->end) <= kFolderDataTolerance)
		                             : selectedKeys.count (block->key) > 0;
		block->setSelected (selected);
		// A list that refuses the block does not take the reference, which then has to be dropped
		// here.
		if (!contentNode->insertChild (block))
			block->release ();
	}
	// The paste request serves a single rebuild. It is removed only now because pasted points into
	// it during the loop.
	removeAttribute (kSelectKey);
}

// Reacts to changes of the folder's own list and ignores other senders. A full rebuild is the
// costly answer, so the change bits decide whether a refresh or a notification will do.
void MFolderDataTrack::updateFrom (CmObject* sender, int32 message)
{
	MFolderTrack* folder = getFolderTrack ();
	MDataNode* list = folder ? folder->getChildNode () : nullptr;
	if (!list || sender != list || list->countInstances () == 0)
		return;
	// The first matching case wins. In the second one, a block list whose changes are exactly
	// 0x800, the bit MFolderEditMethods::setMuted leaves there, gets the partial rebuild, so
	// muting a block does not replace it.
	const uint32 c = list->getChanges ();
	if (MFolderTrack::getFolderDataMode () == 2 && (c & 0x400))
		rebuild (true);
	else if ((c & (0x1 | 0x2)) && (c & 0x40))
		rebuild (!contentNode || contentNode->getChanges () != 0x800);
	else if ((c & (0x2 | 0x4 | 0x800)) && contentNode)
	{
		// The blocks stay as they are; dependents of the block list are merely told to look again.
		contentNode->markChanged (0x2);
		contentNode->notifyChanged ();
	}
}

// Returns 1 for the rebuild it runs itself, the folder's answer for the two messages it passes on,
// and 0 for everything else.
int32 MFolderDataTrack::handleMessage (FMessage* message)
{
	const char8* id = message ? message->getId () : nullptr;
	if (!id)
		return 0;
	if (std::strcmp (id, "Rebuild") == 0)
	{
		rebuild (true);
		return 1;
	}
	if (std::strcmp (id, "Select None") == 0 || std::strcmp (id, "Find Objects") == 0)
		if (MFolderTrack* folder = getFolderTrack ())
			return folder->handleMessage (message);
	return 0;
}

// ---- MFolderEditMethods ----

MFolderEditMethods& MFolderEditMethods::forFolders ()
{
	static MFolderEditMethods instance;
	return instance;
}

MFolderEditMethods& MFolderEditMethods::forData ()
{
	static MFolderEditMethods instance;
	return instance;
}

bool MFolderEditMethods::canAccept (FUnknown* object, MContext&)
{
	return FCastUnknown<MFolderDataEvent> (object) != nullptr;
}

bool MFolderEditMethods::canMakeNodeUnique (MEvent* event)
{
	return FCast<MFolderDataEvent> (event) != nullptr;
}

namespace
{

/** Every member of the block whose track is not locked, with its context. */
template <class F> void forEachMember (MContext& context, MEvent* block, F&& f)
{
	// For an event that is no block the list is null and nothing is visited. Members are grouped
	// by context, so a locked track is skipped with all its events in one check.
	MContextCandidateList* members = getMemberList (context, block);
	for (int32 i = 0; members && i < members->countContexts (); i++)
	{
		MEditContext* memberContext = members->getContext (i);
		MEvent* container = memberContext ? memberContext->getContainer () : nullptr;
		if (!memberContext || (container && container->isLocked ()))
			continue;
		for (int32 j = 0; j < members->countAt (i); j++)
			f (members->getAt (i, j), *memberContext);
	}
}

/** The folder of a folder's or data track's context, with the folder's context. */
MFolderTrack* folderOf (MContext& context, MContext*& folderContext)
{
	folderContext = &context;
	if (auto* data = FCast<MFolderDataTrack> (context.getContainer ()))
	{
		// The context passed in belongs to the data track, whose children are blocks. The real
		// tracks are reached through the folder context kept by the data track.
		folderContext = data->getFolderContext ();
		return data->getFolderTrack ();
	}
	return FCast<MFolderTrack> (context.getContainer ());
}

/** Runs the action over every track inside the folder; its last answer. */
bool runInFolder (MContext& context, MTrackAction& action)
{
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	if (!folder || !folderContext)
		return false;
	// Traversal needs a context whose container is the folder, so that each visited track gets the
	// right parent.
	MContext inside (folderContext, folder);
	MTraversal::traverseTracksIn (folder->getChildNode (), inside, action, 0);
	return action.getLastResult ();
}

bool refusedWhileExpanded (MContext& context, MCommandPreparer& preparer, bool checkOnly)
{
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	// True means refuse. An expanded folder with three collected entries is refused, as is a
	// missing folder; with a single entry, or when only checking, the edit goes ahead.
	return !folder || (folder->isExpanded () && !checkOnly && preparer.countCollected () != 1);
}

} // namespace

bool MFolderEditMethods::removeEvent (MCommandPreparer& preparer, MContext& context, MEvent* event)
{
	forEachMember (context, event, [&] (MEvent* member, MEditContext& memberContext) {
		// Only a member that was really removed is deselected. The overall answer is true even if
		// some members had to stay.
		if (preparer.removeEvent (member, &memberContext, false, false))
			member->setSelected (false);
	});
	return true;
}

bool MFolderEditMethods::setMuted (MCommandPreparer& preparer, MContext& context, MEvent* event, bool mute)
{
	forEachMember (context, event, [&] (MEvent* member, MEditContext& memberContext) {
		// Each member goes through the methods of its own track, so special track types, nested
		// folders included, apply their own rules.
		MEditMethods* methods = memberContext.getContainerEditMethods ();
		(methods ? *methods : MEditMethods::standard ()).setMuted (preparer, memberContext, member, mute);
	});
	if (auto* data = FCast<MFolderDataTrack> (context.getContainer ()))
		if (MDataNode* node = data->getChildNode ())
			node->markChanged (0x800);
	return true;
}

bool MFolderEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                     bool checkOnly, bool keep, MAccessor*)
{
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	// Stricter than the delete and split edits: an expanded folder refuses even a mere check.
	if (!folder || folder->isExpanded ())
		return false;
	MInsertTimeAction action (preparer, spans.secondStart, spans.secondLength, checkOnly, keep);
	return runInFolder (context, action);
}

bool MFolderEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                     MAccessor*, double start, double length)
{
	if (refusedWhileExpanded (context, preparer, checkOnly))
		return false;
	MDeleteTimeAction action (preparer, start, length, checkOnly, keep);
	return runInFolder (context, action);
}

bool MFolderEditMethods::deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor*,
                                      bool moveLockRule, double start, double length)
{
	if (refusedWhileExpanded (context, preparer, checkOnly))
		return false;
	MDeleteRangeAction action (preparer, start, length, checkOnly, moveLockRule);
	return runInFolder (context, action);
}

bool MFolderEditMethods::splitRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool selectedOnly,
                                     MAccessor*, double start, double length)
{
	if (refusedWhileExpanded (context, preparer, checkOnly))
		return false;
	MSplitRangeAction action (preparer, start, length, checkOnly, selectedOnly);
	return runInFolder (context, action);
}

namespace
{

/** Finds the first track inside a folder whose events hold a time edit by a
 * lock; it visits the tracks as MTrackAction does. */
class TimeHeldByLockTask : public MTraversalTask
{
public:
	TimeHeldByLockTask (double time, bool cutsAcross) : time (time), cutsAcross (cutsAcross) {}
	int32 visit (MEvent* event, MContext* context, int32) override
	{
		// An event that is no track ends the visit of its list, so the search never goes through
		// single events.
		if (!event || !event->isTrack ())
			return kStopList;
		// Folders hold no events themselves; going on leads to the tracks inside them.
		if (MTrackEvent* track = FCast<MTrackEvent> (event); track && track->isFolderTrack ())
			return kContinue;
		// Actions leave out locked tracks, so their events cannot hold the edit either.
		if (event->isLocked () || !context)
			return kSkip;
		MContext child (context, event);
		MEditMethods* methods = child.getContainerEditMethods ();
		held = (methods ? *methods : MEditMethods::standard ()).timeHeldByLock (child, time, cutsAcross);
		return held ? kStop : kSkip;
	}
	bool held = false;

private:
	double time;
	bool cutsAcross;
};

} // namespace

// Answers for the folder by asking the tracks inside it, stopping at the first that is held.
// Without a folder nothing is held.
bool MFolderEditMethods::timeHeldByLock (MContext& context, double time, bool cutsAcross)
{
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	if (!folder || !folderContext)
		return false;
	MContext inside (folderContext, folder);
	TimeHeldByLockTask task (time, cutsAcross);
	MTraversal::traverseTracksIn (folder->getChildNode (), inside, task, 0);
	return task.held;
}

// True when the event is a member of a selected block of this folder. Only stored member lists are
// consulted; none is gathered for this question.
bool MFolderEditMethods::forcesSplit (MEvent* track, MEvent* event, MContext&)
{
	auto* folder = FCast<MFolderTrack> (track);
	auto* data = folder ? FCast<MFolderDataTrack> (folder->getDataTrack ()) : nullptr;
	MDataNode* blocks = data ? data->getChildNode () : nullptr;
	for (int32 i = 0; blocks && i < blocks->countChildren (); i++)
		if (auto* block = FCast<MFolderDataEvent> (blocks->childAt (i)); block && block->isSelected ())
			if (MContextCandidateList* members = block->getMembers (); members && members->contains (event))
				return true;
	return false;
}

// ---- the folder track maker ----

bool MFolderTrackConstructor::accepts (FUnknown* source, MRootLink*)
{
	return FCastUnknown<MFolderDataEvent> (source) != nullptr;
}

MEvent* MFolderTrackConstructor::createTrack (FUnknown* source, MRootLink* root)
{
	return accepts (source, root) ? new MFolderTrack (root, getTranslatedLiteral ("Folder")) : nullptr;
}

namespace
{
/** "Show Data on Folder Tracks" (tag 100): a change sets the mode, a
 * refresh shows the current one. */
void folderDataModeChanged (UValue* value, int32 direction)
{
	// The tag check lets the callback ignore values that are not its own. A direction of 0 reads
	// the mode into the value, and anything else writes it.
	if (!value || value->getTag () != 100)
		return;
	if (direction != 0)
		MFolderTrack::setFolderDataMode (int32 (value->getValue ()));
	else
		value->setValue (float (MFolderTrack::getFolderDataMode ()));
}
} // namespace

bool MFolderTrack::registerFolderDataPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// Without a preference manager the mode still works; it just gets no entry in the preferences.
	if (!manager)
		return false;
	auto* modes = new UStringListValue;
	listFolderDataModes (*modes);
	auto* preference = new GPreferenceValue (GPreferenceValue::kOptionMenu,
	                                         getTranslatedLiteral ("Show Data on Folder Tracks"),
	                                         &folderDataModeChanged, 100, modes);
	preference->setKey ("PEventEdit", "Show Folder Data Mode");
	preference->setCategory ("Folders");
	// The null entry ends the path.
	const char16* path[] = {getTranslatedLiteral ("Editing"), nullptr};
	return manager->addPreference (preference, path);
}

ONE_TIME_STARTUP (registerFolderTrackConstructor, "MFolderTrackConstructor", 50)
{
	MTrackEventConstructorArray::instance ().registerTrackConstructor (new MFolderTrackConstructor);
	MFolderTrack::registerFolderDataPreference ();
	return true;
}

// ---- copy and paste of folders ----

MTransferTrack* MFolderEditMethods::copyRange (MContext& context, int32 flags, int32 mode, double start, double length)
{
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	if (!folder || folder->countChildTracks () == 0)
		return nullptr;
	MContext inside (folderContext, folder);
	auto* result = new MTransferFolder (inside, 0);
	for (int32 i = 0; i < folder->countChildTracks (); i++)
	{
		MContext child (&inside, folder->getChildTrack (i));
		MEditMethods* methods = child.getContainerEditMethods ();
		MTransferTrack* item = (methods ? *methods : MEditMethods::standard ()).copyRange (child, flags, mode, start, length);
		// A child that has nothing to copy still gets an item, so the tree also carries tracks
		// without content in the span.
		if (!item)
			item = new MTransferTrack (child, 0, (flags & 0x8) == 0);
		// The position of the track in its folder, which pasting with flag 0x400 uses to find the
		// matching track.
		item->row = i;
		result->addChild (item);
	}
	return result;
}

// Pastes each item into a child track that fits it, inserting a new track where none does. The
// search goes by position, then by class and name, then by class alone. A locked target is passed
// over without a substitute.
bool MFolderEditMethods::pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
                                        const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted)
{
	// Set before the first return, so a refused paste reports 0.
	if (pasted)
		*pasted = 0;
	auto* items = FCast<MTransferFolder> (&transfer);
	MContext* folderContext = nullptr;
	MFolderTrack* folder = folderOf (context, folderContext);
	if (!items || !folder)
		return false;
	MContext inside (folderContext, folder);
	std::vector<MTrackEvent*> offered;
	for (int32 i = 0; i < folder->countChildTracks (); i++)
		offered.push_back (folder->getChildTrack (i));
	// An untouched copy for lookup by row; entries of offered turn null as their tracks are used.
	const std::vector<MTrackEvent*> children = offered;
	size_t next = 0;
	for (int32 k = 0; k < items->countChildren (); k++)
	{
		MTransferTrack& item = *items->getChild (k);
		auto ofClass = [&] (MTrackEvent* t) { return t && std::strcmp (t->getClassName (), item.getSourceClassName ()) == 0; };
		MTrackEvent* target = nullptr;
		// With this flag an item goes back to its own row: an item from row 2 goes to the third
		// track if the class matches. Without it, items take the unused tracks in order.
		if (flags & 0x400)
		{
			if (item.row >= 0 && item.row < (int32)children.size () && ofClass (children[(size_t)item.row]))
				target = children[(size_t)item.row];
		}
		else
		{
			while (next < offered.size () && !offered[next])
				next++;
			// The swap takes the track and leaves null in its place, so no later item gets the
			// same one. If the class differs, the track stays on offer.
			if (next < offered.size () && ofClass (offered[next]))
				std::swap (target, offered[next]);
		}
		if (!target)
		{
			// The name search runs before the class search, so a track with the right name wins
			// over an earlier one of the same class.
			auto named = std::find_if (offered.begin (), offered.end (), [&] (MTrackEvent* t) {
				const char16* name = t ? t->getNodeName () : nullptr;
				return ofClass (t) && name && item.getTrackName () == name;
			});
			if (named == offered.end ())
				named = std::find_if (offered.begin (), offered.end (), ofClass);
			if (named != offered.end ())
			{
				target = *named;
				// With 0x400 a track stays on offer, so several items may end up in it.
				if (!(flags & 0x400))
					*named = nullptr;
			}
		}
		if (!target)
		{
			IPtr<MEvent> made;
			if (MEvent* source = item.getSourceCopy ())
				made = IPtr<MEvent>::adopt (source->createCopy (MEvent::kCopyWithoutContent));
			else if (item.isFolder ())
				made = IPtr<MEvent>::adopt (new MFolderTrack (folder->getTrackRecord () ? folder->getTrackRecord ()->getRoot () : nullptr, nullptr));
			target = FCast<MTrackEvent> (made.get ());
			// Neither a source copy nor a folder item: no track can be made, and the item is left
			// out.
			if (!target)
				continue;
			target->setNodeName (item.getTrackName ().c_str ());
			// The command takes over the reference, and target goes on pointing to the same track
			// for the paste below.
			preparer.insertTrack (made.detach (), FCast<MListNode> (folder->getChildNode ()), -1, false);
		}
		if (target->isLocked ())
			continue;
		MContext into (&inside, target);
		MEditMethods* methods = into.getContainerEditMethods ();
		int32 count = 0;
		(methods ? *methods : MEditMethods::standard ()).pasteTransfer (preparer, into, item, spans, flags, mode, &count);
		if (pasted)
			*pasted += count;
	}
	// Asks the next full rebuild to select the block that covers the pasted span.
	if (auto* data = FCast<MFolderDataTrack> (context.getContainer ()))
		data->setAttributeObject (MFolderDataTrack::kSelectKey,
		                          new MRange (spans.secondStart, spans.secondStart + spans.secondLength), 1, 1 | 2);
	return true;
}

// Glues the members of the given blocks track by track, as events of different tracks cannot
// become one. With three members on one track and one on another, the three are glued and the
// single one stays. True if at least one track was glued.
bool MFolderEditMethods::glueEvents (MCommandPreparer& preparer, CmContainer& events, MContext& context,
                                     bool clearVertical)
{
	MContextCandidateList all;
	// Collected over all blocks first, so members of different blocks on the same track land in
	// one group.
	for (int32 i = 0; i < events.size (); i++)
		forEachMember (context, FCast<MEvent> (events.at (i)), [&] (MEvent* member, MEditContext& memberContext) {
			if (!(member->getFlags () & MEvent::kLengthLocked))
				all.addInOrder (member, &memberContext, true);
		});
	bool glued = false;
	for (int32 i = 0; i < all.countContexts (); i++)
	{
		CmArray members;
		for (int32 j = 0; j < all.countAt (i); j++)
			members.add (all.getAt (i, j));
		if (members.size () >= 2 && MEditMethods::glueEvents (preparer, members, *all.getContext (i), clearVertical))
			glued = true;
	}
	return glued;
}

// Moves one edge of a block by sizing the members that form this edge. Other events take the
// standard path. False when no member can take part, which leaves the block as it is.
bool MFolderEditMethods::moveOrSizeEvent (int32 flags, MEvent* event, MContext& context, MCommandPreparer& preparer,
                                          double time)
{
	auto* block = FCast<MFolderDataEvent> (event);
	if (!block)
		return MEditMethods::moveOrSizeEvent (flags, event, context, preparer, time);
	// Bit 1 selects the end instead of the start. Bit 4 switches off the shrinking rule and the
	// limits below, and bit 2 admits members whose position is locked.
	const bool endEdit = (flags & 1) != 0;
	const bool inDomain = (flags & 4) != 0;
	const double blockStart = context.getGlobalStart (block), blockEnd = context.getGlobalEnd (block);
	const double edge = endEdit ? blockEnd : blockStart;
	// The edge moves into the block: an earlier end or a later start.
	const bool shrinking = !inDomain && (endEdit ? time < blockEnd : time > blockStart);
	struct Chosen
	{
		MEvent* member;
		MEditContext* context;
		double edge;
	};
	std::vector<Chosen> chosen;
	forEachMember (context, block, [&] (MEvent* member, MEditContext& memberContext) {
		const uint32 memberFlags = member->getFlags ();
		if ((memberFlags & MEvent::kLengthLocked) || member->isGlobalTrackEvent () ||
		    ((memberFlags & MEvent::kPositionLocked) && !(flags & 2)))
			return;
		const double s = memberContext.getGlobalStart (member), e = memberContext.getGlobalEnd (member);
		// Growing takes only members that lie on the block's edge; shrinking also takes those
		// reaching past the new time. For a block [0, 8] whose end moves to 5, members [0, 8] and
		// [2, 6] are taken while [1, 4] stays.
		const bool take = endEdit ? (std::fabs (e - blockEnd) <= kFolderDataTolerance || (shrinking && e > time))
		                          : (std::fabs (s - blockStart) <= kFolderDataTolerance || (shrinking && s < time));
		if (take)
			chosen.push_back ({member, &memberContext, endEdit ? e : s});
	});
	if (chosen.empty ())
		return false;
	// The edge stops where a member that grows would pass its outer limit.
	if (!inDomain && !shrinking)
		for (const Chosen& c : chosen)
		{
			double minStart = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
			c.member->getEditLimits (*c.context, !endEdit, minStart, maxStart, minEnd, maxEnd);
			// Worked out anew for each member from the time reduced so far, so the tightest limit
			// wins. Dragging an end from 8 to 12 with a member that allows 10 gives a target of 12
			// and takes 2 off, leaving 10.
			const double target = c.edge + (time - edge);
			if (endEdit && target > maxEnd)
				time -= target - maxEnd;
			else if (!endEdit && target < minStart)
				time += minStart - target;
		}
	const double delta = time - edge;
	for (const Chosen& c : chosen)
	{
		// When shrinking, all chosen members end at the same time. When growing, each moves by the
		// same distance and keeps its small offset from the edge.
		const double target = shrinking ? time : c.edge + delta;
		MEditMethods* methods = c.context->getContainerEditMethods ();
		MEditMethods& memberMethods = methods ? *methods : MEditMethods::standard ();
		if (!inDomain)
		{
			double minStart = 0., maxStart = 0., minEnd = 0., maxEnd = 0.;
			c.member->getEditLimits (*c.context, !endEdit, minStart, maxStart, minEnd, maxEnd);
			// Past its inner limit the member would vanish: it goes.
			if (endEdit ? target < minEnd : target > maxStart)
			{
				// With the block's end moved to 5, a member [6, 8] is chosen because it ends after
				// 5, but 5 is below any end it could have, so it is removed and not sized.
				preparer.removeEvent (c.member, c.context, false, false);
				continue;
			}
		}
		memberMethods.moveOrSizeEvent (flags, c.member, *c.context, preparer, target);
	}
	return true;
}

//------------------------------------------------------------------------------------------------
// Mapping a track path into a folder
//------------------------------------------------------------------------------------------------

DEFINE_FCLASS (MFolderMapChache, &CmObject::metaClass, 0);

// Records a track made during mapping under the folder, depth and index it was made for. The
// context is shared, which keeps it alive for later lookups.
MFolderMapChache::MFolderMapChache (MEvent* folder, int32 depth, int32 index, MEditContext* context)
: folder (folder), depth (depth), index (index), context (IPtr<MEditContext>::share (context))
{
}

MFolderMapChache::MFolderMapChache () = default;
MFolderMapChache::MFolderMapChache (const MFolderMapChache& other) = default;
MFolderMapChache::~MFolderMapChache () = default;

namespace {

const char16* translatedFolderName ()
{
	return translateSourceText (u"Folder");
}

} // namespace

// Finds the place in the target folder that corresponds to the source track's place in its own
// folder, making folders or the track where they do not fit. The caller owns the returned context;
// null when the source does not lie inside the source folder or a level cannot be followed. The
// same cache should be passed for all tracks of one command, as it holds what earlier calls made.
MEditContext* mapTrackPath (MFolderDataTrack* target, MEvent* sourceFolder, MEvent* sourceTrack,
                            MCommandPreparer& preparer, std::vector<IPtr<MFolderMapChache>>& cache)
{
	if (!target || !sourceTrack || !FCast<MFolderTrack> (sourceFolder))
		return nullptr;
	// The path from the source folder down: the index at every level, with
	// the folder track owning that level's list.
	struct Level
	{
		int32 index;
		MEvent* owner; ///< the source folder track of the level (its list's first user)
	};
	std::vector<Level> path;
	// Climbs from the track to the source folder and puts each level in front, so the path reads
	// from the top down. The first track inside the folder's third child gives the indices 2, 0.
	for (MEvent* track = sourceTrack; track != sourceFolder;)
	{
		MDataNode* list = track->getParentNode ();
		MEvent* owner = list ? list->getPrimaryUser () : nullptr;
		// The climb ran out of owners without meeting the source folder, so the track is not
		// inside it.
		if (!owner)
			return nullptr;
		int32 index = -1;
		for (int32 i = 0; i < list->countChildren (); i++)
			if (list->childAt (i) == track)
				index = i;
		if (index < 0)
			return nullptr;
		path.insert (path.begin (), {index, owner});
		track = owner;
	}
	MFolderTrack* folder = target->getFolderTrack ();
	MContext* folderContext = target->getFolderContext ();
	// The path is empty when the source track is the source folder itself.
	if (!folder || !folderContext || !FCast<MTrackList> (folder->getChildNode ()) || path.empty ())
		return nullptr;

	IPtr<MEditContext> current;
	MEvent* level = folder;
	for (size_t depth = 1; depth <= path.size (); depth++)
	{
		const bool last = depth == path.size ();
		auto* list = FCast<MTrackList> (level->getChildNode ());
		if (!list)
			return nullptr;
		const int32 index = path[depth - 1].index;
		MEvent* child = index < list->countChildren () ? list->childAt (index) : nullptr;
		// The last level needs a track of the source's class; the levels above need a folder, as
		// the path continues inside it.
		const bool fits = child && (last ? child->isA (sourceTrack->getClassName ()) : FCast<MFolderTrack> (child) != nullptr);
		IPtr<MEditContext> context;
		if (fits)
			context = IPtr<MEditContext>::adopt (current ? new MEditContext (current.get (), child)
			                                            : new MEditContext (folderContext, child));
		else
		{
			// A second track from the same missing folder finds the folder made for the first one
			// here, so both end up in a single new folder.
			for (IPtr<MFolderMapChache>& entry : cache)
				if (entry->folder == level && entry->depth == int32 (depth) && entry->index == index)
				{
					context = entry->context;
					child = context ? context->getContainer () : nullptr;
					break;
				}
			if (!context)
			{
				// Made here: a folder named like the source's, or the track.
				MEvent* made = nullptr;
				if (last)
				{
					made = sourceTrack->createCopy (MEvent::kCopyWithoutContent);
					if (!made)
						return nullptr;
					made->setNodeName (sourceTrack->getNodeName ());
				}
				else
				{
					// Depth counts from 1, so path[depth] is the level below, and its owner is the
					// source folder at the current position. The entry exists because this is not
					// the last level.
					MEvent* sourceLevel = path[depth].owner;
					const char16* name = sourceLevel ? sourceLevel->getNodeName () : nullptr;
					made = new MFolderTrack (folder->getNodeOwner (), name && *name ? name : translatedFolderName ());
				}
				child = made;
				made->addRef (); // the command takes one, the context another
				// A target list shorter than the source's gets the track at its end: index 5 in a
				// list of two inserts at 2. The cache keeps the index 5, which is what later paths
				// ask for.
				preparer.insertTrack (made, list, std::min (index, list->countChildren ()), false);
				context = IPtr<MEditContext>::adopt (current ? new MEditContext (current.get (), made)
				                                            : new MEditContext (folderContext, made));
				made->release ();
				cache.push_back (IPtr<MFolderMapChache>::adopt (new MFolderMapChache (level, int32 (depth), index, context.get ())));
			}
		}
		if (!child || !context)
			return nullptr;
		// The track found or made becomes the parent for the next level, both as context and as
		// the owner of the list to search.
		current = context;
		level = child;
	}
	return current.detach ();
}
