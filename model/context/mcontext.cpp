/*
 * Places an event and its data node on the global timeline and converts between global seconds,
 * the context's domain and the domain an event's length and offset are measured in. setContainer
 * works out origin and endTime once, and the conversions build on origin, so a context does not
 * follow a container that moves later. Musical lengths have no fixed duration, so they are
 * converted as the difference of two positions. Setters and overlap searches rest on these
 * conversions; the functions at the end build contexts by climbing from a node to the root event.
 */
#include "model/context/mcontext.h"

#include "model/context/iwarpcontext.h"
#include "model/context/moverlaporder.h"
#include "core/onetimeprocedure.h"
#include "model/data/mdatanode.h"
#include "model/data/mmodelrevision.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/mrootlink.h"
#include "model/data/mtracklink.h"
#include "model/math/mranges.h"
#include "objects/cmlinkedlist.h"
#include "transport/time/imusicaltracks.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (MContext, &CmObject::metaClass, 0);

namespace
{

const TTimeDomain& S = secondsDomain;

// Converts a position, not a length: on a musical domain the result depends on the tempo before
// it. The shortcut also turns -0 into +0.
double conv (const TTimeDomain& from, const TTimeDomain& to, double value)
{
	// The same linear unit (seconds to seconds, the usual case) converts
	// nothing; 0 stays 0 as the conversion gives it.
	if (from.getType () == to.getType () && !from.isMusical () && from.getPeriod () == to.getPeriod ()) [[likely]]
		return value == 0 ? 0. : value;
	return TTimeDomain::convert (from, to, value);
}

// Domains are the same unit when type and period are equal.
bool contextSameDomain (const TTimeDomain& a, const TTimeDomain& b)
{
	return a.getType () == b.getType () && a.getPeriod () == b.getPeriod ();
}

// A time of the domain at a global position in seconds.
TTime timeAt (const TTimeDomain& domain, double seconds)
{
	return TTime (domain, conv (S, domain, seconds));
}

// The time becomes the domain's time at a global position in seconds. A time
// already in that very domain (its type, period and tracks, the usual case
// for a context's origin and end) takes the value alone: no temporary time
// and no references taken and dropped on a musical domain's tracks.
void setTimeAt (TTime& time, const TTimeDomain& domain, double seconds)
{
	// Tracks are compared here, unlike in contextSameDomain, because setting the value alone would
	// leave the time on its old tempo and signature tracks.
	const TTimeDomain& own = time.getDomain ();
	if (own.getType () == domain.getType () &&
	    __builtin_bit_cast (uint64, own.getPeriod ()) == __builtin_bit_cast (uint64, domain.getPeriod ()) &&
	    own.getTempoTrack () == domain.getTempoTrack () && own.getSignatureTrack () == domain.getSignatureTrack ())
		time.setValue (conv (S, domain, seconds));
	else
		time = timeAt (domain, seconds);
}

} // namespace

// ---- construction ----

MContext::MContext (MEvent* event) : root (event)
{
	setContainer (nullptr, event, nullptr);
}

// An explicit node makes even a context without a parent take over the node's domain.
MContext::MContext (MEvent* event, MDataNode* node) : root (event)
{
	setContainer (nullptr, event, node);
}

// The parent's values are copied first because setContainer changes the domain only where the
// node's differs, and replaces the track fields only for a track. The container is left null so
// that adopting the event takes a fresh reference. No pointer to the parent is kept, so the parent
// may go afterwards.
MContext::MContext (MContext* parent, MEvent* event)
    : root (parent->root), trackEvent (parent->trackEvent), trackRecord (parent->trackRecord),
      trackNode (parent->trackNode), partContainer (parent->partContainer), domain (parent->domain),
      origin (parent->origin), endTime (parent->endTime), trackDelay (parent->trackDelay)
{
	setContainer (parent, event, nullptr);
}

// Container and warp are shared, each with a reference of its own; the remaining pointers are
// copied without one.
MContext::MContext (const MContext& other)
    : CmObject (other), root (other.root), container (other.container), dataNode (other.dataNode),
      trackEvent (other.trackEvent), trackRecord (other.trackRecord), trackNode (other.trackNode),
      partContainer (other.partContainer), domain (other.domain), origin (other.origin), endTime (other.endTime),
      trackDelay (other.trackDelay), timeWarp (other.timeWarp)
{
	if (container)
		container->addRef ();
	if (timeWarp)
		timeWarp->addRef ();
}

