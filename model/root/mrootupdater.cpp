/*
 * Collects changed nodes of the model and carries their changes up to the project root in one
 * pass. A change queues its node with the updater, which posts one deferred notification; the root
 * answers it with applyPendingUpdates, which marks the parents, refreshes playback, renumbers
 * tracks and notifies dependents. The updater also keeps finished recording macros until the
 * root's idle message records them. Both queues own references and share one lock, which is taken
 * after the model lock and not held while nodes finish or macros are recorded.
 */
#include "model/root/mrootupdater.h"

#include "model/tracks/mdevicetrack.h"

#include "components/applicationservices.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/pprojectedit.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrackhelpers.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "transport/tgtransport.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (MRootUpdater, &CmObject::metaClass, 0);

namespace
{

// A pass over more nodes than this shows the wait cursor.
constexpr int32 kWaitCursorNodes = 100;
// 'TBan': tracks with a positive value are not numbered.
constexpr uint32 kNumberBanKey = 0x6E614254;
// Posted messages are delivered at most this often after tracks were removed.
constexpr int32 kMessageRounds = 5;

bool contains (const std::vector<MDataNode*>& list, MDataNode* node)
{
	return std::find (list.begin (), list.end (), node) != list.end ();
}

MDataNode* childNodeOf (CmObject* track)
{
	MEvent* event = FCast<MEvent> (track);
	return event ? event->getChildNode () : nullptr;
}

/** The bucket of a track by its "TLID" (0 to 9), asking the enclosing
 * tracks in turn; 0 when none gives a value in range. */
int32 trackListBucket (MEvent* track)
{
	// The depth limit ends the search even if the parents form a ring.
	for (int32 depth = 0; track && depth < 1024; depth++)
	{
		if (FIntIDAttribute* value = track->findAttribute (MSetTrackListCommand::kTrackListKey))
		{
			// A value out of range does not end the search: a track with 12 inside a folder with 3
			// falls into bucket 3.
			const int64 bucket = value->getInt ();
			if (bucket >= 0 && bucket <= 9)
				return (int32)bucket;
		}
		MDataNode* parent = track->getParentNode ();
		MEvent* owner = parent ? parent->getPrimaryUser () : nullptr;
		track = owner && owner->isTrack () ? owner : nullptr;
	}
	return 0;
}

} // namespace

// ---- MRootUpdater ----

MRootUpdater::~MRootUpdater ()
{
	// Cancelled first, so that no deferred notification reaches the updater once it is gone.
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (this));
	// The nodes may live on. With kQueued left set, addNode would take them for queued and ignore
	// their changes.
	for (MDataNode* node : pending)
	{
		node->setFlags (MDataNode::kQueued, false);
		node->release ();
	}
	// Macros still waiting here are dropped without being recorded.
	for (MMacroCommand* macro : queuedCommands)
		macro->release ();
}

// kQueued mirrors membership in pending and changes under the same lock. A node added twice is
// therefore listed once, with one reference.
void MRootUpdater::addNode (MDataNode* node)
{
	if (!node)
		return;
	{
		FGuard guard (lock);
		if (node->getFlags () & MDataNode::kQueued)
			return;
		node->setFlags (MDataNode::kQueued, true);
		node->addRef ();
		pending.push_back (node);
	}
	// Posted after the lock is given back, so whatever the post sets off may take it again.
	postChange ();
}

void MRootUpdater::removeNode (MDataNode* node)
{
	MDataNode* found = nullptr;
	{
		FGuard guard (lock);
		auto at = std::find (pending.begin (), pending.end (), node);
		if (at == pending.end ())
			return;
		pending.erase (at);
		node->setFlags (MDataNode::kQueued, false);
		found = node;
	}
	// This may be the last reference, so the node is let go outside the lock.
	found->release ();
}

// Ends the waiting changes without carrying them to parents or notifying dependents.
void MRootUpdater::clearPending ()
{
	// The nodes finish outside the lock: finishing takes the model lock,
	// which comes before the updater's.
	std::vector<MDataNode*> nodes = takePending ();
	for (MDataNode* node : nodes)
	{
		node->onChangeDone (kChanged);
		node->release ();
	}
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (this));
}

bool MRootUpdater::hasPending ()
{
	FGuard guard (lock);
	return !pending.empty ();
}

