/*
 * Applies edits to an event's place and extent by exchanging the values held in a command with
 * those of the event, so a second run of the same code takes the edit back. The in-list moves and
 * the size commands use doIt for both directions and tell them apart by the state kDone, while
 * MMoveCommand passes a direction to move. When an event is taken out of a list, the sibling
 * behind it is remembered on the way forward, and undo uses that sibling instead of the sort
 * order. The edge-drag constructors only compute start, length and offset and select flags;
 * MSizeCommand::doIt later applies what is selected.
 */
#include "model/commands/mmovecommands.h"

#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "objects/cmcontainer.h"

#include <utility>

// The second argument names the direct base class from the header, so it has to change together
// with the class declaration there.
DEFINE_COMMAND_CLASS (MMoveInsideCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSimpleMoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MShiftCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSizeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MLengthCommand, &MSizeCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MOffsetCommand, &MSizeCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSizeStartCommand, &MSizeCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMoveStartCommand, &MSizeStartCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSizeEndCommand, &MSizeCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMoveEndCommand, &MSizeEndCommand::metaClass, 0);

namespace
{

// Type, period and unit must all agree before times may be added and subtracted directly;
// otherwise the callers go through global time.
bool moveSameDomain (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod () && a.sameUnit (b);
}

double intoDomain (const TTimeDomain& domain, double seconds)
{
	return TTimeDomain::convert (secondsDomain, domain, seconds);
}

// Yields null for a null context and for a data node that is not a list, so the size commands
// built from a context can end up without a node.
MListNode* listOf (MContext* context)
{
	return context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
}

} // namespace

// ---- MMoveInsideCommand ----

MMoveInsideCommand::MMoveInsideCommand (MEvent* event, MDataNode* node, int32 priority, int32 vertical, double start)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MDataNode>::share (node)), start (start), vertical (vertical),
      priority (priority)
{
}

// Runs for do, undo and redo alike: the event's start, vertical and priority are read first, the
// held ones are set, and the old ones are stored for the next run.
bool MMoveInsideCommand::doIt ()
{
	if (!event || !node)
		return false;
	const double oldStart = event->getStart ();
	// A vertical of -1 is stored back as -1, so undo leaves the vertical alone just as the forward
	// run did.
	const int32 oldVertical = vertical >= 0 ? event->getVertical () : -1;
	const int32 oldPriority = event->getPriority ();
	// True only if this call itself deactivated the event, so an event that was not active before
	// is not activated afterwards.
	const bool deactivated = MCommandSupport::isCurrentProject (node.get ()) && event->deactivate ();
	bool reinserted = false;
	{
		IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
		if (!accessor)
		{
			// The event has not been touched yet at this point; only its activation has to be
			// restored before giving up.
			if (deactivated)
				event->activate ();
			return false;
		}
		node->markChanged (MDataNode::kChildAddedOrRemoved);
		const bool undoing = getState () == GActionState::kDone;
		// The follower must be read before the removal, while the event still has a place in the
		// list.
		IPtr<MEvent> next = IPtr<MEvent>::share (accessor->followerOf (event.get ()));
		const bool removed = accessor->remove (event.get ());
		event->setStart (start);
		if (vertical >= 0)
			event->setVertical (vertical);
		event->setPriority (priority);
		// Undo places the event by its remembered follower because sorting by start alone could
		// put it on the other side of a sibling with an equal start.
		reinserted = removed && (undoing ? accessor->insertBeside (follower.get (), event.get ())
		                                 : accessor->insert (event.get ()));
		// Recorded on the forward run only: a redo records it afresh, whereas an undo would
		// overwrite it with a neighbour from the moved position.
		if (!undoing)
			follower = std::move (next);
	}
	// The accessor's block has ended by now, so activation happens after the accessor is released
	// and with the event back in its list.
	if (deactivated && reinserted)
		event->activate ();
	start = oldStart;
	vertical = oldVertical;
	priority = oldPriority;
	return true;
}

void MMoveInsideCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

bool MMoveInsideCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MMoveInsideCommand> (newer);
	return other && other->event == event && other->node == node;
}

// ---- MMoveCommand ----