MContext::~MContext ()
{
	if (timeWarp)
		timeWarp->release ();
	if (container)
		container->release ();
}

namespace {

IContextWarpProvider*& warpProvider ()
{
	static IContextWarpProvider* provider = nullptr;
	return provider;
}

bool releaseWarpProvider ()
{
	MContext::setWarpProvider (nullptr);
	return true;
}

OneTimeProcedure contextShutdown (false, releaseWarpProvider, "MContext", 50);

} // namespace

// The new provider is referenced before the old one is released, so setting the same provider
// again cannot destroy it. Contexts already built keep their warps until their container is set
// again.
void MContext::setWarpProvider (IContextWarpProvider* provider)
{
	if (provider)
		provider->addRef ();
	if (warpProvider ())
		warpProvider ()->release ();
	warpProvider () = provider;
}

IContextWarpProvider* MContext::getWarpProvider ()
{
	return warpProvider ();
}

// Takes the new reference first, since releasing the old container might otherwise drop the last
// one on the new event.
void MContext::adoptContainer (MEvent* event)
{
	if (event == container)
		return;
	if (event)
		event->addRef ();
	if (container)
		container->release ();
	container = event;
}

// The order of steps matters: the node decides the domain, the warp is told that domain, and
// origin and endTime are stored in it last. A null event gives an empty context from 0 to 0.
bool MContext::setContainer (MContext* parent, MEvent* event, MDataNode* node)
{
	adoptContainer (event);
	MDataNode* const before = dataNode;
	dataNode = node ? node : (event ? event->getChildNode () : nullptr);
	// Editors keep what they read of a context's node under the model's
	// revision.
	if (dataNode != before)
		raiseModelRevision ();
	// A top-level context without an explicit node keeps converting in seconds.
	if ((parent || node) && dataNode && !contextSameDomain (dataNode->getDomain (), domain))
		setDomain (dataNode->getDomain ());
	// The old warp belonged to the previous container. Without a provider the context is left with
	// none.
	if (timeWarp)
		timeWarp->release ();
	timeWarp = nullptr;
	if (IContextWarpProvider* provider = warpProvider ())
	{
		// The event is asked first, its data node only when the event has no warp.
		timeWarp = event ? provider->createWarp (static_cast<FObject*> (event)) : nullptr;
		if (!timeWarp && dataNode)
			timeWarp = provider->createWarp (static_cast<FObject*> (dataNode));
		if (timeWarp)
			timeWarp->setDomain (domain);
	}

	if (event)
	{
		// A track replaces the inherited track fields, and its delay adds to the parent's: 0.1 s
		// above and 0.02 s here give 0.12 s. Other events pass the parent's values on.
		if (event->isTrack ())
		{
			MTrackLink* track = event->getTrackLink ();
			trackEvent = event;
			trackRecord = track ? track->getTrackRecord () : nullptr;
			trackNode = event->getChildNode ();
			trackDelay = (parent ? parent->trackDelay : 0.) + (track ? track->getTotalDelay () : 0.);
		}
		else
		{
			if (parent)
			{
				trackEvent = parent->trackEvent;
				trackRecord = parent->trackRecord;
				trackNode = parent->trackNode;
				trackDelay = parent->trackDelay;
			}
			if (event->isPart ())
				partContainer = event;
		}
	}

	if (parent && event)
	{
		// The origin is where content time 0 lies, not where the event starts. In seconds, with a
		// parent origin of 10, start 5, offset 2 and length 4, the origin is 13 and the end 19, so
		// the end is not origin plus length.
		setTimeAt (origin, domain, parent->getGlobalContentOrigin (event));
		setTimeAt (endTime, domain, parent->getGlobalStart (event) + parent->getGlobalLength (event));
	}
	else
	{
		// Without a parent there is nothing to convert from: start and length are taken as
		// seconds, and the offset is left out.
		const double start = event ? event->getStart () : 0.;
		const double length = event ? event->getLength () : 0.;
		setTimeAt (origin, domain, start);
		setTimeAt (endTime, domain, start + length);
	}
	return true;
}

