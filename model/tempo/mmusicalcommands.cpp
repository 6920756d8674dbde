#include "model/tempo/mmusicalcommands.h"

#include "core/iptr.h"
#include "model/data/mrootlink.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "objects/cmcontainer.h"

#include <cmath>
#include <utility>

DEFINE_COMMAND_CLASS (MSetTempoCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MTempoTypeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSetRehearsalTempoCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSlowDownTempoCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MTimeSignatureCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShiftInPlaceCommand, &MCommand::metaClass, 0);

MRoot* commandRootOf (MEvent* track)
{
	MRootLink* owner = track ? track->getNodeOwner () : nullptr;
	MEvent* event = owner ? owner->getRootEvent () : nullptr;
	if (!event || (event->getFlags () & MRoot::kQuietFlag))
		return nullptr;
	return FCast<MRoot> (event);
}

// ---- MSetTempoCommand ----

MSetTempoCommand::MSetTempoCommand (MTempoEvent* event, MDataNode* node, float bpm)
    : event (IPtr<MTempoEvent>::share (event)), node (IPtr<MDataNode>::share (node)),
      secondsPerQuarter (MTempoEvent::secondsPerQuarterOf (bpm))
{
}

bool MSetTempoCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!event || !accessor)
		return false;
	const float previous = event->getSecondsPerQuarter ();
	event->setSecondsPerQuarter (secondsPerQuarter);
	node->childChanged (event.get (), true);
	secondsPerQuarter = previous;
	return true;
}

bool MSetTempoCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MSetTempoCommand> (next);
	return other && other->event == event && other->node == node;
}

void MSetTempoCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- MTempoTypeCommand ----

MTempoTypeCommand::MTempoTypeCommand (MTempoEvent* event, MDataNode* node, int32 type)
    : event (IPtr<MTempoEvent>::share (event)), node (IPtr<MDataNode>::share (node)), type (type)
{
}

bool MTempoTypeCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!event || !accessor)
		return false;
	const int32 previous = event->getType ();
	event->setTypeValue (type);
	node->childChanged (event.get (), true);
	type = previous;
	return true;
}

bool MTempoTypeCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MTempoTypeCommand> (next);
	return other && other->event == event && other->node == node;
}

void MTempoTypeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- MSetRehearsalTempoCommand ----

MSetRehearsalTempoCommand::MSetRehearsalTempoCommand (MTempoTrackEvent* track, double bpm)
    : track (IPtr<MTempoTrackEvent>::share (track)), tempo (bpm), previous (track ? track->getRehearsalTempo () : 0.)
{
}

bool MSetRehearsalTempoCommand::doIt ()
{
	if (!track)
		return false;
	track->setRehearsalTempo ((float)tempo);
	return true;
}

bool MSetRehearsalTempoCommand::undoIt ()
{
	if (!track)
		return false;
	track->setRehearsalTempo ((float)previous);
	return true;
}

void MSetRehearsalTempoCommand::collectAffected (CmContainer*, CmContainer* events)
{
	addAffected (nullptr, events, nullptr, track.get ());
}

// ---- MSlowDownTempoCommand ----

MSlowDownTempoCommand::MSlowDownTempoCommand (MTempoTrackEvent* track, MDataNode* parent, bool on)
    : track (IPtr<MTempoTrackEvent>::share (track)), parent (IPtr<MDataNode>::share (parent)), on (on)
{
}

bool MSlowDownTempoCommand::doIt ()
{
	if (!track)
		return false;
	switched = false;
	if (track->isSlowedDown () == on)
		return true;
	track->getTempos (before.secondsPerQuarter);
	before.slowedDown = track->isSlowedDown ();
	track->setSlowedDown (on);
	track->getTempos (after.secondsPerQuarter);
	after.slowedDown = track->isSlowedDown ();
	switched = true;
	return true;
}

bool MSlowDownTempoCommand::undoIt ()
{
	if (!track)
		return false;
	if (switched)
		track->restoreTempos (before.secondsPerQuarter, before.slowedDown);
	return true;
}

bool MSlowDownTempoCommand::redoIt ()
{
	if (!track)
		return false;
	if (switched)
		track->restoreTempos (after.secondsPerQuarter, after.slowedDown);
	return true;
}

bool MSlowDownTempoCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MSlowDownTempoCommand> (next);
	if (!other || other->track != track || other->parent != parent)
		return false;
	// The merged step ends where the newer command left the map.
	merged = {before, after, switched};
	if (other->switched)
	{
		if (!switched)
			before = other->before;
		after = other->after;
		switched = true;
	}
	return true;
}

