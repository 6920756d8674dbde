/*
 * Pairs the two events of a crossfade, gathers the events that travel with the right one, and
 * works out how far its edges may go. A move candidate copies positions and fades once, in global
 * seconds; the limit functions combine those copies with edit limits read from the events at the
 * time of the call. A follower list must be filled before it can record or move anything, and
 * positions meant to be restored have to be recorded before the first move.
 */
#include "editors/fades/crossfadecandidates.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/events/maudioevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/nodes/mlistnode.h"
#include "model/parts/mpartevent.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cfloat>
#include <vector>

DEFINE_FCLASS (PCFEditCandidate, &CmObject::metaClass, 0);
DEFINE_FCLASS (PCFMoveCandidate, &PCFEditCandidate::metaClass, 0);

PCFEditCandidate::PCFEditCandidate (MEditContext* context, MAudioEvent* left, MAudioEvent* right)
: context (IPtr<MEditContext>::share (context)), left (IPtr<MAudioEvent>::share (left)),
  right (IPtr<MAudioEvent>::share (right))
{
}

PCFEditCandidate::PCFEditCandidate (const PCFEditCandidate& other)
: CmObject (other), FIntIDAttributeList (other), context (other.context), left (other.left), right (other.right)
{
}

PCFEditCandidate::~PCFEditCandidate () = default;

bool PCFEditCandidate::isEqual (const CmObject* other) const
{
	// The cast accepts derived classes, so a move candidate equals a plain one with the same three
	// pointers; null or a foreign class gives false.
	auto* candidate = dynamic_cast<const PCFEditCandidate*> (other);
	return candidate && candidate->context == context && candidate->left == left && candidate->right == right;
}

void PCFEditCandidate::setEvents (MEditContext* newContext, MAudioEvent* newLeft, MAudioEvent* newRight)
{
	if (newContext != context.get ())
		context = IPtr<MEditContext>::share (newContext);
	if (newLeft != left.get ())
		left = IPtr<MAudioEvent>::share (newLeft);
	if (newRight != right.get ())
		right = IPtr<MAudioEvent>::share (newRight);
}

PCFMoveCandidate::PCFMoveCandidate (MEditContext* context, MAudioEvent* left, MAudioEvent* right)
: PCFEditCandidate (context, left, right)
{
	// Nothing can be converted without a context, so all ten values stay 0; a missing event leaves
	// just its own five at 0.
	if (!context)
		return;
	if (left)
	{
		leftStart = context->getGlobalStart (left);
		leftEnd = context->getGlobalEnd (left);
		leftOffset = context->getGlobalOffset (left);
		// Fades are kept in the event's own length unit and need the context to become seconds:
		// 24000 samples at 48 kHz are stored as 0.5.
		leftFadeIn = context->toGlobalLength (left, left->getFadeInLength ());
		leftFadeOut = context->toGlobalLength (left, left->getFadeOutLength ());
	}
	if (right)
	{
		rightStart = context->getGlobalStart (right);
		rightEnd = context->getGlobalEnd (right);
		rightOffset = context->getGlobalOffset (right);
		rightFadeIn = context->toGlobalLength (right, right->getFadeInLength ());
		rightFadeOut = context->toGlobalLength (right, right->getFadeOutLength ());
	}
}

