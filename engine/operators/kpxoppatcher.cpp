/*
 * Keeps the patch between two neighbouring patchers of a chain and turns it into operator links.
 * Per speaker there is a list of sources and one of destinations; a patcher edits its own sources
 * together with the destinations of the previous patcher, so most edits need a previous one. The
 * lists say what is wanted, and rebuildRouting builds the links from them, adding mergers,
 * splitters and a delay where needed. Shape changes run down the chain through next. Edits that
 * touch only the lists take effect in the audio path once rebuildRouting has run.
 */
#include "engine/operators/kpxoppatcher.h"

#include "engine/graph/kpxbasicoperators.h"
#include "engine/operators/kpxopoutputpatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>

// Made empty by name through the registry, in this order.
DEFINE_FCLASS (KpxOpPatcher, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpOutputPatcher, &KpxOpPatcher::metaClass, 0);
DEFINE_FCLASS (KpxOpOutputSplitterPatcher, &KpxOpOutputPatcher::metaClass, 0);
DEFINE_FCLASS (KpxOpDownmixPatcher, &KpxOpPatcher::metaClass, 0);

namespace {

ASpeakerArrangement patcherGeneric (int32 channels)
{
	ASpeakerArrangement arrangement;
	arrangement.setGenericChannels (channels);
	return arrangement;
}

// Speakers are compared by key, so two type values that share a key count as the same speaker.
bool matches (int32 a, int32 b)
{
	return speakerKey (a) == speakerKey (b);
}

KpxSpeakerConnection* linkAt (CmLinkedList* list, int32 index)
{
	return static_cast<KpxSpeakerConnection*> (list->at (index));
}

// The list owns its links, so removing one also disposes of it; no link pointer may be kept across
// an edit.
CmLinkedList* newList ()
{
	auto* list = new CmLinkedList;
	list->ownership = CmContainer::kOwns;
	return list;
}

void appendLink (CmLinkedList* list, KpxOperator* peer, int32 peerBus, int32 peerSpeaker)
{
	auto* link = new KpxSpeakerConnection;
	link->peer = peer;
	link->peerBus = peerBus;
	link->peerSpeaker = peerSpeaker;
	list->append (link);
}

/** Removes the links a test picks. */
template <class Test>
void removeLinks (CmLinkedList* list, Test test)
{
	// Runs backwards, so a removal does not shift the entries still to be tested.
	for (int32 i = list->size () - 1; i >= 0; i--)
		if (test (*linkAt (list, i)))
			list->removeAt (i);
}

// A null list counts as having no links, which lets callers pass the result of getSources for a
// speaker outside the arrangement.
template <class Test>
bool anyLink (CmLinkedList* list, Test test)
{
	for (int32 i = 0; list && i < list->size (); i++)
		if (test (*linkAt (list, i)))
			return true;
	return false;
}

bool holds (const ASpeakerArrangement* arrangement, int32 speaker)
{
	return arrangement && arrangement->hasSpeaker (speaker);
}

// A static object, so that the reference handed out stays valid for callers that keep it during a
// call.
const ASpeakerArrangement& emptyArrangement ()
{
	static const ASpeakerArrangement empty;
	return empty;
}

} // namespace

//------------------------------------------------------------------------
// KpxOpPatcher
//------------------------------------------------------------------------

KpxOpPatcher::KpxOpPatcher (const char* text)
: KpxOperator (text),
  insertOutputArrangement (new ASpeakerArrangement),
  insertInputCache (new ASpeakerArrangement),
  insertOutputCache (new ASpeakerArrangement)
{
}

KpxOpPatcher::~KpxOpPatcher ()
{
	// Has to run while insert is still set, because it also drops the links to the insert from the
	// previous patcher's lists.
	detachFromNeighbours ();
	releaseRoutingOperators ();
	releaseSplitters ();
	disconnectOutputBus (0);
	disconnectInputBus (0);
	if (insert)
		removeChild (insert);
	insert = nullptr;
	clearLists (sources);
	clearLists (destinations);
	insertOutputArrangement->release ();
	insertInputCache->release ();
	insertOutputCache->release ();
}

void KpxOpPatcher::clearLists (std::vector<CmLinkedList*>& lists)
{
	for (CmLinkedList* list : lists)
		list->release ();
	lists.clear ();
}

// The shape of input bus 0 is the arrangement of the whole patcher; reshapeLists gives the output
// bus the same one.
const ASpeakerArrangement& KpxOpPatcher::getArrangement () const
{
	return getInputBus (0)->getArrangement ();
}

// The index of a speaker in the arrangement is also the index of its list in sources and
// destinations, so arrangement and lists must change together.
int32 KpxOpPatcher::findList (const ASpeakerArrangement& arrangement, int32 speaker)
{
	return arrangement.indexOfSpeaker (speaker);
}

KpxOperator* KpxOpPatcher::getMerger (int32 index) const
{
	return index >= 0 && index < countMergers () ? mergers[static_cast<size_t> (index)] : nullptr;
}

KpxOperator* KpxOpPatcher::getSplitter (int32 index) const
{
	return index >= 0 && index < countSplitters () ? splitters[static_cast<size_t> (index)] : nullptr;
}