void MSlowDownTempoCommand::unmerge (IActionTarget* next)
{
	before = merged.before;
	after = merged.after;
	switched = merged.switched;
}

void MSlowDownTempoCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, parent.get (), track.get ());
}

// ---- MTimeSignatureCommand ----

MTimeSignatureCommand::MTimeSignatureCommand (MTimeSignatureEvent* event, MDataNode* node, int16 numerator,
                                              int16 denominator, const MTimeSignatureEvent::Extra* extraFields)
    : event (IPtr<MTimeSignatureEvent>::share (event)), node (IPtr<MDataNode>::share (node)), numerator (numerator),
      denominator (denominator)
{
	if (extraFields && event && !(*extraFields == event->getExtraFields ()))
	{
		hasExtra = true;
		extra = *extraFields;
	}
}

bool MTimeSignatureCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!event || !accessor)
		return false;
	const int16 oldNumerator = event->numeratorValue ();
	const int16 oldDenominator = event->denominatorValue ();
	event->setNumeratorAndDenominator (numerator, denominator);
	if (hasExtra)
	{
		const MTimeSignatureEvent::Extra old = event->getExtraFields ();
		event->setExtraFields (extra);
		extra = old;
	}
	node->childChanged (event.get (), true);
	numerator = oldNumerator;
	denominator = oldDenominator;
	return true;
}

bool MTimeSignatureCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MTimeSignatureCommand> (next);
	return other && other->event == event && other->node == node;
}

void MTimeSignatureCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- factories ----

MSetTempoCommand* createSetTempoCommand (MTempoEvent* event, MDataNode* node, MTempoEvent* reference, bool* outOfRange,
                                         float bpm)
{
	if (!event)
		return nullptr;
	float tempo = bpm;
	if (reference && reference != event)
		tempo = bpm + (event->getTempo () - reference->getTempo ());
	if (tempo == event->getTempo ())
		return nullptr;
	if (!(tempo >= 1.f && tempo <= 300.f))
	{
		if (outOfRange)
			*outOfRange = true;
		return nullptr;
	}
	return new MSetTempoCommand (event, node, tempo);
}

MTempoTypeCommand* createTempoTypeCommand (MTempoEvent* event, int32 type, MDataNode* node, bool* invalid)
{
	if (!event || type == event->getType () || !event->canMove ())
		return nullptr;
	if (type != 0 && type != 1)
	{
		if (invalid)
			*invalid = true;
		return nullptr;
	}
	return new MTempoTypeCommand (event, node, type);
}

// ---- MShiftInPlaceCommand ----

uint64 MShiftInPlaceCommand::newSerial ()
{
	static uint64 serial = 0;
	return ++serial;
}

MShiftInPlaceCommand::MShiftInPlaceCommand (MDataNode* node) : node (IPtr<MDataNode>::share (node)) {}

MShiftInPlaceCommand::MShiftInPlaceCommand (MDataNode* node, double shift)
    : node (IPtr<MDataNode>::share (node)), shiftGiven (true), shift (shift)
{
}

void MShiftInPlaceCommand::addUnvisited (int32 events)
{
	if (events <= 0)
		return;
	if (!first || !oneShift || settled)
		broken = true;
	count += events;
}

MStartBlocks* MShiftInPlaceCommand::blocksOfRun ()
{
	MStartBlocks* blocks = node && first && first->getStartBlock () ? node->getStartBlocks () : nullptr;
	// A signature's bar counts from a whole number of bars.
	if (blocks && nodeKind ().signatures && !(shift == std::floor (shift) && std::fabs (shift) < 4503599627370496.))
		return nullptr;
	return blocks && first->getParentNode () == node.get () && blocks->countFrom (first.get ()) == count ? blocks
	                                                                                                  : nullptr;
}

void MShiftInPlaceCommand::add (MEvent* event, double start)
{
	if (event)
		add (event, start, event->getStart ());
}

void MShiftInPlaceCommand::addChecked (MEvent* event, double start, double from)
{
	if (!event || settled)
		return;
	if (!first)
	{
		first = IPtr<MEvent>::share (event);
		if (!shiftGiven)
			shift = start - from;
	}
	// One shift while the shift gives every target exactly; from the first
	// event it does not, the starts are kept (those before it are their
	// events' starts plus the shift, made when the command first runs).
	if (oneShift && from + shift != start)
	{
		oneShift = false;
		exceptions = {};
	}
	if (oneShift)
	{
		if (start - shift != from)
			exceptions.emplace_back (count, from);
	}
	else
		starts.push_back (start);
	count++;
}

