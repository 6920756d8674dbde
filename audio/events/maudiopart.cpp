/*
 * Implements the audio part, an event whose child node holds audio events, with its copying,
 * storing, splitting, gluing and position snapping. Child positions are compared in global time
 * through a context nested in the part's own, so the methods build an MContext from the outer
 * context and the part before they look inside. Nodes made here are handed over with setChildNode
 * and then released, which leaves the part as holder. Storing keeps the lane apart from the base
 * class's vertical field, and loading folds old vertical values into the drawing order.
 */
#include "audio/events/maudiopart.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/root/mroot.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>
#include <vector>

MetaClass MAudioPart::metaClass (
    "MAudioPart", [] () -> FUnknown* { return static_cast<FObject*> (new MAudioPart); }, nullptr,
    &MPartNode::metaClass, 0);
MetaClass MAudioPartEvent::metaClass (
    "MAudioPartEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MAudioPartEvent); }, nullptr,
    &MPartEvent::metaClass, 0);

namespace {

// The nameless record: a default part event handed out by its IAudioPart face.
FUnknown* createPartFace ()
{
	return static_cast<IAudioPart*> (new MAudioPartEvent);
}
MetaClass partFaceRecord (nullptr, createPartFace, IAudioPart::iid.toTUID (), nullptr, 0);

// In seconds of global time. One sample at 44.1 kHz lasts about 2.3e-5 s, so rounding is forgiven
// while edges a whole sample apart still differ.
constexpr double kEdgeTolerance = 1e-5;

/** lane * 65536 added to the order, held within the integer range. */
int32 raisedOrder (int32 order, int32 lane)
{
	// Computed in 64 bits because the product alone can overflow: order 3 in lane 2 gives 131075,
	// but lane 40000 gives over 2.6 billion and is held at the maximum.
	const int64 raised = (int64)order + (int64)lane * 65536;
	if (raised > std::numeric_limits<int32>::max ())
		return std::numeric_limits<int32>::max ();
	if (raised < std::numeric_limits<int32>::min ())
		return std::numeric_limits<int32>::min ();
	return (int32)raised;
}

/** An audio event's place: its clip and global edges. */
struct Place
{
	PAudioClip* clip;
	double start, end;
	// The context must be the one inside the node that holds the event, or the global edges come
	// out wrong.
	bool matches (MContext& context, MAudioEvent* event) const
	{
		return event->getClip () == clip && std::fabs (context.getGlobalStart (event) - start) < kEdgeTolerance &&
		       std::fabs (context.getGlobalEnd (event) - end) < kEdgeTolerance;
	}
};

/** The audio event of the half's node at the place, or null. */
MAudioEvent* findPlaced (MContext& parent, MEvent* half, const Place& place, bool byStartOnly)
{
	// The place is in global time, so the half gets its own context under the parent. The first
	// child that fits wins; a missing half, as when a split leaves one side only, gives null.
	MDataNode* node = half ? half->getChildNode () : nullptr;
	if (!node)
		return nullptr;
	MContext context (&parent, half);
	for (int32 i = 0; i < node->countChildren (); i++)
		if (auto* event = FCast<MAudioEvent> (node->childAt (i)))
		{
			if (byStartOnly ? event->getClip () == place.clip &&
			                      std::fabs (context.getGlobalStart (event) - place.start) < kEdgeTolerance
			                : place.matches (context, event))
				return event;
		}
	return nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------

bool MAudioPartEditMethods::canAccept (FUnknown* object, MContext& context)
{
	FObject* base = nullptr;
	if (!object || object->queryInterface (FObject::iid, reinterpret_cast<void**> (&base)) != kResultOk || !base)
		return false;
	// Released at once because the caller's object keeps it alive for the casts below.
	base->release ();
	return FCast<PAudioClip> (base) || FCast<MAudioEvent> (base) || base->isTypeOf ("PRegionClip", false);
}

int32 MAudioPartEvent::handleMessage (FMessage* message)
{
	// The answer is 1 when the crossfades among the part's children satisfy the check and 0 when
	// not. Other messages, and a null one, go to the base class.
	if (message && std::strcmp (message->getId (), MRoot::kTestConstraints) == 0)
		return MAudioEditMethods::checkCrossfadeConstraints (getChildNode (),
		                                                     FCast<GAction> (message->getCmObject ("Action")), nullptr)
		           ? 1
		           : 0;
	return MPartEvent::handleMessage (message);
}

MAudioPartEditMethods& MAudioPartEditMethods::shared ()
{
	// Built on first use and kept until the program ends, so copied nodes can be given its
	// address.
	static MAudioPartEditMethods methods;
	return methods;
}

//------------------------------------------------------------------------------------------------

MAudioPartEvent::MAudioPartEvent (const char16* name, const TTimeDomain& domain)
{
	auto* node = new MAudioPart (name);
	node->setDomain (domain);
	setChildNode (node);
	node->release ();
}

// A full copy gets its own content node, so edits to it leave the source alone. A copy without
// content drops the node and starts at offset 0, since the old offset would point into content
// that is gone. For other modes the child node stays as the base copy constructor set it.
MAudioPartEvent::MAudioPartEvent (const MAudioPartEvent& source, int32 mode)
: MPartEvent (source), offset (mode == kCopyWithoutContent ? 0 : source.offset), zOrder (source.zOrder)
{
	if (mode == kFullCopy && source.childNode)
	{
		auto* content = FCast<MAudioPart> (source.childNode);
		// Content that is not an audio part node is cloned generically, and the cast may then give
		// null; hence the check before the release.
		MDataNode* copy = content ? new MAudioPart (*content, &MAudioPartEditMethods::shared ())
		                          : FCast<MDataNode> (source.childNode->clone ());
		setChildNode (copy);
		if (copy)
			copy->release ();
	}
	else if (mode == kCopyWithoutContent)
		setChildNode (nullptr);
}

tresult MAudioPartEvent::queryInterface (const TUID iid, void** obj)
{
	if (IAudioPart::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioPart*> (this);
		return kResultOk;
	}
	return MPartEvent::queryInterface (iid, obj);
}

MEvent* MAudioPartEvent::createCopy (int32 kind)
{
	if (kind == kFullCopy || kind == kCopyWithoutContent || kind == kSharedCopy)
		return new MAudioPartEvent (*this, kind);
	return MPartEvent::createCopy (kind);
}

bool MAudioPartEvent::store (FArchive& archive)
{
	const int32 lane = vertical;
	setInt (kLaneKey, lane);
	// The base class writes the vertical field itself, so it is zeroed for that call and the lane
	// travels as an attribute. A non-zero field on loading thus marks the older layout. Both the
	// field and the attribute are put back before the result is tested, so a failed store leaves
	// the event unchanged.
	vertical = 0;
	const bool stored = MPartEvent::store (archive);
	vertical = lane;
	removeAttribute (kLaneKey);
	if (!stored)
		return false;
	// Written after all base data; load must read it at the same point.
	archive.getStream ()->writeInt32 (zOrder);
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioPartEvent::load (FArchive& archive)
{
	if (!MPartEvent::load (archive))
		return false;
	if (!archive.getStream ()->readInt32 (zOrder))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	if (FIntIDAttribute* lane = findAttribute (kLaneKey))
	{
		const int64 value = lane->getInt ();
		// A stored lane beyond 32 bits falls back to lane 0 instead of being cut to an arbitrary
		// number.
		vertical = value < std::numeric_limits<int32>::min () || value > std::numeric_limits<int32>::max () ? 0 : (int32)value;
		removeAttribute (kLaneKey);
	}
	else if (vertical != 0)
		zOrder = raisedOrder (zOrder, vertical); // older files: the field held the vertical position
	return archive.checkStatus () == FArchive::kOk;
}

bool MAudioPartEvent::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Lane", vertical);
	const int32 lane = vertical;
	// Same arrangement as in store: the base class sees 0 and the real lane is kept under its own
	// key.
	vertical = 0;
	MPartEvent::storeAttributes (attributes);
	vertical = lane;
	attributes.setInt ("Z-Order", zOrder);
	return true;
}

bool MAudioPartEvent::loadAttributes (FAttributes& attributes)
{
	MPartEvent::loadAttributes (attributes);
	int32 value = 0;
	if (attributes.getInt32 ("Z-Order", value))
		zOrder = value;
	// Must come after the order has been read, because without a lane entry the old vertical value
	// is added onto that order.
	if (attributes.getInt32 ("Lane", value))
		vertical = value;
	else if (vertical != 0)
		zOrder = raisedOrder (zOrder, vertical);
	return true;
}

bool MAudioPartEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "audio") == 0)
		return true;
	return MPartEvent::isKind (kind);
}