// A helper made while the chain is already set up has to work on the same buffer set as its
// patcher, so count and index are handed on at once.
void KpxOpPatcher::adoptChild (KpxOperator* op)
{
	addChild (op);
	op->setBufferCount (bufferCount);
	op->setBufferIndex (bufferIndex);
}

//------------------------------------------------------------------------
// Lists
//------------------------------------------------------------------------

void KpxOpPatcher::addInputSource (int32 speaker, KpxOperator* peer, int32 peerBus, int32 peerSpeaker)
{
	// A speaker outside the arrangement has no list, and the link is dropped silently.
	if (CmLinkedList* list = getSources (speaker))
		appendLink (list, peer, peerBus, peerSpeaker);
}

void KpxOpPatcher::addOutputDestination (int32 speaker, KpxOperator* peer, int32 peerBus, int32 peerSpeaker)
{
	// A link listed twice would add the speaker twice into its peer.
	CmLinkedList* list = getDestinations (speaker);
	// The bus and speaker count too: the same peer may be listed again with another speaker.
	if (list && !anyLink (list, [&] (const KpxSpeakerConnection& link) {
		    return link.peer == peer && link.peerBus == peerBus && link.peerSpeaker == peerSpeaker;
	    }))
		appendLink (list, peer, peerBus, peerSpeaker);
}

// Null when the speaker is not in the arrangement, or when the lists are shorter than the
// arrangement.
CmLinkedList* KpxOpPatcher::getSources (int32 speaker) const
{
	int32 index = findList (getArrangement (), speaker);
	return index >= 0 && index < static_cast<int32> (sources.size ()) ? sources[static_cast<size_t> (index)] : nullptr;
}

CmLinkedList* KpxOpPatcher::getDestinations (int32 speaker) const
{
	int32 index = findList (getArrangement (), speaker);
	return index >= 0 && index < static_cast<int32> (destinations.size ()) ? destinations[static_cast<size_t> (index)]
	                                                                         : nullptr;
}

void KpxOpPatcher::clearDestinations ()
{
	for (CmLinkedList* list : destinations)
		list->removeAll ();
}

void KpxOpPatcher::clearSources ()
{
	for (CmLinkedList* list : sources)
		list->removeAll ();
}

// Remembers the shapes the insert should get. They are applied by the next fitInsert; an empty one
// means that the insert follows the neighbouring patcher on that side.
void KpxOpPatcher::setInsertArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	insertInputCache->assign (input);
	insertOutputCache->assign (output);
}

// True only for a link from the same speaker of the previous patcher: left fed by the previous
// right is not direct.
bool KpxOpPatcher::isDirect (int32 speaker) const
{
	return previous && anyLink (getSources (speaker), [&] (const KpxSpeakerConnection& link) {
		       return link.peer == previous && link.peerBus == 0 && matches (link.peerSpeaker, speaker);
	       });
}

// Both halves are needed: the previous patcher must send the speaker to the insert, and this one
// must take the speaker from it.
bool KpxOpPatcher::isRoutedThroughInsert (int32 speaker) const
{
	if (!insert || !previous)
		return false;
	auto toInsert = [this] (const KpxSpeakerConnection& link) { return link.peer == insert; };
	return anyLink (previous->getDestinations (speaker), toInsert) && anyLink (getSources (speaker), toInsert);
}

//------------------------------------------------------------------------
// Shape
//------------------------------------------------------------------------

bool KpxOpPatcher::reshapeLists (const ASpeakerArrangement& arrangement, ASpeakerArrangement& old)
{
	old.assign (getArrangement ());
	if (arrangement.equals (old))
		return false;
	std::vector<CmLinkedList*> oldSources;
	std::vector<CmLinkedList*> oldDestinations;
	oldSources.swap (sources);
	oldDestinations.swap (destinations);
	ASpeakerArrangement shaped;
	// Speakers adopted from the insert are joined in each time, so a narrower request from
	// upstream does not remove them.
	arrangement.unite (*insertOutputArrangement, shaped);
	setInputArrangement (0, shaped);
	setOutputArrangement (0, shaped);
	for (int32 i = 0; i < shaped.countSpeakers (); i++)
	{
		int32 was = old.indexOfSpeaker (shaped.getSpeakerType (i));
		bool kept = was >= 0 && was < static_cast<int32> (oldSources.size ());
		sources.push_back (kept ? oldSources[static_cast<size_t> (was)] : newList ());
		// The null marks the list as moved, so the loops below release just those whose speaker is
		// gone.
		if (kept)
			oldSources[static_cast<size_t> (was)] = nullptr;
		kept = was >= 0 && was < static_cast<int32> (oldDestinations.size ());
		destinations.push_back (kept ? oldDestinations[static_cast<size_t> (was)] : newList ());
		if (kept)
			oldDestinations[static_cast<size_t> (was)] = nullptr;
	}
	for (CmLinkedList* list : oldSources)
		if (list)
			list->release ();
	for (CmLinkedList* list : oldDestinations)
		if (list)
			list->release ();
	pruneLinksFromPrevious ();
	return true;
}

// The previous patcher may still point at speakers that this one has lost; those links go, while
// links to the insert stay.
void KpxOpPatcher::pruneLinksFromPrevious ()
{
	if (!previous)
		return;
	const ASpeakerArrangement& mine = getArrangement ();
	for (CmLinkedList* list : previous->destinations)
		removeLinks (list, [&] (const KpxSpeakerConnection& link) {
			return link.peer == this && link.peerBus == 0 && !mine.hasSpeaker (link.peerSpeaker);
		});
}