// Contexts are equal when they share a container. Otherwise they must share a data node, both
// stand on their track event itself, and at least one of these tracks be a lane track.
bool MContext::isEqual (const CmObject* other) const
{
	if (other == this)
		return true;
	const MContext* context = FCast<MContext> (other);
	if (!context)
		return false;
	if (container && context->container == container)
		return true;
	if (!dataNode || context->dataNode != dataNode)
		return false;
	if (container != trackEvent || context->container != context->trackEvent || !trackEvent || !context->trackEvent)
		return false;
	MTrackLink* a = trackEvent->getTrackLink ();
	MTrackLink* b = context->trackEvent->getTrackLink ();
	return (a && a->isLaneTrack ()) || (b && b->isLaneTrack ());
}

// Origin, end and domain change together, because local values are added straight to the origin's
// number.
void MContext::setDomain (const TTimeDomain& newDomain)
{
	if (contextSameDomain (newDomain, domain))
		return;
	origin.setDomain (newDomain);
	endTime.setDomain (newDomain);
	domain = newDomain;
}

MEditMethods* MContext::getContainerEditMethods () const
{
	return container ? container->getEditMethods () : nullptr;
}

void MContext::setActive (bool active, bool)
{
	if (!active)
		return;
	if (MEditMethods* methods = getContainerEditMethods ())
		methods->notifyActiveContext (this);
}

// An event's start is measured in the context's domain, but its length and offset in the domain
// answered here. The two can differ, so a start and a length must not be added before checking
// that they match.
const TTimeDomain& MContext::getEventDomain (MEvent* event)
{
	MEditMethods* methods = getContainerEditMethods ();
	return methods ? methods->getEventDomain (*this, event) : domain;
}

MRootLink* MContext::getRootLink () const
{
	return root ? root->getNodeOwner () : nullptr;
}

ITempoTrack* MContext::getTempoTrack () const
{
	MRootLink* link = getRootLink ();
	return link ? link->getTempoTrackInterface () : nullptr;
}

ISignatureTrack* MContext::getSignatureTrack () const
{
	MRootLink* link = getRootLink ();
	return link ? link->getSignatureTrackInterface () : nullptr;
}

// Needs a root link; callers check getRootLink first.
TTimeDomain MContext::musicalDomain () const
{
	MRootLink* link = getRootLink ();
	return TTimeDomain (link->getTempoTrackInterface (), link->getSignatureTrackInterface ());
}

// ---- conversions ----

double MContext::toGlobalTime (double local) const
{
	// The sum is formed in the domain and then converted as one position, so tempo changes between
	// origin and target are counted.
	return conv (domain, S, origin.getValue () + local);
}

double MContext::toLocalTime (double global) const
{
	return conv (S, domain, global) - origin.getValue ();
}

double MContext::getGlobalStart (MEvent* event)
{
	return conv (domain, S, origin.getValue () + event->getStart ());
}

double MContext::getGlobalLength (MEvent* event)
{
	return toGlobalLength (event, event->getLength ());
}

double MContext::getGlobalEnd (MEvent* event)
{
	return getGlobalStart (event) + getGlobalLength (event);
}

// Converted as a negative length because the offset reaches back from the start, and the tempo
// before the start is the one that applies.
double MContext::getGlobalOffset (MEvent* event)
{
	// 0 - x, not -x: an offset of 0 stays +0 (a -0 was stored in the project).
	return 0. - toGlobalLength (event, -event->getOffset ());
}

double MContext::getGlobalContentOrigin (MEvent* event)
{
	return getGlobalStart (event) + toGlobalLength (event, -event->getOffset ());
}

// With matching domains the plain sum avoids a round trip through seconds and its rounding.
double MContext::getLocalEnd (MEvent* event)
{
	if (contextSameDomain (getEventDomain (event), domain))
		return event->getStart () + event->getLength ();
	return toLocalTime (getGlobalEnd (event));
}