// Splits the part and then renews crossfade links inside the halves. Links are noted before the
// split as clip and global edges, because the events in the halves have to be found again by
// place. A link that finds no match is dropped and the split still succeeds.
bool MAudioPartEvent::split (MContext& context, MEvent*& first, MEvent*& second, double time)
{
	// The crossfade links of audio events that straddle the time, by place.
	struct Link
	{
		Place earlier, later;
		bool earlierLeft; ///< the earlier partner lies left of the time, else the later one right
	};
	std::vector<Link> links;
	if (childNode)
	{
		MContext part (&context, this);
		for (int32 i = 0; i < childNode->countChildren (); i++)
		{
			auto* event = FCast<MAudioEvent> (childNode->childAt (i));
			if (!event)
				continue;
			const double start = part.getGlobalStart (event);
			const double end = part.getGlobalEnd (event);
			// Children that merely touch the time are not cut and need no entry.
			if (!(start < time - kEdgeTolerance && end > time + kEdgeTolerance))
				continue;
			if (MAudioEvent* previous = event->getPreviousCrossfadePartner ())
				if (part.getGlobalEnd (previous) <= time + kEdgeTolerance)
					links.push_back ({{previous->getClip (), part.getGlobalStart (previous), part.getGlobalEnd (previous)},
					                  {event->getClip (), start, time},
					                  true});
			// The mirror case: a next partner starting at 12 is linked in the right half with the
			// cut event's remainder, 10 to 14.
			if (MAudioEvent* next = event->getNextCrossfadePartner ())
				if (part.getGlobalStart (next) >= time - kEdgeTolerance)
					links.push_back ({{event->getClip (), time, end},
					                  {next->getClip (), part.getGlobalStart (next), part.getGlobalEnd (next)},
					                  false});
		}
	}
	if (!MPartEvent::split (context, first, second, time))
		return false;
	for (const Link& link : links)
	{
		MEvent* half = link.earlierLeft ? first : second;
		// The part of the cut event is looked up by clip and start alone, the uncut partner by
		// both edges.
		MAudioEvent* earlier = findPlaced (context, half, link.earlier, !link.earlierLeft);
		MAudioEvent* later = findPlaced (context, half, link.later, link.earlierLeft);
		if (earlier && later)
			earlier->linkCrossfadePartner (later);
	}
	return true;
}