// Gives the patcher a new shape and, on request, passes it down the chain. An unchanged shape ends
// the walk here, so patches further on are left alone.
bool KpxOpPatcher::setArrangement (const ASpeakerArrangement& arrangement, bool propagate)
{
	ASpeakerArrangement old;
	if (!reshapeLists (arrangement, old))
		return true;
	if (!next)
		return true;
	const ASpeakerArrangement& mine = getArrangement ();
	// The next patcher must not keep sources that name speakers this one no longer has, even when
	// the change is not passed on.
	for (CmLinkedList* list : next->sources)
		removeLinks (list, [&] (const KpxSpeakerConnection& link) {
			return link.peer == this && link.peerBus == 0 && !mine.hasSpeaker (link.peerSpeaker);
		});
	if (!propagate)
		return true;
	// Copied before the next patcher is reshaped, because autoConnect compares the shape before
	// with the one after.
	ASpeakerArrangement nextBefore (next->getArrangement ());
	// The order matters: the next patcher first gets its lists, then fills them, then builds its
	// links from them.
	next->setArrangement (mine, true);
	next->autoConnect (old, nextBefore, true);
	next->rebuildRouting ();
	next->notifyChanged ();
	return true;
}

// A patcher has one shape for both sides, so it takes the union: left and right in, with left,
// right and centre out, gives three speakers.
bool KpxOpPatcher::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement united;
	input.unite (output, united);
	return setArrangement (united, true);
}

// Replaces the patch by the default one, matching speakers by type. The two shapes passed in are
// those from before a change.
void KpxOpPatcher::autoConnect (const ASpeakerArrangement& previousOutputBefore, const ASpeakerArrangement& inputBefore,
                                bool fit)
{
	if (!previous)
		return;
	const ASpeakerArrangement& previousOutput = previous->getArrangement ();
	const ASpeakerArrangement& mine = getArrangement ();
	// When neither side has changed, the present patch stays, including links set by hand.
	if (previousOutputBefore.equals (previousOutput) && inputBefore.equals (mine))
		return;
	previous->clearDestinations ();
	clearSources ();
	// Marks by index which speakers of the previous patcher go into the insert, so that the last
	// loop skips them.
	std::vector<uint8> taken (static_cast<size_t> (previousOutput.countSpeakers ()), 0);
	if (insert)
	{
		// May reshape the insert, so its arrangements are read only afterwards.
		if (fit)
			fitInsert ();
		const ASpeakerArrangement* insertInput = insert->getInputConnection (0);
		const ASpeakerArrangement* insertOutput = insert->getOutputConnection (0);
		for (int32 i = previousOutput.countSpeakers () - 1; i >= 0; i--)
		{
			int32 type = previousOutput.getSpeakerType (i);
			int32 at = insertInput ? insertInput->indexOfSpeaker (type) : -1;
			if (at < 0)
				continue;
			previous->addOutputDestination (type, insert, 0, insertInput->getSpeakerType (at));
			taken[static_cast<size_t> (i)] = 1;
		}
		// The insert's outputs are matched on their own: an insert with left in and left and right
		// out feeds both speakers here, while the previous right also arrives directly.
		for (int32 i = mine.countSpeakers () - 1; i >= 0; i--)
		{
			int32 type = mine.getSpeakerType (i);
			int32 at = insertOutput ? insertOutput->indexOfSpeaker (type) : -1;
			if (at >= 0)
				addInputSource (type, insert, 0, insertOutput->getSpeakerType (at));
		}
	}
	// What the insert does not take runs around it; a speaker fed both ways sums them.
	for (int32 i = 0; i < previousOutput.countSpeakers (); i++)
	{
		int32 type = previousOutput.getSpeakerType (i);
		int32 at = mine.indexOfSpeaker (type);
		if (taken[static_cast<size_t> (i)] || at < 0)
			continue;
		previous->addOutputDestination (type, this, 0, mine.getSpeakerType (at));
		addInputSource (mine.getSpeakerType (at), previous, 0, type);
	}
}

// Empty shapes as the state before make autoConnect see a change. Should both sides really be
// empty, it returns early, which is why the lists are cleared here first.
void KpxOpPatcher::reconnect (bool fit)
{
	if (previous)
		previous->clearDestinations ();
	clearSources ();
	autoConnect (emptyArrangement (), emptyArrangement (), fit);
}

// Shifts which speakers of the insert are used, without touching the links around it. Only the
// lists change; the operators keep their links until rebuildRouting runs.
bool KpxOpPatcher::rotatePatch (int32 inputSteps, int32 outputSteps)
{
	if (!previous || !insert)
		return false;
	// A link names the insert's speaker by type: the type that many places on.
	auto turn = [this] (CmLinkedList* list, const ASpeakerArrangement* shape, int32 steps) {
		const int32 n = shape ? shape->countSpeakers () : 0;
		for (int32 i = 0; list && n > 0 && steps != 0 && i < list->size (); i++)
		{
			KpxSpeakerConnection* link = linkAt (list, i);
			const int32 at = link->peer == insert ? shape->indexOfSpeaker (link->peerSpeaker) : -1;
			// The second addition keeps negative steps in range: with two speakers, place 0 and
			// step -1 give (-1 + 2) % 2 = 1.
			if (at >= 0)
				link->peerSpeaker = shape->getSpeakerType (((at + steps) % n + n) % n);
		}
	};
	for (CmLinkedList* list : previous->destinations)
		turn (list, insert->getInputConnection (0), inputSteps);
	for (CmLinkedList* list : sources)
		turn (list, insert->getOutputConnection (0), outputSteps);
	return true;
}