int32 MRootUpdater::countPending ()
{
	FGuard guard (lock);
	return (int32)pending.size ();
}

// The references pass to the caller, who must release them. Clearing kQueued lets a node that
// changes during the pass be queued for the next one.
std::vector<MDataNode*> MRootUpdater::takePending ()
{
	std::vector<MDataNode*> nodes;
	FGuard guard (lock);
	nodes.swap (pending);
	for (MDataNode* node : nodes)
		node->setFlags (MDataNode::kQueued, false);
	return nodes;
}

// Leaves the queue and the flags alone. The constraint test looks at the nodes this way before the
// actual pass takes them.
std::vector<IPtr<MDataNode>> MRootUpdater::copyPending ()
{
	std::vector<IPtr<MDataNode>> nodes;
	FGuard guard (lock);
	for (MDataNode* node : pending)
		nodes.push_back (IPtr<MDataNode>::share (node));
	return nodes;
}

// Nodes may have been left waiting while the root was not listening. Since they are already
// queued, adding them again would not post.
void MRootUpdater::postIfPending ()
{
	if (hasPending ())
		postChange ();
}

// Takes over the caller's reference. Nothing is posted: the macro waits for the root's next idle
// message.
void MRootUpdater::queueCommand (MMacroCommand* macro)
{
	if (!macro)
		return;
	FGuard guard (lock);
	queuedCommands.push_back (macro);
}

int32 MRootUpdater::countQueuedCommands ()
{
	FGuard guard (lock);
	return (int32)queuedCommands.size ();
}

void MRootUpdater::recordQueuedCommands (MRoot& root)
{
	std::vector<MMacroCommand*> macros;
	{
		FGuard guard (lock);
		// Swapped out under the lock and recorded without it. A macro queued meanwhile waits for
		// the next call.
		macros.swap (queuedCommands);
	}
	for (MMacroCommand* macro : macros)
	{
		// The idle handler sets kRecordingQueued around this call, so beforeRecordAction returns
		// early for these macros. Their post-edit commands are collected here instead, straight
		// into the macro.
		macro->recordDone (getTranslatedLiteral ("Record"), &root);
		PProjectEdit::collectPostEdits (root, macro);
		macro->release ();
	}
}

// ---- filters and tasks ----

bool MEventClassFilter::accept (MEvent* event) const
{
	// Compares the exact class name, so a derived class with a name of its own is not accepted.
	return event && className && std::strcmp (event->getClassName (), className) == 0;
}

// Compares by identity, so the removed nodes and tracks must stay alive while the filter is in
// use.
bool PNodesRemoveFilter::matches (CmObject* object) const
{
	return object && (std::find (nodes.begin (), nodes.end (), object) != nodes.end () ||
	                  std::find (tracks.begin (), tracks.end (), object) != tracks.end ());
}

int32 MVerifyUIDTask::visit (MEvent* event, MContext*, int32)
{
	// An id of 0 counts as none. An event listed under several ids is noted once per visit.
	for (const auto& entry : ids)
		if (entry.second == event && entry.first != 0)
		{
			found.push_back (event);
			break;
		}
	return kContinue;
}

int32 MGlobalTrackCollector::visit (MEvent* event, MContext* context, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackEvent* track = FCast<MTrackEvent> (event);
	// Folders are left out, but the walk goes on past them. A track that is no MTrackEvent is
	// collected too.
	if (context && !(track && track->isFolderTrack ()))
		contexts.add (new MContext (context, event));
	return kContinue;
}

int32 MFolderTrackAndPPQTrackCollector::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackEvent* track = FCast<MTrackEvent> (event);
	// Tested before the domain, so a folder is never listed as a musical track.
	if (track && track->isFolderTrack ())
		folderTracks.push_back (event);
	else if (event->getDomain ().getType () == TTimeDomain::kTicks)
		musicalTracks.push_back (event);
	return kContinue;
}

int32 MResetEditSolo::visit (MEvent* event, MContext*, int32)
{
	MDataNode* node = event->getChildNode ();
	if (!node)
		return kStopList;
	node->setFlags (MDataNode::kEditSolo, false);
	return kContinue;
}

// ---- the root's updates ----

bool MRoot::queueNodeUpdate (MDataNode* node)
{
	// False tells the caller that nothing was queued and the change has to be delivered at once.
	if (!node || !updater || !isLive ())
		return false;
	updater->addNode (node);
	return true;
}