MMoveCommand::MMoveCommand (MEvent* event, MListNode* source, MListNode* target, int32 priority, double start)
    : event (IPtr<MEvent>::share (event)), source (IPtr<MListNode>::share (source)),
      target (IPtr<MListNode>::share (target)), start (start), priority (priority)
{
}

// Moves the event from source to target, or the reverse when back is true. Start and priority are
// exchanged with the event's only after a successful insertion, so a failed move leaves the
// command with the values it was to apply.
bool MMoveCommand::move (bool back)
{
	if (!event)
		return false;
	MListNode* from = back ? target.get () : source.get ();
	MListNode* to = back ? source.get () : target.get ();
	IPtr<MAccessor> into = writeAccessorOf (to);
	// Source and target may be the same list; the one accessor then serves for both the removal
	// and the insertion.
	IPtr<MAccessor> out = from == to ? into : writeAccessorOf (from);
	// Both accessors must be there before the event is removed, so that it is not taken out of one
	// list without access to the other.
	if (!into || !out)
		return false;
	IPtr<MEvent> next = IPtr<MEvent>::share (out->followerOf (event.get ()));
	if (!out->remove (event.get ()))
		return false;
	const double oldStart = event->getStart ();
	const int32 oldPriority = event->getPriority ();
	event->setStart (start);
	event->setPriority (priority);
	if (back ? into->insertBeside (follower.get (), event.get ()) : into->insert (event.get ()))
	{
		start = oldStart;
		priority = oldPriority;
		if (!back)
			follower = std::move (next);
		return true;
	}
	// The target refused the event: its old values go back first, then it returns to the place
	// before its former follower.
	event->setStart (oldStart);
	event->setPriority (oldPriority);
	if (!out->insertBeside (next.get (), event.get ()))
		event->release (); // stands nowhere: the reference the source held
	return false;
}

bool MMoveCommand::doIt ()
{
	return move (false);
}

bool MMoveCommand::undoIt ()
{
	return move (true);
}

void MMoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (nodes)
	{
		if (target)
			nodes->add (target.get ());
		if (source)
			nodes->add (source.get ());
	}
	if (events && event)
		events->add (event.get ());
}

// After A to B and B to C, the exchange makes this command A to C and leaves B in the newer one.
// The start and priority held here are already those from before the first move, so undo needs
// nothing else from the newer command.
bool MMoveCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MMoveCommand> (newer);
	if (!other || other->event != event)
		return false;
	std::swap (target, other->target);
	return true;
}

// Exchanging the targets a second time gives both commands back the targets they had before the
// merge.
void MMoveCommand::unmergeCommand (MCommand* newer)
{
	if (auto* other = FCast<MMoveCommand> (newer))
		std::swap (target, other->target);
}

// ---- MSimpleMoveCommand ----

MSimpleMoveCommand::MSimpleMoveCommand (MEvent* event, MListNode* node, double start)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MListNode>::share (node)), start (start)
{
}

// Same scheme as MMoveInsideCommand::doIt, reduced to the start: take out, set, put back, and keep
// the old start for the opposite run.
bool MSimpleMoveCommand::doIt ()
{
	if (!node || !event)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	const double oldStart = event->getStart ();
	const bool undoing = getState () == GActionState::kDone;
	IPtr<MEvent> next = IPtr<MEvent>::share (accessor->followerOf (event.get ()));
	const bool removed = accessor->remove (event.get ());
	event->setStart (start);
	if (removed)
		undoing ? accessor->insertBeside (follower.get (), event.get ()) : accessor->insert (event.get ());
	if (!undoing)
		follower = std::move (next);
	start = oldStart;
	return true;
}

void MSimpleMoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// Nothing is copied from the newer command. With drags from 1 to 3 and then to 5, this one still
// holds 1 while the event stands at 5; undo sets 1 and picks up 5 for the redo.
bool MSimpleMoveCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MSimpleMoveCommand> (newer);
	return other && other->event == event && other->node == node;
}

// ---- MShiftCommand ----

MShiftCommand::MShiftCommand (MEvent* event, MListNode* node, double start)
    : event (IPtr<MEvent>::share (event)), node (IPtr<MListNode>::share (node)), start (start)
{
}