// Asks the insert for the cached shapes, or for those of the neighbouring patchers where nothing
// is cached, then removes the links to speakers the insert does not have after that.
void KpxOpPatcher::fitInsert ()
{
	if (!previous || !insert)
		return;
	const ASpeakerArrangement& previousOutput = previous->getArrangement ();
	const ASpeakerArrangement& mine = getArrangement ();
	// A cached shape wider than its neighbour is forgotten: six cached speakers after a stereo
	// patcher fall back to stereo.
	if (insertInputCache->countSpeakers () > previousOutput.countSpeakers ())
		insertInputCache->removeAll ();
	if (insertOutputCache->countSpeakers () > mine.countSpeakers ())
		insertOutputCache->removeAll ();
	const ASpeakerArrangement& wantedInput =
	    insertInputCache->countSpeakers () > 0 ? *insertInputCache : previousOutput;
	const ASpeakerArrangement& wantedOutput = insertOutputCache->countSpeakers () > 0 ? *insertOutputCache : mine;
	const ASpeakerArrangement* input = insert->getInputConnection (0);
	const ASpeakerArrangement* output = insert->getOutputConnection (0);
	// An insert that already fits is not asked again.
	if (input && output && input->equals (wantedInput) && output->equals (wantedOutput))
		return;
	bool cached = insertInputCache->countSpeakers () > 0 || insertOutputCache->countSpeakers () > 0;
	// The wanted arrangements may be the caches themselves: shape from copies.
	ASpeakerArrangement in (wantedInput);
	ASpeakerArrangement out (wantedOutput);
	insert->applyArrangements (in, out);
	input = insert->getInputConnection (0);
	output = insert->getOutputConnection (0);
	if (cached)
	{
		// The insert may settle on another shape than the one wanted. Both caches take what it
		// really has, even if only one was set before.
		insertInputCache->assign (input ? *input : emptyArrangement ());
		insertOutputCache->assign (output ? *output : emptyArrangement ());
	}
	for (CmLinkedList* list : previous->destinations)
		removeLinks (list, [&] (const KpxSpeakerConnection& link) {
			return link.peer == insert && !holds (input, link.peerSpeaker);
		});
	for (CmLinkedList* list : sources)
		removeLinks (list, [&] (const KpxSpeakerConnection& link) {
			return link.peer == insert && !holds (output, link.peerSpeaker);
		});
}

// Replaces or removes the insert. Without a previous patcher nothing happens and op is not
// adopted. With autoConnectInsert off, the insert gets its shape but no links, so the signal still
// runs directly from the previous patcher until links are added.
void KpxOpPatcher::setInsert (KpxOperator* op, bool adoptArrangement, bool autoConnectInsert)
{
	if (!previous)
		return;
	if (insert)
	{
		removeChild (insert);
		// Cleared before reconnect, so that the lists made without an insert do not point at the
		// one just removed.
		insert = nullptr;
	}
	if (!op)
	{
		insertInputCache->removeAll ();
		insertOutputCache->removeAll ();
		reconnect (true);
	}
	else if (!autoConnectInsert)
		reconnect (true);
	// Speakers adopted from the former insert no longer count, so they must be gone before a new
	// shape is worked out.
	insertOutputArrangement->removeAll ();
	if (adoptArrangement && op && op->getOutputConnection (0))
	{
		// Kept in the member as well, because reshapeLists joins it into each later shape.
		insertOutputArrangement->assign (*op->getOutputConnection (0));
		insertOutputArrangement->sort ();
		ASpeakerArrangement united;
		insertOutputArrangement->unite (previous->getArrangement (), united);
		setArrangement (united, true);
	}
	if (op)
	{
		// Set only after the arrangement has grown, so that the wiring below sees the final shape.
		insert = op;
		adoptChild (op);
		if (autoConnectInsert)
			reconnect (true);
		else
			fitInsert ();
	}
	rebuildRouting ();
	notifyChanged ();
}

//------------------------------------------------------------------------
// Routing
//------------------------------------------------------------------------

void KpxOpPatcher::releaseRoutingOperators ()
{
	// A released operator unlinks itself and leaves its parent.
	for (KpxOperator* merger : mergers)
		merger->release ();
	mergers.clear ();
	if (inputDelay)
		inputDelay->release ();
	inputDelay = nullptr;
}

// The splitters hang on this patcher's output, but the next patcher makes them, runs them and has
// them released when it rebuilds.
void KpxOpPatcher::releaseSplitters ()
{
	for (KpxOperator* splitter : splitters)
		splitter->release ();
	splitters.clear ();
}