void MRoot::cancelNodeUpdate (MDataNode* node)
{
	if (updater)
		updater->removeNode (node);
}

bool MRoot::hasPendingUpdates ()
{
	return updater && updater->hasPending ();
}

void MRoot::clearPendingUpdates ()
{
	if (updater)
		updater->clearPending ();
}

void MRoot::setLiveUpdates (bool on)
{
	// Returns when the wanted state already holds. Suspending keeps the waiting nodes in the queue
	// and only takes the root off the updater's dependents.
	const bool suspended = (rootFlags & kLiveUpdatesSuspended) != 0;
	if (!updater || suspended == !on)
		return;
	if (on)
	{
		rootFlags &= ~kLiveUpdatesSuspended;
		// The root has to be a dependent again before the post below, or the notification for the
		// waiting nodes would miss it.
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->addDependent (static_cast<FObject*> (updater), static_cast<IDependent*> (static_cast<FObject*> (static_cast<MGroupEvent*> (this))));
		updater->postIfPending ();
	}
	else
	{
		rootFlags |= kLiveUpdatesSuspended;
		updater->removeDependent (this);
	}
}

int32 MRoot::applyPendingUpdates ()
{
	if (!updater)
		return 0;
	// Keeps the root alive should a dependent release it during the notifications.
	IPtr<MRoot> self = IPtr<MRoot>::share (this);
	MDataNode* top = childNode;
	const bool dragging = (rootFlags & kDragging) != 0;

	// The wait cursor for a long pass, never while recording.
	IHostBehaviour* controller = hostBehaviour ();
	bool cursorChanged = false, cursorBefore = false;
	{
		bool recording = false;
		{
			FGuard guard (recordingLock);
			recording = recordMacro != nullptr;
		}
		// 100 waiting nodes leave the cursor alone, 101 change it.
		const bool wanted = !recording && !dragging && updater->countPending () > kWaitCursorNodes;
		if (controller && controller->isMainThread ())
		{
			cursorBefore = controller->isWaitCursorShown ();
			if (wanted && !cursorBefore)
			{
				controller->setWaitCursor (true);
				cursorChanged = true;
			}
		}
	}

	// Each entry carries a reference, from the queue or from the addRef below. It moves from
	// toVisit to visited and is released at the end of the pass.
	std::vector<MDataNode*> toVisit, visited; // counted
	std::vector<MEvent*> refresh;
	modelLock.lockShared ();
	toVisit = updater->takePending ();
	// Climbs from content to container: a changed note leads from its part's node to the track's
	// list and on to the project's track list.
	while (!toVisit.empty ())
	{
		MDataNode* node = toVisit.front ();
		toVisit.erase (toVisit.begin ());
		visited.push_back (node);
		const uint32 changes = node->getChanges ();
		const CmLinkedList& users = node->getUsers ();
		for (int32 i = 0; i < users.size (); i++)
		{
			MEvent* owner = static_cast<MEvent*> (users.at (i));
			// An owner without instances is in no list and has no parent to tell.
			if (owner->countInstances () == 0)
				continue;
			if (owner->isTrack () && (changes & MDataNode::kChildVisible) &&
			    std::find (refresh.begin (), refresh.end (), owner) == refresh.end ())
				refresh.push_back (owner);
			MDataNode* parent = owner->getParentNode ();
			if (!parent)
				continue;
			if (changes & (MDataNode::kNameChanged | MDataNode::kInstancesChanged))
				parent->childChanged (owner, false);
			// A track added inside a folder must reach the top node as an added child, because
			// numbering starts from the top node's flags.
			if ((changes & MDataNode::kChildAddedOrRemoved) && FCast<MTrackList> (node))
				parent->markChanged (MDataNode::kChildAddedOrRemoved);
			parent->markChangedFrom (node, changes & (MDataNode::kChildVisible | MDataNode::kChildChanged |
			                                          MDataNode::kTrackChildChanged));
			// A node enters the lists once, which ends the climb even when several children share
			// a parent.
			if (!contains (toVisit, parent) && !contains (visited, parent))
			{
				parent->addRef ();
				toVisit.push_back (parent);
			}
		}
	}
	// The top node can carry changes without having been queued. It joins here so that its
	// dependents hear of them and its flags are finished too.
	if (top && top->getChanges () != 0 && !contains (visited, top))
	{
		top->addRef ();
		visited.push_back (top);
	}
	modelLock.unlockShared ();

	MDataNode* tempoNode = childNodeOf (tempoTrack);
	MDataNode* signatureNode = childNodeOf (signatureTrack);
	bool tempoChanged = false, signatureChanged = false;
	for (MDataNode* node : visited)
	{
		node->prepareDelivery ();
		if (node == tempoNode && (node->getChanges () & (MDataNode::kChildVisible | 0x400)))
			tempoChanged = true;
		if (node == signatureNode && (node->getChanges () & MDataNode::kChildVisible))
			signatureChanged = true;
	}
	// The transport serves the current project, so a change of tempo in another one must not move
	// its locators.
	if ((tempoChanged || signatureChanged) && isCurrentProject ())
		if (TGTransport* transport = TGTransport::current ())
			transport->applyMusicalLocators ();

	std::vector<MEditContext*> contexts;
	MEditContext::collectOpenContextsOf (this, contexts);
	for (MEditContext* context : contexts)
	{
		// Held because the update may close the context.
		IPtr<MEditContext> held = IPtr<MEditContext>::share (context);
		context->update (tempoChanged);
	}

	if (tempoChanged)
	{
		// A new tempo moves events counted in ticks although their own nodes did not change, so
		// their tracks are added to the refresh by hand.
		MFolderTrackAndPPQTrackCollector collector;
		traverse (collector, false, false);
		for (MEvent* folder : collector.folderTracks)
			folder->updateFrom (tempoTrack, 1);
		for (MEvent* track : collector.musicalTracks)
			if (std::find (refresh.begin (), refresh.end (), track) == refresh.end ())
				refresh.push_back (track);
	}
	if (!dragging)
		for (MEvent* event : refresh)
			if (MTrackEvent* track = FCast<MTrackEvent> (event))
				track->refreshPlayback ();

	const uint32 topChanges = top ? top->getChanges () : 0;
	if (topChanges & MDataNode::kChildAddedOrRemoved)
	{
		numberTracks ();
		// A current marker track taken out of the project gives way to the
		// first remaining one.
		ensureMarkerTrack (this);
	}
	if (topChanges != 0 || tempoChanged || signatureChanged)
	{
		if (tempoChanged || signatureChanged)
			setModified ();
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->notify (static_cast<FObject*> (static_cast<MGroupEvent*> (this)), kChanged, false);
	}

	UpdateHandler* handler = UpdateHandler::instance ();
	// All nodes are notified before the first one is finished, so a dependent can still read the
	// changes of the others.
	for (MDataNode* node : visited)
		if (handler)
			handler->notify (static_cast<FObject*> (node), kChanged, true);
	for (MDataNode* node : visited)
	{
		// A node queued again during the notifications keeps its changes for the next pass.
		if ((node->getFlags () & MDataNode::kQueued) == 0)
			node->onChangeDone (kChanged);
		node->release ();
	}

	checkMarkerTrack ();
	if (cursorChanged && controller)
		controller->setWaitCursor (cursorBefore);
	return (int32)visited.size ();
}