// Gluing two parts is left to the base class. Gluing an audio event gives a new part, owned by the
// caller, that spans both and holds a copy of the event; neither source is altered. A part from 5
// to 8 and an event from 3 to 6 give a part from 3 to 8.
MEvent* MAudioPartEvent::mergeWith (MContext& context, MEvent* other)
{
	if (FCast<MAudioPartEvent> (other))
		return MPartEvent::mergeWith (context, other);
	auto* event = FCast<MAudioEvent> (other);
	if (!event || !childNode)
		return nullptr;
	auto* glued = new MAudioPartEvent (*this, kFullCopy);
	const double partStart = context.getGlobalStart (this);
	const double eventStart = context.getGlobalStart (event);
	const double end = std::max (context.getGlobalEnd (this), context.getGlobalEnd (event));
	// The start is moved before the event's local position is worked out below, as that position
	// depends on where the glued part begins.
	if (partStart > eventStart)
		context.trimEventStart (glued, eventStart);
	context.setEventEndGlobal (glued, end);
	MEvent* copy = event->createCopy (kFullCopy);
	MDataNode* node = glued->getChildNode ();
	if (copy && node)
	{
		MContext inside (&context, glued);
		copy->setStart (inside.toLocalTime (eventStart));
		// After a successful insert the node keeps the creating reference; a refused copy has to
		// be released here.
		if (node->insertChild (copy))
			node->markChanged (1);
		else
			copy->release ();
	}
	else if (copy)
		copy->release ();
	return glued;
}

bool MAudioPartEvent::adjustPosition (MContext& context, double& position)
{
	if (!childNode)
		return false;
	MContext inside (&context, this);
	MEvent* top = nullptr;
	for (int32 i = 0; i < childNode->countChildren (); i++)
	{
		MEvent* child = childNode->childAt (i);
		// Both edges count as inside, so at the point where two children meet either can be
		// chosen.
		if (!child || inside.getGlobalStart (child) > position || inside.getGlobalEnd (child) < position)
			continue;
		// The editors show the higher priority on top; of equals the later child.
		if (!top || child->getPriority () >= top->getPriority ())
			top = child;
	}
	// The position stays global; the chosen child gets the inner context to convert it. False when
	// no child lies there or the child itself declines.
	return top && top->adjustPosition (inside, position);
}

// Gives an empty part its node, taking only the time domain from the event, which is not inserted.
// Returns 5 when a node exists already, so content is never replaced, and 2 when the object is no
// event.
tresult MAudioPartEvent::createPartNode (const char16* name, FUnknown* event)
{
	if (childNode)
		return 5;
	FObject* object = nullptr;
	if (!event || event->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return 2;
	auto* source = FCast<MEvent> (object);
	object->release ();
	if (!source)
		return 2;
	auto* node = new MAudioPart (name);
	node->setDomain (source->getDomain ());
	setChildNode (node);
	node->release ();
	return 0;
}