void KpxOpPatcher::detachFromNeighbours ()
{
	// The neighbours' lists must not keep pointers to a patcher (or its
	// insert) that leaves.
	if (previous)
	{
		for (CmLinkedList* list : previous->destinations)
			removeLinks (list, [this] (const KpxSpeakerConnection& link) {
				return link.peer == this || (insert && link.peer == insert);
			});
		// The pointer back is cleared only if it still leads here, so a neighbour that has been
		// linked elsewhere keeps its new link.
		if (previous->next == this)
			previous->next = nullptr;
	}
	if (next)
	{
		for (CmLinkedList* list : next->sources)
			removeLinks (list, [this] (const KpxSpeakerConnection& link) { return link.peer == this; });
		if (next->previous == this)
			next->previous = nullptr;
	}
	previous = nullptr;
	next = nullptr;
}

// Puts a merger with two inputs in front of a speaker. Input -1 takes the present feeder, and the
// caller has to connect input -2.
KpxOperator* KpxOpPatcher::makeMerger (int32 speaker)
{
	// The present feeder goes on the merger's first input, the merger feeds the speaker.
	KpxSpeakerConnection* feeder = getInputLink (0, speaker);
	// The link is copied out first, since it is cut before the merger can take it over.
	KpxOperator* peer = feeder ? feeder->peer : nullptr;
	int32 peerBus = feeder ? feeder->peerBus : 0;
	int32 peerSpeaker = feeder ? feeder->peerSpeaker : 0;
	auto* merger = new KpxOpMerger ("patcher merger", patcherGeneric (2));
	adoptChild (merger);
	mergers.push_back (merger);
	disconnectInput (0, speaker);
	if (peer)
		merger->connectInput (0, -1, peer, peerBus, peerSpeaker);
	connectInput (0, speaker, merger, 0, -1);
	return merger;
}

// Takes one of three ways: a free speaker is connected straight, a second source brings in a
// merger, and later ones add an input to it. Three sources on left end up on one merger with three
// inputs.
void KpxOpPatcher::connectSource (int32 speaker, const KpxSpeakerConnection& source)
{
	KpxSpeakerConnection* feeder = getInputLink (0, speaker);
	if (!feeder || !feeder->peer)
	{
		connectInput (0, speaker, source.peer, source.peerBus, source.peerSpeaker);
		return;
	}
	if (std::find (mergers.begin (), mergers.end (), feeder->peer) != mergers.end ())
	{
		KpxOperator* merger = feeder->peer;
		int32 added = merger->addInputSpeaker (0);
		merger->connectInput (0, added, source.peer, source.peerBus, source.peerSpeaker);
		return;
	}
	KpxOperator* merger = makeMerger (speaker);
	merger->connectInput (0, -2, source.peer, source.peerBus, source.peerSpeaker);
}

// Finds the place where a direct link from the previous patcher has to arrive and returns it in
// target. It changes the routing as it goes, adding a delay channel or a merger input, so it must
// be called once per link. False means that the speaker is not here or there is no previous
// patcher.
bool KpxOpPatcher::resolveDirectInput (int32 speaker, Target& target)
{
	if (!previous || !getArrangement ().hasSpeaker (speaker))
		return false;
	int32 delay = getDelay ();
	int32 channel = 0;
	if (delay > 0)
	{
		if (inputDelay)
			channel = inputDelay->addChannel ();
		else
		{
			// Made on the first direct link, which takes its only channel, -1; later links each
			// add a channel.
			inputDelay = new KpxOpDelay ("patcher input delay ", patcherGeneric (1), delay, blockSize);
			adoptChild (inputDelay);
			channel = -1;
		}
	}
	// Every direct link runs through its own delay channel, so it stays
	// aligned with what comes out of the insert.
	auto delayed = [&] () {
		target = {inputDelay, 0, channel};
		return true;
	};
	// rebuildRouting connects the insert's outputs beforehand, so a feeder found here is summed
	// with the direct link instead of being replaced.
	KpxSpeakerConnection* feeder = getInputLink (0, speaker);
	if (feeder && feeder->peer)
	{
		KpxOperator* merger = feeder->peer;
		int32 input = -2;
		if (std::find (mergers.begin (), mergers.end (), merger) != mergers.end ())
			input = merger->addInputSpeaker (0);
		else
			merger = makeMerger (speaker);
		if (delay <= 0)
		{
			target = {merger, 0, input};
			return true;
		}
		// The delay sits before the merger, so only the direct part is held back and not what the
		// insert has already delayed.
		merger->connectInput (0, input, inputDelay, 0, channel);
		return delayed ();
	}
	if (delay <= 0)
	{
		target = {this, 0, speaker};
		return true;
	}
	connectInput (0, speaker, inputDelay, 0, channel);
	return delayed ();
}