void MRoot::checkMarkerTrack ()
{
	// A marker track that left the track list gives way to the first track of
	// the marker class in it.
	if (!markerTrack || markerTrack->getParentNode () == childNode || !childNode)
		return;
	const char8* markerClass = MRootServices::current ().markerTrackClass;
	CmArray tracks;
	MTrackEventCollector collector (tracks);
	traverse (collector, false, false);
	// If no other track of the class is found, the old marker track stays current.
	for (int32 i = 0; i < tracks.size (); i++)
	{
		MEvent* track = static_cast<MEvent*> (tracks.at (i));
		if (track != markerTrack && markerClass && std::strcmp (track->getClassName (), markerClass) == 0)
		{
			setMarkerTrack (track);
			return;
		}
	}
}

void MRoot::removeTracks (CmContainer& tracks)
{
	rootFlags |= kRemovingTracks;
	PNodesRemoveFilter filter;
	std::vector<IPtr<MEvent>> held;
	for (int32 i = 0; i < tracks.size (); i++)
	{
		MEvent* track = FCast<MEvent> (tracks.at (i));
		if (!track)
			continue;
		// Keeps the tracks alive after the list and the history let go of them, as the filter
		// holds plain pointers.
		held.push_back (IPtr<MEvent>::share (track));
		if (MDataNode* node = track->getChildNode ())
			filter.nodes.push_back (node);
		filter.tracks.push_back (track);
		// Executed directly and not submitted, so the removal is no undo step. The steps that
		// refer to the tracks are then taken out of the history.
		MRemoveTrackCommand command (track, FCast<MListNode> (track->getParentNode ()));
		command.execute ();
	}
	if (GActionProcessor* processor = getActionProcessor ())
		processor->removeMatching (&filter);
	if (UpdateHandler* handler = UpdateHandler::instance ())
	{
		handler->flushDeferred (static_cast<FObject*> (updater));
		handler->flushDeferred (nullptr);
	}
	// A delivered message may post another. The limit ends such a chain, and an empty queue ends
	// the loop sooner.
	if (FMessenger* messenger = FMessenger::instance ())
		for (int32 round = 0; round < kMessageRounds && messenger->hasPending (nullptr, nullptr); round++)
			messenger->dispatchPending ();
	// Cleared last, so that everything delivered above still sees that tracks are being removed.
	rootFlags &= ~kRemovingTracks;
}