// A musical length is anchored at the event's start. At a steady 1000 ticks per second, an event
// at 3 s with a length of 500 ends at tick 3500, or 3.5 s, which gives 0.5 s. Negative lengths
// measure backwards from the start.
double MContext::toGlobalLength (MEvent* event, double length)
{
	if (length == 0)
		return 0.;
	const TTimeDomain& d = getEventDomain (event);
	if (d.isMusical ())
	{
		const double s = getGlobalStart (event);
		return conv (d, S, conv (S, d, s) + length) - s;
	}
	if (d.getType () == TTimeDomain::kSeconds)
		return length;
	// Linear units share their zero, so a length converts like a position.
	return conv (d, S, length);
}

// Gives the values of the single getters while looking up the event's domain and start once. The
// arithmetic must stay in step with toGlobalLength.
MContext::GlobalTimes MContext::getGlobalTimes (MEvent* event, double first, double second)
{
	const TTimeDomain& d = getEventDomain (event);
	const double s = getGlobalStart (event);
	// toGlobalLength's arithmetic, the domain known.
	auto global = [&] (double length) {
		if (length == 0)
			return 0.;
		if (d.isMusical ())
			return conv (d, S, conv (S, d, s) + length) - s;
		if (d.getType () == TTimeDomain::kSeconds)
			return length;
		return conv (d, S, length);
	};
	return GlobalTimes {s, global (event->getLength ()), 0. - global (-event->getOffset ()), global (first), global (second)};
}

// Takes seconds and answers in the event's domain, which need not be the context's. The length
// counts from the event's present start, so a new start has to be set before a length is
// converted.
double MContext::toLocalLength (MEvent* event, double length)
{
	if (length == 0)
		return 0.;
	const TTimeDomain& d = getEventDomain (event);
	if (d.isMusical ())
	{
		const double s = getGlobalStart (event);
		return conv (S, d, length + s) - conv (S, d, s);
	}
	if (d.getType () == TTimeDomain::kSeconds)
		return length;
	return conv (S, d, length);
}

// From the context's domain to the event's. If either is musical, the end is located from the
// event's start and the start subtracted again in the target domain.
double MContext::toEventDomainLength (MEvent* event, double length)
{
	if (length == 0)
		return 0.;
	const TTimeDomain& d = getEventDomain (event);
	if (d.getType () == domain.getType ())
		return length;
	if (!d.isMusical () && !domain.isMusical ())
		return conv (domain, d, length);
	const double s = getGlobalStart (event);
	return conv (domain, d, conv (S, domain, s) + length) - conv (S, d, s);
}

// The way back. At a steady 1000 ticks per second, an event in seconds at 2 s with length 1.5 ends
// at tick 3500; less the start at 2000 this gives 1500 ticks.
double MContext::toContextDomainLength (MEvent* event, double length)
{
	const TTimeDomain& d = getEventDomain (event);
	if (contextSameDomain (d, domain))
		return length;
	if (!d.isMusical () && !domain.isMusical ())
		return conv (d, domain, length);
	const double s = getGlobalStart (event);
	return conv (d, domain, conv (S, d, s) + length) - conv (S, domain, s);
}

double MContext::getLengthInContextDomain (MEvent* event)
{
	return toContextDomainLength (event, event->getLength ());
}

// Converts a change at the event's end, where the tempo may differ from that at its start. For an
// event from 0 to 4 s, with 1000 ticks per second up to there and 2000 after, a delta of 1 s gives
// 6000 - 4000 = 2000 ticks, not 1000.
double MContext::localLengthDelta (MEvent* event, double delta)
{
	const double length = getGlobalLength (event);
	return toLocalLength (event, length + delta) - toLocalLength (event, length);
}

double MContext::eventOffsetToGlobal (MEvent* event, double offset)
{
	const TTimeDomain& d = getEventDomain (event);
	if (contextSameDomain (d, domain))
		return conv (domain, S, origin.getValue () + event->getStart () + offset);
	return conv (d, S, conv (S, d, getGlobalStart (event)) + offset);
}

// The offset counts back from the end in the event's domain: with the end at 10 s, an offset of 2
// s lands at 8 s.
double MContext::eventEndOffsetToGlobal (MEvent* event, double offset)
{
	const TTimeDomain& d = getEventDomain (event);
	if (contextSameDomain (d, domain))
		return conv (domain, S, origin.getValue () + event->getStart () + event->getLength () - offset);
	return conv (d, S, conv (S, d, getGlobalEnd (event)) - offset);
}