bool MShiftInPlaceCommand::settle (MAccessor& accessor)
{
	if (settled)
		return true;
	if (!oneShift)
	{
		// The starts of the events before the first one kept.
		std::vector<double> before;
		const int32 kept = int32 (starts.size ());
		walkRun (accessor, [&] (MEvent* event, int32 index) {
			if (index >= count - kept)
				return false;
			before.push_back (event->getStart () + shift);
			return true;
		});
		accessor.first ();
		if (int32 (before.size ()) != count - kept)
			return false;
		starts.insert (starts.begin (), before.begin (), before.end ());
	}
	settled = true;
	return true;
}

namespace
{

// The publishing state of a tempo or signature node (its kind of table
// set), else null.
MPublishingNodeState* publishingStateOf (MDataNode* node, MPublishStamp::Kind& kind)
{
	if (auto* tempo = FCast<MTempoTrackNode> (node))
	{
		kind = MPublishStamp::kTempo;
		return &tempo->getPublishing ();
	}
	if (auto* signatures = FCast<MSignatureTrackNode> (node))
	{
		kind = MPublishStamp::kSignatures;
		return &signatures->getPublishing ();
	}
	return nullptr;
}

// Whether the event is the node's last child (a list's or an array's).
bool isLastChild (MDataNode* node, MEvent* event)
{
	if (!event || event->getParentNode () != node)
		return false;
	if (FCast<MListNode> (node))
		return static_cast<CmIDLink*> (event)->getNext () == nullptr;
	// Read off the array itself: the caller holds the node's write access.
	auto* array = FCast<MArrayNode> (node);
	const int32 n = array ? array->getEvents ().size () : 0;
	return n > 0 && array->getEvents ().eventAt (n - 1) == event;
}

} // namespace

template <class Visit> int32 MShiftInPlaceCommand::walkRun (MAccessor& accessor, Visit visit) const
{
	if (!first || first->getParentNode () != node.get ())
		return 0;
	int32 visited = 0;
	if (FCast<MListNode> (node.get ()))
	{
		// A list's children are linked: the run follows its first event.
		for (CmIDLink* link = first.get (); link && visited < count; link = link->getNext ())
			if (!visit (static_cast<MEvent*> (link), visited++))
				break;
		return visited;
	}
	if (auto* array = FCast<MArrayNode> (node.get ()))
	{
		// An array's children stand in order: the run follows its first
		// event's place, found by a search of the starts (else by the walk
		// below), without an accessor's step per event.
		const MEventArray& events = array->getEvents ();
		if (const int32 at = events.positionOf (first.get ()); at >= 0)
		{
			CmObject* const* children = events.elements ();
			for (int32 i = at, n = events.size (); i < n && visited < count; i++)
				if (!visit (static_cast<MEvent*> (children[i]), visited++))
					break;
			return visited;
		}
	}
	while (!accessor.isDone ())
		if (accessor.next () == first.get ())
		{
			if (!visit (first.get (), visited++))
				return visited;
			while (visited < count && !accessor.isDone ())
				if (MEvent* event = accessor.next ())
					if (!visit (event, visited++))
						break;
			return visited;
		}
	return visited;
}

const MShiftInPlaceCommand::NodeKind& MShiftInPlaceCommand::nodeKind ()
{
	if (!kindKnown && node)
	{
		kindOfNode.publishing = publishingStateOf (node.get (), kindOfNode.kind);
		kindOfNode.signatures = kindOfNode.publishing && kindOfNode.kind == MPublishStamp::kSignatures;
		kindKnown = true;
	}
	return kindOfNode;
}

bool MShiftInPlaceCommand::doIt ()
{
	if (broken)
		return false;
	return oneShift ? applyShift (true) : swapStarts ();
}

bool MShiftInPlaceCommand::undoIt ()
{
	if (broken)
		return false;
	return oneShift ? applyShift (false) : swapStarts ();
}