// Connects one speaker of the previous patcher to its peer. A link to a patcher is first resolved
// to the operator that really takes the signal; a speaker that patcher lacks is skipped.
void KpxOpPatcher::connectDestination (int32 speaker, const KpxSpeakerConnection& destination)
{
	Target target {destination.peer, destination.peerBus, destination.peerSpeaker};
	if (destination.peer && destination.peer->isTypeOf (KpxOpPatcher::kFClassName) &&
	    !static_cast<KpxOpPatcher*> (destination.peer)->resolveDirectInput (destination.peerSpeaker, target))
		return;
	// An output holds one link, so the second destination brings in a splitter and later ones add
	// outputs to it. Left sent to the insert and around it gives a splitter with outputs -1 and
	// -2.
	KpxSpeakerConnection* existing = previous->getOutputLink (0, speaker);
	if (!existing || !existing->peer)
	{
		previous->connectOutput (0, speaker, target.op, target.bus, target.speaker);
		return;
	}
	std::vector<KpxOperator*>& made = previous->splitters;
	if (std::find (made.begin (), made.end (), existing->peer) != made.end ())
	{
		KpxOperator* splitter = existing->peer;
		int32 added = splitter->addOutputSpeaker (0);
		splitter->connectOutput (0, added, target.op, target.bus, target.speaker);
		return;
	}
	KpxOperator* peer = existing->peer;
	int32 peerBus = existing->peerBus;
	int32 peerSpeaker = existing->peerSpeaker;
	auto* splitter = new KpxOpSplitter ("patcher splitter", patcherGeneric (2));
	// The splitter belongs to the previous patcher, whose output it divides, so it lives on until
	// releaseSplitters is called there.
	previous->adoptChild (splitter);
	made.push_back (splitter);
	previous->disconnectOutput (0, speaker);
	splitter->connectOutput (0, -1, peer, peerBus, peerSpeaker);
	splitter->connectOutput (0, -2, target.op, target.bus, target.speaker);
	splitter->connectInput (0, -1, previous, 0, speaker);
}

// Drops the links on both sides and builds them anew from the lists. The sources go first, so that
// speakers fed by the insert are already taken when the direct links arrive and need a merger.
void KpxOpPatcher::rebuildRouting ()
{
	disconnectInputBus (0);
	if (insert)
	{
		insert->disconnectInputBus (0);
		insert->disconnectOutputBus (0);
	}
	releaseRoutingOperators ();
	// Noted here so that activate can tell when the delay built into this routing no longer fits.
	lastInsertDelay = insert ? insert->getDelay () : 0;
	const ASpeakerArrangement& mine = getArrangement ();
	bool on = isEnabled ();
	if (on)
		for (int32 i = 0; i < mine.countSpeakers () && i < static_cast<int32> (sources.size ()); i++)
		{
			CmLinkedList* list = sources[static_cast<size_t> (i)];
			for (int32 k = 0; k < list->size (); k++)
			{
				const KpxSpeakerConnection& link = *linkAt (list, k);
				// Links from another patcher are left to the destination lists below; connecting
				// them here too would feed the speaker twice. Links to a speaker the peer does not
				// have are passed over but stay in the list.
				if (!link.peer || link.peer->isTypeOf (KpxOpPatcher::kFClassName) ||
				    !holds (link.peer->getOutputConnection (link.peerBus), link.peerSpeaker))
					continue;
				connectSource (mine.getSpeakerType (i), link);
			}
		}
	if (!previous)
		return;
	// The old splitters must be gone before the loop, or connectDestination would add outputs to
	// them.
	previous->disconnectOutputBus (0);
	previous->releaseSplitters ();
	const ASpeakerArrangement& previousOutput = previous->getArrangement ();
	for (int32 i = 0; i < previousOutput.countSpeakers (); i++)
	{
		int32 type = previousOutput.getSpeakerType (i);
		if (!on)
		{
			// A disabled patcher skips its insert.
			int32 at = mine.indexOfSpeaker (type);
			if (at >= 0)
				previous->connectOutput (0, type, this, 0, mine.getSpeakerType (at));
			continue;
		}
		if (i >= static_cast<int32> (previous->destinations.size ()))
			continue;
		CmLinkedList* list = previous->destinations[static_cast<size_t> (i)];
		for (int32 k = 0; k < list->size (); k++)
		{
			const KpxSpeakerConnection& link = *linkAt (list, k);
			// The peer's shape may have changed since the link was listed, so its speaker is
			// looked up again.
			if (link.peer && holds (link.peer->getInputConnection (link.peerBus), link.peerSpeaker))
				connectDestination (type, link);
		}
	}
}

// Takes the patcher out of its chain and returns it to an empty, enabled state. The neighbours are
// detached first, while insert still tells which links belong to it.
void KpxOpPatcher::disconnectAll ()
{
	detachFromNeighbours ();
	if (insert)
	{
		// The insert leaves the chain with its links.
		insert->disconnectInputBus (0);
		insert->disconnectOutputBus (0);
		removeChild (insert);
	}
	insert = nullptr;
	// Emptied before the arrangement is set, since reshapeLists would otherwise join the adopted
	// speakers back in.
	insertOutputArrangement->removeAll ();
	insertInputCache->removeAll ();
	insertOutputCache->removeAll ();
	// The neighbours are already gone, so this empties only this patcher's lists and nothing
	// travels down the chain.
	setArrangement (emptyArrangement (), true);
	releaseRoutingOperators ();
	disconnectOutputBus (0);
	releaseSplitters ();
	setEnabled (true);
}

//------------------------------------------------------------------------
// KpxOperator
//------------------------------------------------------------------------

void KpxOpPatcher::activate ()
{
	KpxOperator::activate ();
	if (!insert)
		return;
	int32 delay = insert->getDelay ();
	if (delay != lastInsertDelay)
		rebuildRouting ();
	lastInsertDelay = delay;
}

