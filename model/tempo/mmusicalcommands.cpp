#include "model/tempo/mmusicalcommands.h"

#include "core/iptr.h"
#include "model/data/mrootlink.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrack.h"
#include "objects/cmcontainer.h"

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

MShiftInPlaceCommand::MShiftInPlaceCommand (MDataNode* node) : node (IPtr<MDataNode>::share (node)) {}

void MShiftInPlaceCommand::add (MEvent* event, double start)
{
	if (!event)
		return;
	if (!first)
		first = IPtr<MEvent>::share (event);
	starts.push_back (start);
}

bool MShiftInPlaceCommand::findRun (MAccessor& accessor, std::vector<MEvent*>& run) const
{
	run.clear ();
	if (!first || first->getParentNode () != node.get ())
		return false;
	if (FCast<MListNode> (node.get ()))
	{
		// A list's children are linked: the run follows its first event.
		run.reserve (starts.size ());
		for (CmIDLink* link = first.get (); link && run.size () < starts.size (); link = link->getNext ())
			run.push_back (static_cast<MEvent*> (link));
		return run.size () == starts.size ();
	}
	while (!accessor.isDone ())
		if (accessor.next () == first.get ())
		{
			run.reserve (starts.size ());
			run.push_back (first.get ());
			while (run.size () < starts.size () && !accessor.isDone ())
				if (MEvent* event = accessor.next ())
					run.push_back (event);
			return run.size () == starts.size ();
		}
	return false;
}

bool MShiftInPlaceCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	std::vector<MEvent*> run;
	if (!accessor || !findRun (*accessor, run))
		return false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	// The node hears of all the events where they stood, then of all where
	// they stand: its bookkeeping once a side, not twice an event.
	node->childrenChanged (run.data (), int32 (run.size ()), true);
	for (size_t i = 0; i < run.size (); i++)
	{
		const double previous = run[i]->getStart ();
		run[i]->setStart (starts[i]);
		starts[i] = previous;
	}
	node->childrenChanged (run.data (), int32 (run.size ()), true);
	node->postChange ();
	return true;
}

void MShiftInPlaceCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kUnlocked) : nullptr);
	std::vector<MEvent*> run;
	if (!accessor || !findRun (*accessor, run))
		return;
	for (MEvent* event : run)
		addAffected (nodes, events, node.get (), event);
}