double MContext::globalLengthBeforeEnd (MEvent* event, double offset)
{
	return getGlobalEnd (event) - eventEndOffsetToGlobal (event, offset);
}

// Content time 0 lies at start minus offset. In seconds, with origin 10, start 5, offset 2 and
// time 3, the result is 16; toContentTime leads from 16 back to 3.
double MContext::contentTimeToGlobal (MEvent* event, double time)
{
	const TTimeDomain& d = getEventDomain (event);
	if (contextSameDomain (d, domain))
		return conv (domain, S, origin.getValue () + event->getStart () - event->getOffset () + time);
	return conv (d, S, conv (S, d, getGlobalContentOrigin (event)) + time);
}

double MContext::toContentTime (MEvent* event, double global)
{
	const TTimeDomain& d = getEventDomain (event);
	return conv (S, d, global) - conv (S, d, getGlobalContentOrigin (event));
}

// Counts from the visible start rather than the content origin, so the two differ by the event's
// offset.
double MContext::toEventTime (MEvent* event, double global)
{
	const TTimeDomain& d = getEventDomain (event);
	return conv (S, d, global) - conv (S, d, getGlobalStart (event));
}

// Negative when the position lies behind the event's end.
double MContext::lengthToEventEnd (MEvent* event, double global)
{
	const TTimeDomain& d = getEventDomain (event);
	return conv (S, d, getGlobalEnd (event)) - conv (S, d, global);
}

// The tail begins where the length ends, so it is converted as the difference of two lengths, at
// the tempo found there.
double MContext::getGlobalTail (MEvent* event)
{
	const double tail = event->getTail ();
	if (tail == 0)
		return 0.;
	const double length = event->getLength ();
	return toGlobalLength (event, length + tail) - toGlobalLength (event, length);
}

void MContext::toGlobalTime (const TTime& in, TTime& out) const
{
	out.assign (TTime (in.getDomain (), in.getValue () + origin.valueIn (in.getDomain ())));
}

// The caller chooses the unit: the result is written in the domain that out already has.
void MContext::toLocalTime (const TTime& in, TTime& out) const
{
	out.setValue (in.valueIn (out.getDomain ()) - origin.valueIn (out.getDomain ()));
}

// Without a root link there is no musical domain to build, and the answer is 0.
double MContext::toGlobalMusical (double local) const
{
	if (!getRootLink ())
		return 0.;
	return conv (domain, musicalDomain (), origin.getValue () + local);
}

double MContext::fromGlobalMusical (double ticks) const
{
	if (!getRootLink ())
		return 0.;
	return conv (musicalDomain (), domain, ticks) - origin.getValue ();
}

// Takes a global position straight to the tempo track; the context's origin plays no part. Without
// a tempo track the answer is 0.
double MContext::secondsToTicks (double seconds)
{
	MRootLink* link = getRootLink ();
	ITempoTrack* tempo = link ? link->getTempoTrackInterface () : nullptr;
	return tempo ? tempo->secondsToTicks (seconds) : 0.;
}

double MContext::ticksToSeconds (double ticks)
{
	MRootLink* link = getRootLink ();
	ITempoTrack* tempo = link ? link->getTempoTrackInterface () : nullptr;
	return tempo ? tempo->ticksToSeconds (ticks) : 0.;
}

int64 MContext::getBarAt (double ticks) const
{
	MRootLink* link = getRootLink ();
	ISignatureTrack* signature = link ? link->getSignatureTrackInterface () : nullptr;
	if (!signature)
		return 0;
	// Rounding to whole ticks keeps conversion residue from falling into the bar before: with a
	// bar line at tick 1920, 1919.9999 is looked up as 1920.
	SignatureBarInfo info;
	if (!signature->ticksToBar (info, std::round (ticks)))
		return 0;
	return info.bar;
}

// ---- setters of events ----

void MContext::setEventStartGlobal (MEvent* event, double global)
{
	event->setStart (toLocalTime (global));
}

// The start stays; the length is measured from where it is now.
void MContext::setEventEndGlobal (MEvent* event, double global)
{
	event->setLength (toLocalLength (event, global - getGlobalStart (event)));
}