namespace CrossfadeUtilities {

MoveAlongCandidates::MoveAlongCandidates () : MEditCandidateList (0x1, 50) {}

MoveAlongCandidates::~MoveAlongCandidates ()
{
	// This has to happen in the destructor's body, while the base part still holds the events.
	for (int32 i = 0; i < count (); i++)
		if (MEvent* event = getEvent (i))
			event->removeAttribute (kOriginalStart);
}

void MoveAlongCandidates::addFollower (MEvent* event, MEditContext* context)
{
	event->setFloat (kOriginalStart, context->getGlobalStart (event));
	add (event, context);
}

void MoveAlongCandidates::collectFollowers (MAudioEvent* right, MEditContext* context, int32 chainingMode)
{
	if (chainingMode == kNone || !right || !context || !context->getDataNode ())
		return;
	// The events after the right event in time (a list keeps its events in
	// priority order, so they are ordered by their starts here).
	std::vector<std::pair<double, MEvent*>> after;
	const double rightStart = context->getGlobalStart (right);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (context->getDataNode ()->newAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
		if (MEvent* event = accessor->next (); event && event != right)
			if (const double start = context->getGlobalStart (event); start >= rightStart)
				after.emplace_back (start, event);
	std::stable_sort (after.begin (), after.end (),
	                  [] (const auto& a, const auto& b) { return a.first < b.first; });
	auto* root = FCast<MRoot> (context->getRoot ());
	MEvent* previous = right;
	for (const auto& [start, event] : after)
	{
		// Strictly greater, so an event that starts exactly at the previous end still belongs to
		// the chain. With the right event at 0 to 1 and the next at 1 to 2, an event at 2.5 ends
		// the collection.
		if (chainingMode == kUntilGap && start > context->getGlobalEnd (previous))
			break;
		if (event->getFlags () & MEvent::kPositionLocked)
		{
			previous = event;
			continue;
		}
		if ((event->getFlags () & MEvent::kGrouped) && root)
		{
			// The first member met brings in its group, so later members are found in the list and
			// not added twice.
			if (!contains (event))
				if (MEvent* group = root->findVirtualGroupOf (event))
				{
					IPtr<MAccessor> members = IPtr<MAccessor>::adopt (group->newChildAccessor (MAccessor::kRead));
					while (members && !members->isDone ())
						if (MEvent* member = members->next (); member && !contains (member))
						{
							// A member may sit under another parent node, so it is listed with the
							// context of its own parent, which moveBy needs for the time
							// conversion.
							IPtr<MEditContext> memberContext =
							    IPtr<MEditContext>::adopt (root->getEditContextFor (member->getParentNode (), true));
							if (memberContext)
								addFollower (member, memberContext.get ());
						}
				}
			previous = event;
			continue;
		}
		if (!contains (event))
			addFollower (event, context);
		previous = event;
	}
}

void MoveAlongCandidates::moveBy (double offset, MMacroCommand* macro)
{
	for (int32 i = 0; i < count (); i++)
	{
		MEvent* event = getEvent (i);
		MEditContext* context = getContext (i);
		auto* node = context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
		if (!event || !node)
			continue;
		FIntIDAttribute* stored = event->findAttribute (kOriginalStart);
		// Adding to the stored start rather than the current one keeps calls independent: a start
		// of 1 with offsets 0.5 and then 0.25 ends at 1.25.
		const double global = (stored ? stored->getFloat () : 0.) + offset;
		auto* move = new MSimpleMoveCommand (event, node, context->toLocalTime (global));
		if (macro)
			macro->addCommand (move);
		else
		{
			move->execute ();
			move->release ();
		}
	}
}

void MoveAlongCandidates::recordPositions (MMacroCommand& macro)
{
	for (int32 i = 0; i < count (); i++)
	{
		MEvent* event = getEvent (i);
		MEditContext* context = getContext (i);
		auto* node = context ? FCast<MListNode> (context->getDataNode ()) : nullptr;
		if (event && node)
			macro.addCommand (new MSimpleMoveCommand (event, node, event->getStart ()));
	}
}

namespace {

struct EdgeLimits
{
	double minimum = 0.; ///< the smallest crossfade
	double lMinEnd = 0., lMaxEnd = 0., rMinStart = 0., rMaxStart = 0., rMinEnd = 0., rMaxEnd = 0.;
};

bool edgeLimits (const PCFMoveCandidate& crossfade, EdgeLimits& limits)
{
	MEditContext* context = crossfade.getContext ();
	MAudioEvent* left = crossfade.getLeft ();
	MAudioEvent* right = crossfade.getRight ();
	if (!context || !left || !right)
		return false;
	limits.minimum = MAudioEditMethods::minimumCrossfadeLength (FCast<MRoot> (context->getRoot ()));
	double ignored = 0.;
	left->getEditLimits (*context, false, ignored, ignored, limits.lMinEnd, limits.lMaxEnd);
	right->getEditLimits (*context, true, limits.rMinStart, limits.rMaxStart, limits.rMinEnd, limits.rMaxEnd);
	return true;
}

void unlimited (double& low, double& high)
{
	low = -DBL_MAX;
	high = DBL_MAX;
}

} // namespace

void leftEndLimits (const PCFMoveCandidate& c, bool symmetric, double& low, double& high)
{
	unlimited (low, high);
	EdgeLimits e;
	if (!edgeLimits (c, e))
		return;
	// Both fades must fit into the left event. Symmetric, the right start travels leftFadeOut
	// ahead of this end and must not fall below its own minimum; otherwise the minimum overlap has
	// to remain, so a right start of 1.5 and a minimum of 0.01 give 1.51.
	low = std::max ({e.lMinEnd, c.leftStart + c.leftFadeIn + c.leftFadeOut,
	                 symmetric ? e.rMinStart + c.leftFadeOut : c.rightStart + e.minimum});
	high = std::min ({e.lMaxEnd, c.rightEnd - c.rightFadeOut, symmetric ? DBL_MAX : c.rightEnd - e.minimum});
}

void rightStartLimits (const PCFMoveCandidate& c, bool symmetric, double& low, double& high)
{
	unlimited (low, high);
	EdgeLimits e;
	if (!edgeLimits (c, e))
		return;
	low = std::max ({e.rMinStart, c.leftStart + c.leftFadeIn, symmetric ? -DBL_MAX : c.leftStart + e.minimum});
	// Symmetric, the left end runs rightFadeIn behind this start, so the start must stop that much
	// before lMaxEnd.
	high = std::min ({e.rMaxStart, c.rightEnd - c.rightFadeOut - c.rightFadeIn,
	                  symmetric ? e.lMaxEnd - c.rightFadeIn : c.leftEnd - e.minimum});
}

void rightMoveLimitsSymmetric (const PCFMoveCandidate& c, bool symmetric, double& low, double& high)
{
	unlimited (low, high);
	EdgeLimits e;
	if (!edgeLimits (c, e))
		return;
	const double length = c.rightEnd - c.rightStart;
	low = c.leftStart + c.leftFadeIn + e.minimum;
	// The right event keeps its length, so its end must stay beyond the left end by the minimum,
	// and its fade-out must not begin before the left end. With a left end of 2, a length of 2 and
	// a fade-out of 0.5, the last term gives 0.5.
	if (!symmetric)
		low = std::max ({low, c.leftEnd - length + e.minimum, c.leftEnd - (length - c.rightFadeOut)});
	// Symmetric, the left end is carried along up to its maximum; otherwise the minimum overlap
	// has to remain.
	high = symmetric ? e.lMaxEnd - c.rightFadeIn : c.leftEnd - e.minimum;
}

void rightMoveLimits (const PCFMoveCandidate& c, double& low, double& high)
{
	unlimited (low, high);
	EdgeLimits e;
	if (!edgeLimits (c, e))
		return;
	// The end is measured against the right start from before the drag and must leave room for
	// both fades behind it.
	low = std::max (e.rMinEnd, c.rightStart + c.rightFadeIn + c.rightFadeOut);
	high = e.rMaxEnd;
}

} // namespace CrossfadeUtilities