// The event never leaves the list, so no follower is needed and undo is simply the same exchange
// of starts.
bool MShiftCommand::doIt ()
{
	if (!event || !node)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	const double oldStart = event->getStart ();
	// The node is told twice, once while the event still has its old start and once with the new
	// one, so it hears of both positions.
	node->childChanged (event.get (), true);
	event->setStart (start);
	node->childChanged (event.get (), true);
	node->postChange ();
	start = oldStart;
	return true;
}

void MShiftCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// ---- the size family ----

MSizeCommand::MSizeCommand (MEvent* event, MListNode* node, int32 snapAdjust, double start, double length,
                            double offset, double tail)
    : start (start), length (length), offset (offset), tail (tail), snapAdjust (snapAdjust),
      event (IPtr<MEvent>::share (event)), node (IPtr<MListNode>::share (node))
{
	// The assignment replaces the whole flag word, so kOwning has to be named again here and in
	// the derived constructors. A tail of 0 counts as given; a negative one means the tail is left
	// alone.
	commandFlags = tail >= 0. ? (kOwning | kAllButTail | kTail) : (kOwning | kAllButTail);
}

// Takes exactly one flag. A combination such as kStart | kLength (0x6) matches no case and changes
// neither value nor selection.
void MSizeCommand::setValue (uint16 selection, double value)
{
	switch (selection)
	{
		case kStart: start = value; break;
		case kLength: length = value; break;
		case kOffset: offset = value; break;
		case kTail: tail = value; break;
		default: return;
	}
	setCommandFlag (selection, true);
}

// Needs a non-null event; doIt checks that before calling.
void MSizeCommand::readCurrent (double& currentStart, double& currentLength, double& currentOffset,
                                double& currentTail) const
{
	currentStart = event->getStart ();
	currentLength = event->getLength ();
	currentOffset = event->getOffset ();
	currentTail = event->getTail ();
}

bool MSizeCommand::doIt ()
{
	if (!event)
		return false;
	double currentStart, currentLength, currentOffset, currentTail;
	readCurrent (currentStart, currentLength, currentOffset, currentTail);
	const bool withStart = hasCommandFlag (kStart), withLength = hasCommandFlag (kLength);
	const bool withOffset = hasCommandFlag (kOffset), withTail = hasCommandFlag (kTail);
	// Only selected values count, and they are compared exactly. This comes before the length
	// check and before an accessor is taken, so a void command touches neither event nor node.
	const bool changes = (withStart && start != currentStart) || (withLength && length != currentLength) ||
	                     (withOffset && offset != currentOffset) || (withTail && tail != currentTail);
	if (!changes)
	{
		setState (GActionState::kSilent);
		return true;
	}
	if (withLength && length < 0.)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	const bool undoing = getState () == GActionState::kDone;
	IPtr<MEvent> next;
	// A new start can change the sort position, so the event is taken out and reinserted. Without
	// a start change it stays in the list and the node is only notified.
	if (withStart)
	{
		next = IPtr<MEvent>::share (accessor->followerOf (event.get ()));
		if (!accessor->remove (event.get ()))
			return false;
	}
	else
		node->childChanged (event.get (), true);
	if (withStart)
	{
		event->setStart (start);
		if (snapAdjust != 0 && undoing)
			event->setSnapPosition (currentStart - start);
	}
	if (withLength)
		event->setLength (length);
	if (withOffset)
		event->setOffset (offset);
	if (withTail)
		event->setTail (tail);
	// All four values are exchanged, including unselected ones; these do no harm because the flags
	// decide what the next run applies.
	start = currentStart;
	length = currentLength;
	offset = currentOffset;
	tail = currentTail;
	if (withStart)
	{
		const bool placed =
		    undoing ? accessor->insertBeside (follower.get (), event.get ()) : accessor->insert (event.get ());
		if (!placed)
			event->release (); // cannot happen for the event just taken out
		if (!undoing)
			follower = std::move (next);
	}
	else if (withLength || withTail)
		node->childChanged (event.get (), true);
	return true;
}

void MSizeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// Compares the selected values rather than the exact class. MSizeStartCommand selects 0xE and
// MMoveStartCommand 0x6, so those two stay separate steps: the older command could not restore a
// value it does not select.
bool MSizeCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MSizeCommand> (newer);
	const uint16 selection = kAllButTail | kTail;
	return other && other->event == event && other->node == node &&
	       (other->getCommandFlags () & selection) == (getCommandFlags () & selection);
}

MLengthCommand::MLengthCommand (MEvent* event, MListNode* node, double length) : MSizeCommand (event, node)
{
	this->length = length;
	commandFlags = kOwning | kLength;
}

MOffsetCommand::MOffsetCommand (MEvent* event, MListNode* node, double offset) : MSizeCommand (event, node)
{
	this->offset = offset;
	commandFlags = kOwning | kOffset;
}

// The end stays fixed, so whatever the start gains is taken from the length and added to the
// offset. For an event at 20 of length 8 and offset 1 dragged to 23, delta is 3, the offset
// becomes 4 and the length 5. A start dragged beyond the end gives a negative length, which doIt
// refuses.
MSizeStartCommand::MSizeStartCommand (MEvent* event, MContext* context, double newStart)
    : MSizeCommand (event, listOf (context))
{
	commandFlags = kOwning | kAllButTail;
	start = newStart;
	if (!event || !context)
		return;
	const TTimeDomain& eventDomain = context->getEventDomain (event);
	if (moveSameDomain (eventDomain, context->getDomain ()))
	{
		const double delta = newStart - event->getStart ();
		offset = event->getOffset () + delta;
		length = event->getLength () - delta;
		return;
	}
	// With differing domains, old start, new start and end are each converted from global time and
	// subtracted afterwards; converting a difference would only be right if the conversion were
	// linear. The start itself stays in the context's domain.
	const double s = intoDomain (eventDomain, context->getGlobalStart (event));
	const double n = intoDomain (eventDomain, context->toGlobalTime (newStart));
	const double e = intoDomain (eventDomain, context->getGlobalEnd (event));
	offset = n - s + event->getOffset ();
	length = e - n;
}

MMoveStartCommand::MMoveStartCommand (MEvent* event, MContext* context, double newStart)
    : MSizeStartCommand (event, context, newStart)
{
	// The base constructor still computes an offset, but without its flag doIt does not apply it;
	// start and length remain selected.
	setCommandFlag (kOffset, false);
}

MSizeEndCommand::MSizeEndCommand (MEvent* event, MContext* context, const double* globalStart, double newEnd)
    : MSizeCommand (event, listOf (context))
{
	commandFlags = kOwning | kLength;
	if (!event || !context)
		return;
	// Start and offset are not selected here; they are filled so that the getters report the
	// event's own values.
	start = event->getStart ();
	length = event->getLength ();
	offset = event->getOffset ();
	const TTimeDomain& eventDomain = context->getEventDomain (event);
	if (moveSameDomain (eventDomain, context->getDomain ()))
	{
		// A given global start replaces the event's start for measuring only; the event itself is
		// not moved.
		const double from = globalStart ? context->toLocalTime (*globalStart) : event->getStart ();
		length = newEnd - from;
		return;
	}
	const double from = globalStart ? *globalStart : context->getGlobalStart (event);
	length = intoDomain (eventDomain, context->toGlobalTime (newEnd)) - intoDomain (eventDomain, from);
}

// The base has already set the length; this adds the offset, which grows by as much as the end
// moves back. For an event at 20 of length 8 and offset 1 with its end dragged to 25, that is 1 +
// 20 + 8 - 25 = 4.
MMoveEndCommand::MMoveEndCommand (MEvent* event, MContext* context, double newEnd)
    : MSizeEndCommand (event, context, nullptr, newEnd)
{
	setCommandFlag (kOffset, true);
	if (!event || !context)
		return;
	const TTimeDomain& eventDomain = context->getEventDomain (event);
	if (moveSameDomain (eventDomain, context->getDomain ()))
		offset = event->getOffset () + event->getStart () + event->getLength () - newEnd;
	else
		offset = event->getOffset () + intoDomain (eventDomain, context->getGlobalEnd (event)) -
		         intoDomain (eventDomain, context->toGlobalTime (newEnd));
}