void MRoot::setEditSolo (bool on, CmContainer* contexts)
{
	// Switching off what is already off skips the refresh at the end. Switching on again does not,
	// as the contexts may be others.
	const bool before = (rootFlags & kEditSolo) != 0;
	MResetEditSoloForAudio resetAudio;
	traverse (resetAudio, false, false);
	MResetEditSolo reset;
	traverse (reset, false, false);
	rootFlags = on ? (rootFlags | kEditSolo) : (rootFlags & ~kEditSolo);
	if (on && contexts)
		for (int32 i = 0; i < contexts->size (); i++)
			if (MContext* context = FCast<MContext> (contexts->at (i)))
				if (MDataNode* node = context->getDataNode ())
					node->setFlags (MDataNode::kEditSolo, true);
	if (on)
	{
		// Twice: a channel the first pass muted may free another's handler.
		MSetEditSoloForAudio mute;
		traverse (mute, false, false);
		traverse (mute, false, false);
	}
	// The audio tracks refresh themselves on an edit-solo change; until audio
	// tracks exist no record answers to it.
	if (before != on || on)
		MTrack::refreshAllTracks ("MAudioTrack");
}

void MRoot::numberTracks ()
{
	// Doubling: grown by ten slots at a time, a project of 1,000 tracks
	// copied the array a hundred times after every load.
	CmArray collected (0, -1);
	MGroupEvent::collectTracks (collected, true);
	std::vector<MTrackEvent*> tracks;
	for (int32 i = 0; i < collected.size (); i++)
	{
		MTrackEvent* track = FCast<MTrackEvent> (collected.at (i));
		// Tracks passed over here keep whatever number their record had.
		if (!track || (track->getTrackFlags () & MTrackEvent::kUnnumbered) || !track->getTrackRecord ())
			continue;
		if (FIntIDAttribute* ban = track->findAttribute (kNumberBanKey); ban && ban->getInt () > 0)
			continue;
		tracks.push_back (track);
	}

	int32 lists = 0;
	IRootTrackLists* collection = nullptr;
	if (extension && extension->queryInterface (IRootTrackLists::iid, reinterpret_cast<void**> (&collection)) == kResultOk &&
	    collection)
	{
		lists = collection->countTrackLists ();
		collection->release ();
	}
	if (lists > 1)
	{
		std::vector<MTrackEvent*> ordered;
		// Higher buckets come first, and tracks within a bucket keep their order. Tracks A, B, C
		// and D in buckets 0, 2, 0 and 2 are numbered B, D, A, C.
		for (int32 bucket = 9; bucket >= 0; bucket--)
			for (MTrackEvent* track : tracks)
				if (trackListBucket (track) == bucket)
					ordered.push_back (track);
		tracks.swap (ordered);
	}
	int32 number = 1;
	for (MTrackEvent* track : tracks)
		track->getTrackRecord ()->setTrackNumber (number++);
	int32 mixerIndex = 1;
	// The index moves on only when a record accepts it, so there are no gaps: if the second of
	// three refuses, the third gets 2.
	for (MTrackEvent* track : tracks)
		if (track->getTrackRecord ()->setMixerIndex (mixerIndex))
			mixerIndex++;
}