bool MShiftInPlaceCommand::applyShift (bool forward)
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor || !first || first->getParentNode () != node.get ())
		return false;
	// A tempo or signature node's tracks may make their next tables from
	// their last ones: the counts as the tables must have been built.
	const NodeKind& known = nodeKind ();
	const MPublishStamp::Kind kind = known.kind;
	MPublishingNodeState* publishing = known.publishing;
	const uint32 structureBefore = publishing ? publishing->getStructure () : 0;
	const uint32 writesBefore = MPublishStamp::writesOf (kind);
	if (publishing)
		publishing->runShift ().valid = false;
	auto noteShift = [&] (bool keptKnown) {
		MRunShift& noted = publishing->runShift ();
		noted.first = node->countChildren () - count;
		noted.count = count;
		noted.by = forward ? shift : -shift;
		noted.kept.clear ();
		if (!forward)
			noted.kept.assign (exceptions.begin (), exceptions.end ());
		noted.keptKnown = keptKnown;
		noted.structureBefore = structureBefore;
		noted.writesBefore = writesBefore;
		noted.structureAfter = publishing->getStructure ();
		noted.writesAfter = MPublishStamp::writesOf (kind);
		noted.command = serial;
		noted.undoes = !forward;
		noted.valid = true;
	};
	// The rest of a node keeping blocks: the first block's events one by
	// one, every later block by its offset. Undo gives back the starts kept
	// and the offsets, so the starts come back exactly.
	if (MStartBlocks* blocks = forward || byBlocks ? blocksOfRun () : nullptr)
	{
		node->markChanged (MDataNode::kChildAddedOrRemoved);
		// The node hears of the run once, where it begins earlier (a
		// track's changed range runs from there to the end, which covers
		// the other side; a tempo or signature run's from its previous
		// event, which stays).
		const bool later = (forward ? shift : -shift) > 0.;
		if (later)
			node->runChanged (first.get (), true);
		if (forward)
			blocks->shiftFrom (first.get (), shift, blockStarts, movedBlocks, &settledBlocks);
		else
			blocks->unshiftFrom (first.get (), shift, blockStarts, movedBlocks, &settledBlocks);
		byBlocks = forward;
		if (!later)
			node->runChanged (first.get (), true);
		if (publishing)
		{
			// The blocks moved no event's setter: the tables' write count
			// moves once for the run.
			MPublishStamp::noteFieldWrite (kind);
			// Undone, every start is back to the bit, which the shift taken
			// off the table's points may not give: which ones is not known
			// (the later blocks were not visited) but for whole bars.
			noteShift (forward || kind == MPublishStamp::kSignatures);
		}
		node->postChange ();
		return true;
	}
	byBlocks = false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	// The node hears of the run where it stood, then where it stands: its
	// bookkeeping once a side, not an event at a time.
	node->runChanged (first.get (), true);
	const double by = forward ? shift : -shift;
	size_t exception = 0;
	MEvent* last = nullptr;
	auto move = [&] (MEvent* event, int32 index) {
		if (!forward && exception < exceptions.size () && exceptions[exception].first == index)
			event->setStart (exceptions[exception++].second);
		else
			event->setStart (event->getStart () + by);
		last = event;
		return true;
	};
	const int32 moved = walkRun (*accessor, move);
	if (moved != count)
	{
		// The run is not whole any more: what moved goes back, nothing stays
		// moved (undoing a forward step: the kept starts again).
		accessor->first ();
		exception = 0;
		auto back = [&] (MEvent* event, int32 index) {
			if (index >= moved)
				return false;
			if (forward && exception < exceptions.size () && exceptions[exception].first == index)
				event->setStart (exceptions[exception++].second);
			else
				event->setStart (event->getStart () - by);
			return true;
		};
		walkRun (*accessor, back);
		node->postChange ();
		return false;
	}
	node->runChanged (first.get (), true);
	// The run to the node's last child, moved as noted here: the tables
	// are made from the last ones when this accessor's end publishes them.
	if (publishing && isLastChild (node.get (), last))
		noteShift (true);
	node->postChange ();
	return true;
}

bool MShiftInPlaceCommand::swapStarts ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	std::vector<MEvent*> run;
	if (!accessor || !settle (*accessor))
		return false;
	run.reserve (size_t (count));
	walkRun (*accessor, [&] (MEvent* event, int32) {
		run.push_back (event);
		return true;
	});
	if (int32 (run.size ()) != count)
		return false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	node->childrenChanged (run.data (), count, true);
	for (size_t i = 0; i < run.size (); i++)
	{
		const double previous = run[i]->getStart ();
		run[i]->setStart (starts[i]);
		starts[i] = previous;
	}
	node->childrenChanged (run.data (), count, true);
	node->postChange ();
	return true;
}

void MShiftInPlaceCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kUnlocked) : nullptr);
	if (!accessor)
		return;
	// Only a run the node holds whole is affected.
	if (walkRun (*accessor, [] (MEvent*, int32) { return true; }) != count)
		return;
	accessor->first ();
	walkRun (*accessor, [&] (MEvent* event, int32) {
		addAffected (nodes, events, node.get (), event);
		return true;
	});
}