void MContext::setEventLengthGlobal (MEvent* event, double length)
{
	event->setLength (toLocalLength (event, length));
}

// Stops at zero length: taking 5 s from an event of 3 s leaves 0.
void MContext::shortenEventGlobal (MEvent* event, double delta)
{
	event->setLength (toLocalLength (event, std::max (0., getGlobalLength (event) - delta)));
}

void MContext::setEventOffsetGlobal (MEvent* event, double offset)
{
	event->setOffset (toLocalLengthBefore (event, offset));
}

// Moves the start while the end and the content stay in place. In seconds, an event at 10 with
// length 4 and offset 1 has its content origin at 9; trimmed to 11 it gets length 3 and offset 2.
void MContext::trimEventStart (MEvent* event, double global)
{
	// All three are read before the first write, since the getters use the event's current start.
	const double start = getGlobalStart (event);
	const double length = getGlobalLength (event);
	const double contentOrigin = getGlobalContentOrigin (event);
	// The order matters: the later lengths are measured from the new start.
	event->setStart (toLocalTime (global));
	event->setLength (toLocalLength (event, start + length - global));
	event->setOffset (toLocalLengthBefore (event, global - contentOrigin));
}

void MContext::moveEventStartBy (MEvent* event, double delta)
{
	const double start = getGlobalStart (event);
	const double length = getGlobalLength (event);
	// Holds the offset with its sign turned, so subtracting it below adds the old offset: offset 1
	// and delta 1 give 1 - (-1) = 2.
	const double offset = toGlobalLength (event, -event->getOffset ());
	event->setStart (toLocalTime (start + delta));
	event->setLength (toLocalLength (event, length - delta));
	event->setOffset (toLocalLengthBefore (event, delta - offset));
}

// ---- overlaps ----

double MContext::getOverlapLength (MEvent* a, MEvent* b)
{
	const double start = std::max (getGlobalStart (a), getGlobalStart (b));
	const double end = std::min (getGlobalEnd (a), getGlobalEnd (b));
	return std::max (0., end - start);
}

bool MContext::overlapsNeighbour (MEvent* event, double tolerance)
{
	const double start = getGlobalStart (event);
	const double end = getGlobalEnd (event);
	// Siblings are taken to be sorted by start, so if the next one begins late enough, those after
	// it do too.
	if (MEvent* next = FCast<MEvent> (event->getNext ()))
		if (getGlobalStart (next) < end - tolerance)
			return true;
	// Here one look is not enough: an event that starts much earlier can be long enough to reach
	// past its successors.
	for (MEvent* previous = FCast<MEvent> (event->getPrevious ()); previous;
	     previous = FCast<MEvent> (previous->getPrevious ()))
		if (getGlobalEnd (previous) > start + tolerance)
			return true;
	return false;
}

bool MContext::isAdjacent (MEvent* a, MEvent* b, double maxGap)
{
	const double startA = getGlobalStart (a), endA = getGlobalEnd (a);
	const double startB = getGlobalStart (b), endB = getGlobalEnd (b);
	if (startA < endB && startB < endA)
		return false;
	// Can be negative for a zero length event at the other's start: 3 to 5 and 3 to 3 pass the
	// overlap test and give -2, which the last line rejects.
	const double gap = startA <= startB ? startB - endA : startA - endB;
	return gap >= 0 && gap <= maxGap;
}