// Runs the helpers in signal order: the splitters ahead of this patcher, the insert, the delay for
// direct links, then the mergers that read from both. Another order would let a stage read a block
// that is not written yet.
bool KpxOpPatcher::process ()
{
	if (previous)
		for (KpxOperator* splitter : previous->splitters)
			splitter->process ();
	if (insert)
		insert->process ();
	if (inputDelay)
		inputDelay->process ();
	for (KpxOperator* merger : mergers)
		merger->process ();
	return true;
}

// Names the same stages that process runs, so both have to be changed together.
bool KpxOpPatcher::hasStages () const
{
	return (previous && !previous->splitters.empty ()) || insert || inputDelay || !mergers.empty ();
}

// Unlike process, this takes the patcher's own splitters and not those of the previous one. They
// come last because their input arrives through this patcher.
bool KpxOpPatcher::resolveBuffers (KpxBufferPool* pool)
{
	if (insert)
		insert->resolveBuffers (pool);
	if (inputDelay)
		inputDelay->resolveBuffers (pool);
	for (KpxOperator* merger : mergers)
		merger->resolveBuffers (pool);
	for (KpxOperator* splitter : splitters)
		splitter->resolveBuffers (pool);
	return true;
}

// A disabled patcher skips its insert, so the insert's latency does not count then.
uint32 KpxOpPatcher::getLatency ()
{
	return insert && isEnabled () ? insert->getLatency () : 0;
}

// Also sets the length of the delay for direct links; zero, as when disabled, means that none is
// made.
int32 KpxOpPatcher::getDelay ()
{
	return insert && isEnabled () ? insert->getDelay () : 0;
}

void KpxOpPatcher::setInputSilent (int32 bus)
{
	if (insert)
		insert->setInputSilent (bus);
}

// Without an insert the answer is false, so the output is not reported as silent.
bool KpxOpPatcher::isOutputSilent (int32 bus)
{
	return insert && insert->isOutputSilent (bus);
}

int32 KpxOpPatcher::getSideBusCount ()
{
	return insert ? insert->getSideBusCount () : 0;
}

KpxConnectionArrangement* KpxOpPatcher::getSideBus (int32 index)
{
	return insert ? insert->getSideBus (index) : nullptr;
}

// The patcher has no buffers of its own: what its output wants, its input wants, and liveness goes
// the other way. The bus number is ignored because both sides use bus 0.
bool KpxOpPatcher::isInputWanted (int32 bus, int32 speaker)
{
	return isOutputWanted (0, speaker);
}

bool KpxOpPatcher::isOutputLive (int32 bus, int32 speaker)
{
	return isInputLive (0, speaker);
}

// Passes on the buffer of whatever follows, so a feeder can write straight into it across the
// patcher. Null when nothing is connected to the speaker.
float* KpxOpPatcher::getInputWriteBuffer (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getOutputLink (0, speaker);
	return link && link->peer ? link->peer->getInputWriteBuffer (link->peerBus, link->peerSpeaker) : nullptr;
}

// Looks upstream for the buffer that holds the speaker. A speaker without a feeder reads the
// silence buffer, so the result is usable without a link.
float* KpxOpPatcher::findSpeakerBuffer (int32 bus, int32 speaker)
{
	KpxSpeakerConnection* link = getInputLink (0, speaker);
	return link && link->peer ? link->peer->findSpeakerBuffer (link->peerBus, link->peerSpeaker) : silenceBuffer ();
}

//------------------------------------------------------------------------
// Persistence
//------------------------------------------------------------------------

namespace {

// These names are the keys in stored data and are shared by storing and loading; changing one
// makes existing data unreadable.
const char* const kPrevConnections = "Prev Output Connections";
const char* const kPrevSpeakerType = "Prev Output Speaker Type";
const char* const kPrevConnection = "Prev Output Connection";
const char* const kInputConnections = "Input Connections";
const char* const kInputSpeakerType = "Input Speaker Type";
const char* const kInputConnection = "Input Connection";
const char* const kId = "ID";
const char* const kArrangementIndex = "Arrangement Index";
const char* const kSpeakerType = "Speaker Type";

} // namespace

// Stores both sides of the patch: where the previous patcher sends its speakers and what feeds the
// speakers here. Without a previous patcher there is nothing to store.
bool KpxOpPatcher::storeAttributes (FAttributes& attributes)
{
	if (!previous)
		return false;
	auto storeSide = [&] (KpxOpPatcher* owner, const std::vector<CmLinkedList*>& lists, const char* listName,
	                      const char* typeName, const char* linkName, KpxOperator* otherPatcher) {
		const ASpeakerArrangement& arrangement = owner->getArrangement ();
		for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		{
			// A speaker without links gets an entry too, because loadAttributes compares the
			// number of entries with the number of speakers.
			auto* set = new FAttributes;
			set->setInt (typeName, arrangement.getSpeakerType (i));
			CmLinkedList* list = i < static_cast<int32> (lists.size ()) ? lists[static_cast<size_t> (i)] : nullptr;
			for (int32 k = 0; list && k < list->size (); k++)
			{
				const KpxSpeakerConnection& link = *linkAt (list, k);
				auto* entry = new FAttributes;
				// A pointer cannot be stored, so the peer is written as its role: the patcher
				// across, the insert, or something else. The last kind has no peer to return to
				// when loaded.
				int32 id = link.peer == otherPatcher ? kPeerPatcher : link.peer && link.peer == insert ? kPeerInsert
				                                                                                     : kPeerOther;
				entry->setInt (kId, id);
				entry->setInt (kArrangementIndex, link.peerBus);
				entry->setInt (kSpeakerType, link.peerSpeaker);
				set->addSubAttributes (linkName, entry);
			}
			attributes.addSubAttributes (listName, set);
		}
	};
	storeSide (previous, previous->destinations, kPrevConnections, kPrevSpeakerType, kPrevConnection, this);
	storeSide (this, sources, kInputConnections, kInputSpeakerType, kInputConnection, previous);
	return true;
}

// Refills the lists from stored data. The links between the operators follow only when
// rebuildRouting runs.
bool KpxOpPatcher::loadAttributes (FAttributes& attributes)
{
	if (!previous)
		return false;
	// Data for fewer speakers than there are now leaves the present patch untouched and still
	// counts as success: two stored entries do not replace a patch of six speakers.
	if (attributes.countList (kPrevConnections) < previous->getArrangement ().countSpeakers () ||
	    attributes.countList (kInputConnections) < getArrangement ().countSpeakers ())
		return true;
	previous->clearDestinations ();
	clearSources ();
	attributes.resetList (kPrevConnections);
	attributes.resetList (kInputConnections);
	auto loadSide = [&] (bool output, const char* listName, const char* typeName, const char* linkName) {
		while (FAttributes* set = attributes.nextSubAttributes (listName))
		{
			// The defaults stand when a key is missing, and an entry without an id then finds no
			// peer and is skipped.
			int32 speaker = KpxSpeaker::kUnlinked;
			set->getInt32 (typeName, speaker);
			set->resetList (linkName);
			while (FAttributes* entry = set->nextSubAttributes (linkName))
			{
				int32 id = kPeerOther;
				int32 peerBus = 0;
				int32 peerSpeaker = KpxSpeaker::kUnlinked;
				entry->getInt32 (kId, id);
				entry->getInt32 (kArrangementIndex, peerBus);
				entry->getInt32 (kSpeakerType, peerSpeaker);
				// The values are already copied out, so the entry can go before its peer is looked
				// up, also on the path that skips it.
				entry->release ();
				KpxOperator* peer = id == kPeerInsert ? insert : id == kPeerPatcher ? (output ? static_cast<KpxOperator*> (this) : previous) : nullptr;
				if (!peer)
					continue;
				if (output)
					previous->addOutputDestination (speaker, peer, peerBus, peerSpeaker);
				else
					addInputSource (speaker, peer, peerBus, peerSpeaker);
			}
			set->release ();
		}
	};
	loadSide (true, kPrevConnections, kPrevSpeakerType, kPrevConnection);
	loadSide (false, kInputConnections, kInputSpeakerType, kInputConnection);
	notifyChanged ();
	return true;
}

// Reads the patch from a binary block: a value that is not used, the size in bytes, then the
// previous patcher's side and this one's. Each side holds a speaker count and, per speaker, its
// type, a link count and pairs of peer id and peer speaker.
bool KpxOpPatcher::load (FArchive& archive)
{
	if (!previous)
		return false;
	FStream* stream = archive.getStream ();
	int32 unused = 0;
	int32 size = 0;
	if (!stream->readInt32 (unused) || !stream->readInt32 (size) || size <= 0)
		return false;
	// Counts come from outside: every value read must fit in the block.
	int32 budget = size / 4;
	auto read = [&] (int32& value) {
		if (budget <= 0 || !stream->readInt32 (value))
			return false;
		budget--;
		return true;
	};
	auto loadSide = [&] (bool output) {
		int32 speakers = 0;
		if (!read (speakers))
			return false;
		for (int32 s = 0; s < speakers; s++)
		{
			int32 speaker = 0;
			int32 count = 0;
			if (!read (speaker) || !read (count))
				return false;
			// Null for a speaker that no longer exists. Its links are still read below, so that
			// the next speaker starts at the right place.
			CmLinkedList* list = output ? previous->getDestinations (speaker) : getSources (speaker);
			// Emptied speaker by speaker, so one that the block does not mention keeps its present
			// links.
			if (list)
				list->removeAll ();
			for (int32 k = 0; k < count; k++)
			{
				int32 id = 0;
				int32 peerSpeaker = 0;
				if (!read (id) || !read (peerSpeaker))
					return false;
				KpxOperator* peer = id == kPeerInsert ? insert : id == kPeerPatcher ? (output ? static_cast<KpxOperator*> (this) : previous) : nullptr;
				if (!peer || !list)
					continue;
				// This form stores no bus number, so links read from it lead to bus 0.
				if (output)
					previous->addOutputDestination (speaker, peer, 0, peerSpeaker);
				else
					addInputSource (speaker, peer, 0, peerSpeaker);
			}
		}
		return true;
	};
	// A failure on the first side keeps the second from being read. Links loaded up to then stay,
	// which is why the change is announced in either case.
	bool ok = loadSide (true) && loadSide (false) && archive.checkStatus () == 0;
	notifyChanged ();
	return ok;
}