// Tells whether neighbours that the overlap order puts above the event hide some or all of it. A
// caller that passes ranges gets the hidden parts added; they are not emptied first, so earlier
// content counts towards the answer.
int32 MContext::findOverlaps (MEvent* event, const CmObjectFilter* filter, MRanges* ranges)
{
	const MOverlapOrder& order = MOverlapOrder::current ();
	const double start = getGlobalStart (event);
	const double end = getGlobalEnd (event);
	auto accepted = [filter] (MEvent* neighbour) { return !filter || filter->matches (neighbour); };
	// Each counting neighbour: without ranges the answer is known; with them
	// its hidden part is collected and the answer is 2 once it covers all.
	auto collect = [&] (double from, double to) {
		ranges->addRange (from, to, 1e-5);
		// The span is narrowed at both ends so that tiny uncovered edges do not prevent full
		// cover.
		return ranges->containsSpan (start + kOverlapTolerance, end - kOverlapTolerance, 0);
	};

	for (MEvent* next = FCast<MEvent> (event->getNext ()); next; next = FCast<MEvent> (next->getNext ()))
	{
		const double nextStart = getGlobalStart (next);
		// Later siblings start no earlier, so the search can stop.
		if (nextStart >= end - kOverlapTolerance)
			break;
		// A tie counts against the event only from later siblings. Of two tied events, the one
		// earlier in the list is thus the hidden one, and they never hide each other.
		if (!accepted (next) || !(order.isBelow (event, next) || order.isTie (event, next)))
			continue;
		if (!ranges)
			return kOverlapped;
		if (collect (nextStart, std::min (getGlobalEnd (next), end)))
			return kCovered;
	}
	for (MEvent* previous = FCast<MEvent> (event->getPrevious ()); previous;
	     previous = FCast<MEvent> (previous->getPrevious ()))
	{
		const double previousEnd = getGlobalEnd (previous);
		// Skips instead of stopping, because ends are not sorted and an even earlier event may
		// still reach in.
		if (!(previousEnd - kOverlapTolerance > start) || !accepted (previous) || !order.isBelow (event, previous))
			continue;
		if (!ranges)
			return kOverlapped;
		if (collect (start, std::min (previousEnd, end)))
			return kCovered;
	}
	return ranges && !ranges->isEmpty () ? kOverlapped : kNoOverlap;
}

// ---- contexts of a data node ----

bool MContext::collectContexts (MDataNode* node, CmContainer& list)
{
	// The list takes over the reference each new context is created with.
	list.ownership = CmContainer::kOwns;
	if (!node)
		return false;
	// The list may come in filled; only growth counts as a find.
	const int32 before = list.size ();
	MRootLink* owner = node->getRoot ();
	const CmLinkedList& users = node->getUsers ();
	for (int32 i = 0; i < users.size (); i++)
	{
		MEvent* user = static_cast<MEvent*> (users.at (i));
		if (user->isVolatile ())
			continue;
		// The root event ends the climb with a context that has no parent.
		if (owner && user == owner->getRootEvent ())
		{
			list.add (new MContext (user));
			return true;
		}
		// One context arises for each path to the root: if two events use the node and their
		// parent node has three contexts, six are added. A user whose parent node has none is
		// skipped.
		CmLinkedList parents;
		if (!collectContexts (user->getParentNode (), parents))
			continue;
		for (int32 p = 0; p < parents.size (); p++)
			list.add (new MContext (static_cast<MContext*> (parents.at (p)), user));
	}
	return list.size () > before;
}

bool MContext::collectContextsForNode (MDataNode* node, CmContainer& list)
{
	list.ownership = CmContainer::kOwns;
	if (!node)
		return false;
	CmLinkedList all;
	collectContexts (node, all);
	for (int32 i = 0; i < all.size (); i++)
	{
		MContext* context = static_cast<MContext*> (all.at (i));
		// A context built from an event takes the event's child node, which can differ from the
		// node whose users were walked.
		if (context->getDataNode () == node)
		{
			// Both lists own their elements, so the context needs a second reference to outlive
			// the temporary list.
			context->addRef ();
			list.add (context);
		}
	}
	return true;
}

// Follows just the primary user at each level, so it yields one context, which the caller must
// release, or null when the chain does not reach the root event.
MContext* MContext::contextForNode (MDataNode* node)
{
	MEvent* user = node ? node->getPrimaryUser () : nullptr;
	if (!user)
		return nullptr;
	MRootLink* owner = node->getRoot ();
	if (owner && user == owner->getRootEvent ())
	{
		// The root event is set inside a context of itself. Having a parent lets the result adopt
		// the node's domain, which a top-level context without an explicit node does not do.
		MContext top (user);
		return new MContext (&top, user);
	}
	MContext* parent = contextForNode (user->getParentNode ());
	if (!parent)
		return nullptr;
	MContext* context = new MContext (parent, user);
	// When the event's child node is another one, the context is set up again with the requested
	// node, including its domain, origin and warp.
	if (context->getDataNode () != node)
		context->setContainer (parent, user, node);
	parent->release ();
	return context;
}
