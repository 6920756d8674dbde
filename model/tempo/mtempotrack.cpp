#include "model/tempo/mtempotrack.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "model/data/meventrecords.h"
#include "model/data/mpublishbatch.h"
#include "model/data/mrootlink.h"
#include "model/data/mstoreoptions.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/ttimedomain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

// Records of classes with an interface face: made through their object side.
MetaClass MTempoEvent::metaClass (
    "MTempoEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MTempoEvent); }, nullptr,
    &MEvent::metaClass, 0);
DEFINE_FCLASS (MTempoTrackNode, &MArrayNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MTempoTrackAccessor, &MArrayAccessor::metaClass, 0);
MetaClass MTempoTrackEvent::metaClass (
    "MTempoTrackEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MTempoTrackEvent); }, nullptr,
    &MTrackEvent::metaClass, 2);

namespace
{

// Archives of older programs name the track so (class version 1, no base record).
MetaClass tempoOlderTrackName (
    "TTempoTrack", [] () -> FUnknown* { return static_cast<FObject*> (new MTempoTrackEvent); }, nullptr, nullptr, 1);

// The project's tempo track made by its interface ID (where the transport
// asks for a default track): 120 bpm, handed out as its ITempoTrack.
MetaClass tempoTrackById (
    nullptr, [] () -> FUnknown* { return static_cast<ITempoTrack*> (new MTempoTrackEvent (120.f)); },
    ITempoTrack::iid.toTUID (), nullptr, 0);

// A stored event record: float, double, double, int16.
constexpr int32 kTempoStoredEventBytes = 4 + 8 + 8 + 2;
// Node change bits that make the cached seconds stale: a child became
// visible, changed, or came or went.
constexpr uint32 kCacheChanges = MDataNode::kChildVisible | MDataNode::kChildChanged | MDataNode::kChildAddedOrRemoved;
// Node change bits isTempoChanged reports.
constexpr uint32 kReportedChanges =
    MDataNode::kChildVisible | MDataNode::kInstancesChanged | MTempoTrackEvent::kRehearsalChanged;

constexpr double kCoincident = 1e-8;

bool coincide (const MTempoPoint& a, const MTempoPoint& b)
{
	return b.position == a.position || std::fabs (b.position - a.position) < kCoincident;
}

double roundToMilliTick (double ticks)
{
	return std::floor (ticks * 1000 + 0.5) / 1000;
}

} // namespace

// ---- MTempoMap ----

bool MTempoMap::rampCoefficients (const MTempoPoint& a, const MTempoPoint& b, double& m, double& c)
{
	if (coincide (a, b))
		return false;
	const float from = a.bpm ();
	const float to = b.bpm ();
	const double d = b.position - a.position;
	// The difference of the two tempos in single precision, as stored.
	m = (to - from) * 480 / d;
	c = m * a.position / -480 + from;
	return true;
}

double MTempoMap::segmentSeconds (const MTempoPoint& p, const MTempoPoint& n)
{
	if (n.type == 0)
		return p.secondsPerQuarter * (n.position - p.position) / 480;
	if (n.type != 1)
		return 0;
	double m = 0, c = 0;
	if (!rampCoefficients (p, n, m, c))
		return 0;
	if (m == 0)
		return (60 / c) * (n.position - p.position) / 480;
	return (60 / m) * (std::log (n.position * m / 480 + c) - std::log ((m / 480) * p.position + c));
}

void MTempoPointTraits::summarize (Summary& summary, const MTempoPoint* points, int32 count)
{
	using namespace MExactSums;
	summary = {};
	summary.countsOn = true;
	int32 positionGrain = kNone, secondsGrain = kNone;
	for (int32 i = 0; i < count; i++)
	{
		const MTempoPoint& point = points[i];
		positionGrain = std::min (positionGrain, grainOf (point.position));
		secondsGrain = std::min (secondsGrain, grainOf (point.seconds));
		summary.positionMagnitude = std::max (summary.positionMagnitude, std::fabs (point.position));
		summary.secondsMagnitude = std::max (summary.secondsMagnitude, std::fabs (point.seconds));
		if (i == 0)
			continue;
		// A ramp's seconds depend on where it lies; any other segment's on
		// its length and the tempo before it alone.
		const double segment = MTempoMap::segmentSeconds (points[i - 1], point);
		secondsGrain = std::min (secondsGrain, grainOf (segment));
		if (point.type == 1 || points[i - 1].seconds + segment != point.seconds)
			summary.countsOn = false;
	}
	summary.positionGrain = positionGrain;
	summary.secondsGrain = secondsGrain;
	// Magnitudes beyond every bound or not numbers: nothing is exact.
	if (!(summary.positionMagnitude < HUGE_VAL && summary.secondsMagnitude < HUGE_VAL))
		summary.countsOn = false;
}

bool MTempoPointTraits::shiftsExactly (const Summary& summary, const Offset& offset, double byTicks, double bySeconds)
{
	using namespace MExactSums;
	// Stored value, offset and shift all multiples of the least grain, and
	// their sums below the magnitude that keeps such sums exact: the offset
	// moved on, every point read with it, and every seconds value counted
	// on from the one before it come out without rounding.
	const int32 ticksGrain = std::min ({summary.positionGrain, grainOf (offset.ticks), grainOf (byTicks)});
	const int32 secondsGrain = std::min ({summary.secondsGrain, grainOf (offset.seconds), grainOf (bySeconds)});
	return summary.countsOn &&
	       addsExactly (summary.positionMagnitude + std::fabs (offset.ticks) + std::fabs (byTicks), ticksGrain) &&
	       addsExactly (summary.secondsMagnitude + std::fabs (offset.seconds) + std::fabs (bySeconds), secondsGrain);
}

int32 MTempoMap::seekTicks (double ticks) const
{
	const int32 n = (int32)points.size ();
	if (n == 0)
		return -1;
	// The first point not before the position (a NaN position finds none).
	const int32 low = (int32)points.partitionPoint ([ticks] (const MTempoPoint& p) { return p.position < ticks; });
	if (low < n && points[low].position == ticks)
		return low;
	return low > 0 ? low - 1 : 0;
}

int32 MTempoMap::seekSeconds (double s) const
{
	const int32 n = (int32)points.size ();
	if (n < 2)
		return 0;
	if (s > points[n - 1].seconds)
		return n - 1;
	int32 low = 0, high = n - 1;
	int32 middle = (low + high) / 2;
	while (high >= low && middle != 0)
	{
		const double at = points[middle].seconds;
		if (at == s)
			break;
		if (at > s && s > points[middle - 1].seconds)
		{
			middle--;
			break;
		}
		if (at <= s)
			low = middle + 1;
		else
			high = middle - 1;
		middle = (low + high) / 2;
	}
	return middle;
}

float MTempoMap::getTempo (double ticks) const
{
	return rehearsalMode ? rehearsalTempo : getTempoAt (ticks);
}

float MTempoMap::getTempoAt (double ticks) const
{
	const int32 n = (int32)points.size ();
	for (int32 i = seekTicks (ticks); i >= 0 && i < n; i++)
	{
		const MTempoPoint p = points[i];
		MTempoPoint following;
		const MTempoPoint* q = i + 1 < n ? &(following = points[i + 1]) : nullptr;
		if (!q || q->type == 0)
			return p.bpm ();
		if (q->type != 1)
			return 120.f;
		if (coincide (p, *q))
			continue;
		const float a = p.bpm ();
		const double m = (q->bpm () - a) * 480 / (q->position - p.position);
		return (float)((m * p.position / -480 + a) + m * ticks / 480);
	}
	return 120.f;
}

float MTempoMap::getTempoSpan (double ticks, double& from, double& to) const
{
	constexpr double everywhere = std::numeric_limits<double>::infinity ();
	const int32 n = (int32)points.size ();
	if (rehearsalMode || n == 0)
	{
		from = -everywhere;
		to = everywhere;
		return getTempo (ticks);
	}
	from = to = ticks;
	const int32 i = seekTicks (ticks);
	if (i >= 0 && i < n && (i + 1 == n || points[i + 1].type == 0))
	{
		// A held tempo, as getTempoAt's first step finds it: every position
		// the search gives this point for, up to the next point.
		from = i == 0 ? -everywhere : points[i].position;
		to = i + 1 < n ? points[i + 1].position : everywhere;
		return points[i].bpm ();
	}
	return getTempoAt (ticks);
}

float MTempoMap::getTempoAtSeconds (double seconds) const
{
	return rehearsalMode ? rehearsalTempo : getTempo (secondsToTicks (seconds));
}

double MTempoMap::ticksToSeconds (double t) const
{
	if (rehearsalMode)
	{
		const float quarter = 60.f / rehearsalTempo;
		return quarter * t / 480;
	}
	if (t < 0)
		return points.empty () ? t * 0.5 / 480 : points[0].secondsPerQuarter * t / 480;
	const int32 n = (int32)points.size ();
	const int32 i = seekTicks (t);
	if (i < 0)
		return t * 0.5 / 480;
	const MTempoPoint p = points[i];
	MTempoPoint following;
	const MTempoPoint* q = i + 1 < n ? &(following = points[i + 1]) : nullptr;
	if (!q || q->type == 0)
		return (t - p.position) * p.secondsPerQuarter / 480 + p.seconds;
	if (q->type != 1)
		return t * 0.5 / 480;
	double m = 0, c = 0;
	if (!rampCoefficients (p, *q, m, c))
		return p.seconds;
	if (m == 0)
		return (60 / c) * (t - p.position) / 480 + p.seconds;
	return (60 / m) * (std::log (t * m / 480 + c) - std::log ((m / 480) * p.position + c)) + p.seconds;
}

double MTempoMap::secondsToTicks (double s) const
{
	if (rehearsalMode)
	{
		const float quarter = 60.f / rehearsalTempo;
		return s / quarter * 480;
	}
	if (s <= 0)
		return points.empty () ? s / 0.5 * 480 : s / points[0].secondsPerQuarter * 480;
	const int32 n = (int32)points.size ();
	for (int32 i = seekSeconds (s); i < n; i++)
	{
		const MTempoPoint p = points[i];
		MTempoPoint following;
		const MTempoPoint* q = i + 1 < n ? &(following = points[i + 1]) : nullptr;
		double x = 0;
		if (!q || q->type == 0)
			x = (s - p.seconds) / p.secondsPerQuarter * 480 + p.position;
		else if (q->type == 1)
		{
			if (coincide (p, *q))
				continue; // the next pair
			const float a = p.bpm ();
			const double m = (q->bpm () - a) * 480 / (q->position - p.position);
			const double c = m * p.position / -480 + a;
			if (m == 0)
				x = c * 480 * (s - p.seconds) / 60 + p.position;
			else
			{
				const double k = m / 480;
				x = (std::exp (std::log (p.position * k + c) + (s - p.seconds) * m / 60) - c) / k;
			}
		}
		else
			x = s / 0.5 * 480;
		return roundToMilliTick (x);
	}
	return s / 0.5 * 480;
}

// ---- MTempoEvent ----

MTempoEvent::MTempoEvent (const MTempoEvent& other)
    : MEvent (other), ITempoObject (), secondsPerQuarter (other.secondsPerQuarter), seconds (other.seconds),
      position (other.getPosition ()), type (other.type)
{
}

tresult MTempoEvent::queryInterface (const TUID iid, void** object)
{
	if (ITempoObject::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<ITempoObject*> (this);
		return kResultOk;
	}
	return MEvent::queryInterface (iid, object);
}

float MTempoEvent::secondsPerQuarterOf (float bpm)
{
	// Not below 1 bpm; a NaN tempo counts as 1 too.
	return 60.f / (bpm >= 1.f ? bpm : 1.f);
}

int32 MTempoEvent::getTempoHundredths () const
{
	const double value = (60.f / secondsPerQuarter) * 100 + 0.5;
	// Damaged tempos (infinite, not a number) saturate instead of being undefined.
	if (!(value > -2147483648.))
		return value > 0 ? INT32_MAX : INT32_MIN;
	return value >= 2147483647. ? INT32_MAX : (int32)value;
}

void MTempoEvent::setTempoHundredths (int32 value)
{
	secondsPerQuarter = secondsPerQuarterOf ((float)value / 100);
	MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
}

void MTempoEvent::markFirst (bool first)
{
	setMovable (!first);
	setFlag (kPositionLocked, first);
}

bool MTempoEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "tempo") == 0)
		return true;
	return MEvent::isKind (kind);
}

int32 MTempoEvent::setTempo (FUnknown*, FUnknown*, float bpm)
{
	secondsPerQuarter = secondsPerQuarterOf (bpm);
	changedDirectly ();
	return 0;
}

int32 MTempoEvent::setType (FUnknown*, FUnknown*, int32 value)
{
	type = value;
	changedDirectly ();
	return 0;
}

void MTempoEvent::changedDirectly ()
{
	MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	if (MTempoTrackNode* node = FCast<MTempoTrackNode> (parentNode))
		node->eventWritten (this);
}

bool MTempoEvent::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("BPM", getTempo ());
	attributes.setFloat ("PPQ", getPosition ());
	if (type != 0)
		attributes.setInt ("Func", type);
	return true;
}

bool MTempoEvent::loadAttributes (FAttributes& attributes)
{
	float bpm = 0;
	if (attributes.getFloat ("BPM", bpm))
		secondsPerQuarter = 60.f / bpm;
	else if (!attributes.getFloat ("TempoSPB", secondsPerQuarter))
		secondsPerQuarter = 0.5f;
	if (double ticks = getPosition (); attributes.getDouble ("PPQ", ticks))
		position = toStoredStart (ticks);
	int32 stored = 0;
	attributes.getInt32 ("Func", stored);
	type = stored;
	MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	return true;
}

// ---- MTempoTrackNode ----

// The events' positions count from blocks' offsets (MStartBlocks), so an
// inserted time moves the later blocks, not every event.
MTempoTrackNode::MTempoTrackNode ()
{
	flags &= ~kKeepsContextList;
	events.keepStartsInBlocks (true);
}

MTempoTrackNode::MTempoTrackNode (const MTempoTrackNode& other) : MPublishingNode (other)
{
	setSecondsCacheValid (false);
	events.keepStartsInBlocks (true);
}

MTempoEvent* MTempoTrackNode::tempoEventAt (int32 index) const
{
	return tempoEventOf (events.eventAt (index));
}

MTempoEvent* MTempoTrackNode::tempoEventOf (MEvent* event)
{
	// Asked for every event on every republishing: an event of exactly the
	// class (none derives from it) is known by its name's address, with no
	// walk of name comparisons; only another address asks the class chain.
	if (event && event->getClassName () == MTempoEvent::kFClassName)
		return static_cast<MTempoEvent*> (event);
	return FCast<MTempoEvent> (event);
}

void MTempoTrackNode::onChangeDone (int32 message)
{
	const uint32 delivered = changes;
	MPublishingNode::onChangeDone (message);
	if ((delivered & kCacheChanges) && !publishing.isHeld ())
		for (int32 i = 0; i < users.size (); i++)
			if (MTempoTrackEvent* track = FCast<MTempoTrackEvent> (users.at (i)))
				track->publishIfStale ();
}

void MTempoTrackNode::republish ()
{
	publishing.republish<MTempoTrackEvent> (this, users);
}

void MTempoTrackNode::publishDeferred ()
{
	publishing.publishDeferred<MTempoTrackEvent> (users);
}

void MTempoTrackNode::eventWritten (MTempoEvent* event)
{
	childChanged (event, true);
	setSecondsCacheValid (false);
	republish ();
	postChange ();
}

// ---- MTempoTrackAccessor ----

MTempoTrackAccessor::MTempoTrackAccessor (MTempoTrackNode* node, uint32 mode) : MCountingAccessor (node, mode) {}

MTempoTrackAccessor::~MTempoTrackAccessor ()
{
	if (getMode () != kWrite && getMode () != kUnlocked)
		return;
	if (countedNode->getChanges () & kCacheChanges)
		countedNode->setSecondsCacheValid (false);
	countedNode->mirrorChanges ();
	countedNode->republish ();
}

bool MTempoTrackAccessor::insert (MEvent* event)
{
	if (!FCast<MTempoEvent> (event))
		return false;
	return MCountingAccessor::insert (event);
}

// ---- MTempoTrackEvent ----

MTempoTrackEvent::MTempoTrackEvent () : MTrackEvent (IPtr<MTempoTrackNode>::adopt (new MTempoTrackNode).get (), nullptr)
{
	setTrackFlag (kUnnumbered, true);
	setSizable (false);
	publish ();
}

MTempoTrackEvent::MTempoTrackEvent (float bpm) : MTempoTrackEvent ()
{
	insertFirstEvent (bpm);
}

MTempoTrackEvent::MTempoTrackEvent (const MTempoTrackEvent& other)
    : MTrackEvent (other), ITempoTrack (), rehearsalTempo (other.rehearsalTempo), rehearsalMode (other.rehearsalMode)
{
	publish ();
}

MTempoTrackEvent::~MTempoTrackEvent () = default;

void MTempoTrackEvent::insertFirstEvent (float bpm)
{
	MTempoTrackNode* node = getTempoNode ();
	auto* event = new MTempoEvent (MTempoEvent::secondsPerQuarterOf (bpm), 0., 0., 0);
	event->markFirst (true);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	if (!accessor->insert (event))
		event->release ();
}

tresult MTempoTrackEvent::queryInterface (const TUID iid, void** object)
{
	if (ITempoTrack::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<ITempoTrack*> (this);
		return kResultOk;
	}
	return MTrackEvent::queryInterface (iid, object);
}

MTempoTrackNode* MTempoTrackEvent::getTempoNode () const
{
	return static_cast<MTempoTrackNode*> (contentNode);
}

bool MTempoTrackEvent::setChildNode (MDataNode* node)
{
	if (node && std::strcmp (node->getClassName (), MTempoTrackNode::kFClassName) != 0)
		return false;
	MTrackEvent::setChildNode (node);
	publish ();
	return true;
}

void MTempoTrackEvent::setDomain (const TTimeDomain& domain)
{
	if (domain.getType () == TTimeDomain::kTicks)
		MTrackEvent::setDomain (domain);
}

void MTempoTrackEvent::attachToRoot (MRootLink* root)
{
	// After the node took the root, which gives ticks domains the root's tracks.
	MTrackEvent::attachToRoot (root);
	if (MDataNode* node = getChildNode ())
	{
		ISignatureTrack* signature = root ? root->getSignatureTrackInterface () : nullptr;
		if (signature)
			node->setDomain (TTimeDomain (static_cast<ITempoTrack*> (this), signature, TTimeDomain::kTicks));
		else
			node->setDomain (TTimeDomain ());
	}
}

const char16* MTempoTrackEvent::getNodeName () const
{
	const char16* name = MTrackEvent::getNodeName ();
	if (name && name[0])
		return name;
	return getTranslatedLiteral ("Tempo");
}

bool MTempoTrackEvent::isLocked () const
{
	return (flags & kRecordEnabled) != 0 || MTrackEvent::isLocked ();
}

bool MTempoTrackEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "tempo") == 0)
		return true;
	return MTrackEvent::isKind (kind);
}

// ---- the map ----

namespace
{

// The seconds of a point, counted on from the one before it: the one sum
// of the seconds cache and of a map made from the last one, so both give
// the same bits.
double secondsAfter (const MTempoPoint& previous, const MTempoPoint& point)
{
	return previous.seconds + MTempoMap::segmentSeconds (previous, point);
}

// One step of the seconds cache, in list order: the first event sits
// locked at tick 0 at second 0, every other one counts on from the one
// before it. updateSecondsCache and publish share it, so both give the
// same bits.
void cacheSecondsOf (MTempoEvent* event, const MTempoEvent* previous)
{
	if (!previous)
	{
		event->markFirst (true);
		if (event->getPosition () != 0)
			event->setPosition (0);
		event->setSeconds (0);
	}
	else
	{
		event->markFirst (false);
		event->setSeconds (secondsAfter (previous->point (), event->point ()));
	}
}

} // namespace

void MTempoTrackEvent::updateSecondsCache ()
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node || node->isSecondsCacheValid ())
		return;
	MTempoEvent* previous = nullptr;
	for (int32 i = 0, n = node->countChildren (); i < n; i++)
		if (MTempoEvent* event = node->tempoEventAt (i))
		{
			cacheSecondsOf (event, previous);
			previous = event;
		}
	node->setSecondsCacheValid (true);
	node->setStoredSeconds (false);
}

void MTempoTrackEvent::publish ()
{
	auto* next = new MTempoMap;
	next->rehearsalTempo = rehearsalTempo;
	next->rehearsalMode = rehearsalMode;
	MTempoTrackNode* node = getTempoNode ();
	uint64 content = node ? publishShifted (*next, *node) : 0;
	if (content)
		publishedCounted = true;
	else if (node)
	{
		// Built from the events (whatever a shift began dropped).
		next->points = MTempoPoints ();
		content = MShiftedTables<MTempoMap>::newContent ();
		// The seconds cache brought up to date in the same pass that copies
		// the points: one walk of the events, not two.
		const bool recompute = !node->isSecondsCacheValid ();
		const int32 n = node->countChildren ();
		MTempoEvent* previous = nullptr;
		for (int32 i = 0; i < n; i++)
			if (MTempoEvent* event = node->tempoEventAt (i))
			{
				if (recompute)
					cacheSecondsOf (event, previous);
				next->points.push_back (event->point ());
				previous = event;
			}
		next->points.finish ();
		if (recompute)
		{
			node->setSecondsCacheValid (true);
			node->setStoredSeconds (false);
		}
		publishedCounted = !node->hasStoredSeconds ();
	}
	if (node)
	{
		publishedStructure = node->getPublishing ().getStructure ();
		publishedWrites = MPublishStamp::writesOf (MPublishStamp::kTempo);
	}
	publishedContent = content;
	map.publish (next);
	published = MPublishStamp::now ();
	edits.store (newTrackEditCount (), std::memory_order_release);
}

uint64 MTempoTrackEvent::publishShifted (MTempoMap& next, MTempoTrackNode& node)
{
	// The last map must be this node's as it was before the shift, with
	// counted seconds, and the node as the shift left it.
	const MRunShift& shift = node.getPublishing ().runShift ();
	const MTempoMap& lastMap = *map.peek ();
	const MTempoPoints& last = lastMap.points;
	const int32 n = (int32)last.size ();
	if (!publishedCounted || !shift.holdsFor (publishedStructure, publishedWrites, node.getPublishing ().getStructure (),
	                                          MPublishStamp::writesOf (MPublishStamp::kTempo), n, node.countChildren ()))
		return 0;
	// A shift leading back to a map made before (an undo, a redo): its
	// points again, every block shared.
	if (const uint64 known = shiftedTables.find (shift, publishedContent, next))
	{
		next.rehearsalTempo = rehearsalTempo;
		next.rehearsalMode = rehearsalMode;
		shiftedTables.note (shift, publishedContent, lastMap, known, next);
		return known;
	}
	// Counted on only where the starts given back as kept are all known.
	if (!shift.keptKnown)
		return 0;
	MTempoPoints& points = next.points;
	// The blocks before the run's as they were.
	const int32 firstBlock = shift.first >> MTempoPoints::kShift;
	for (int32 b = 0; b < firstBlock; b++)
		points.share (last.blockAt (size_t (b)));
	// A block's points into one of the new map's own: those before the run
	// as they were, the run's moved as its events were (the same sum, or
	// the start kept), their seconds counted on from the point before.
	MTempoPoint previous = last[size_t (shift.first - 1)];
	size_t kept = 0;
	auto move = [&] (MTempoPoint& point, int32 index) {
		if (kept < shift.kept.size () && shift.first + shift.kept[kept].first == index)
			point.position = shift.kept[kept++].second;
		else
			point.position = point.position + shift.by;
		point.seconds = secondsAfter (previous, point);
	};
	auto moveBlock = [&] (const MTempoPoints::Ref& ref, int32 base, int32 from, MTempoPoint* into) {
		const MTempoPoint* source = ref.block->points;
		for (int32 j = 0; j < from; j++)
			into[j] = MTempoPointTraits::apply (source[j], ref.offset);
		for (int32 j = from, n = ref.block->count; j < n; j++)
		{
			MTempoPoint point = MTempoPointTraits::apply (source[j], ref.offset);
			move (point, base + j);
			into[j] = previous = point;
		}
	};
	for (size_t b = size_t (firstBlock); b < last.countBlocks (); b++)
	{
		const MTempoPoints::Ref& ref = last.blockAt (b);
		const int32 base = int32 (b) << MTempoPoints::kShift;
		const int32 count = ref.block->count;
		// A later block taken as it is under offsets moved on by the shift
		// and by its first point's change of seconds, where those give
		// every point of it exactly (no start kept in it, no ramp, sums
		// without rounding); its last position, its greatest, tells at once
		// of most shifts that would round.
		const double reach = std::fabs (ref.block->points[count - 1].position) + std::fabs (ref.offset.ticks) +
		                     std::fabs (shift.by);
		const bool keptInside = kept < shift.kept.size () && shift.first + shift.kept[kept].first < base + count;
		if (base > shift.first && !keptInside && MExactSums::addsExactly (reach, MExactSums::grainOf (shift.by)) &&
		    ref.block->summary ().countsOn)
		{
			const MTempoPoint old = MTempoPointTraits::apply (ref.block->points[0], ref.offset);
			MTempoPoint first = old;
			move (first, base);
			const double bySeconds = first.seconds - old.seconds;
			const MTempoPointTraits::Offset offset {ref.offset.ticks + shift.by, ref.offset.seconds + bySeconds};
			if (old.seconds + bySeconds == first.seconds &&
			    MTempoPointTraits::shiftsExactly (ref.block->summary (), ref.offset, shift.by, bySeconds) &&
			    points.share ({ref.block, offset}))
			{
				previous = MTempoPointTraits::apply (ref.block->points[count - 1], offset);
				continue;
			}
		}
		MTempoPoint* into = points.append (count);
		if (!into)
			return 0;
		moveBlock (ref, base, std::max (0, shift.first - base), into);
	}
	points.finish ();
	const uint64 content = MShiftedTables<MTempoMap>::newContent ();
	shiftedTables.note (shift, publishedContent, lastMap, content, next);
	return content;
}

void MTempoTrackEvent::publishIfStale ()
{
	MTempoTrackNode* node = getTempoNode ();
	if (node && MPublishBatch::isOpenOnThisThread ())
	{
		// Inside a batch of commands: compared and published once, at its end.
		node->setSecondsCacheValid (false);
		node->republish ();
		return;
	}
	const MTempoMap* current = map.peek ();
	bool same = current->rehearsalTempo == rehearsalTempo && current->rehearsalMode == rehearsalMode;
	// Nothing the map reads was written since it was built (or last found
	// equal): no comparison.
	const MPublishStamp stamp = MPublishStamp::now ();
	if (same && stamp == published)
		return;
	size_t index = 0;
	for (int32 i = 0; same && node && i < node->countChildren (); i++)
		if (const MTempoEvent* event = node->tempoEventAt (i))
		{
			const MTempoPoint point = event->point ();
			same = index < current->points.size () && point.position == current->points[index].position &&
			       point.secondsPerQuarter == current->points[index].secondsPerQuarter &&
			       point.type == current->points[index].type;
			index++;
		}
	if (same && index == current->points.size ())
	{
		published = stamp;
		return;
	}
	if (node)
		node->setSecondsCacheValid (false);
	publish ();
}

void MTempoTrackEvent::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == getChildNode () && !getTempoNode ()->getPublishing ().isHeld ())
		publishIfStale ();
	MTrackEvent::updateFrom (sender, message);
}

void MTempoTrackEvent::publishBeforeRead ()
{
	// Inside a batch of commands the node may have deferred publishing: the
	// batch's own thread reads what its edits made. Any other thread reads
	// the table last published.
	if (!MPublishBatch::isOpenOnThisThread ())
		return;
	if (auto* node = getTempoNode (); node && node->getPublishing ().isDeferred ())
		node->publishDeferred ();
}

float MTempoTrackEvent::getTempo (double ticks)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->getTempo (ticks);
}

float MTempoTrackEvent::getTempoSpan (double ticks, double& from, double& to)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->getTempoSpan (ticks, from, to);
}

uint32 MTempoTrackEvent::getEditCount ()
{
	// A batch's deferred publication first, as a read would see it.
	publishBeforeRead ();
	return edits.load (std::memory_order_acquire);
}

float MTempoTrackEvent::getTempoAt (double ticks)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->getTempoAt (ticks);
}

float MTempoTrackEvent::getTempoAtSeconds (double seconds)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->getTempoAtSeconds (seconds);
}

double MTempoTrackEvent::secondsToTicks (double seconds)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->secondsToTicks (seconds);
}

double MTempoTrackEvent::ticksToSeconds (double ticks)
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->ticksToSeconds (ticks);
}

float MTempoTrackEvent::getRehearsalTempo ()
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->rehearsalTempo;
}

bool MTempoTrackEvent::isRehearsalMode ()
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->rehearsalMode;
}

bool MTempoTrackEvent::hasTempoChanges ()
{
	publishBeforeRead ();
	MSnapshotCell<MTempoMap>::Reader reader (map);
	return reader->points.size () > 1;
}

bool MTempoTrackEvent::isTempoChanged ()
{
	const MTempoTrackNode* node = getTempoNode ();
	return node && (node->getMirroredChanges () & kReportedChanges) != 0;
}

void MTempoTrackEvent::setRehearsalTempo (float bpm)
{
	if (!(bpm > 0) || bpm == rehearsalTempo)
		return;
	rehearsalTempo = bpm;
	rehearsalChanged ();
}

void MTempoTrackEvent::setRehearsalMode (bool on)
{
	if (on == rehearsalMode)
		return;
	rehearsalMode = on;
	rehearsalChanged ();
}

void MTempoTrackEvent::rehearsalChanged ()
{
	publish ();
	MTempoTrackNode* node = getTempoNode ();
	if (node)
	{
		node->markChanged (kRehearsalChanged);
		node->postChange ();
	}
	if (!getNodeOwner ())
		notifyChanged (1);
}

void MTempoTrackEvent::syncSingleEventToRehearsalTempo ()
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node || node->countChildren () != 1)
		return;
	if (MTempoEvent* event = node->tempoEventAt (0))
		event->setTempo (nullptr, nullptr, rehearsalTempo);
}

MTempoEvent* findFirstSelectedTempoEvent (MTempoTrackEvent* track)
{
	MTempoTrackNode* node = track ? track->getTempoNode () : nullptr;
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MTempoEvent* event = node->tempoEventAt (i); event && event->isSelected ())
			return event;
	return nullptr;
}

// ---- stored forms ----

bool MTempoTrackEvent::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	MTempoTrackNode* node = getTempoNode ();
	updateSecondsCache ();
	const int32 count = node ? node->countChildren () : 0;
	stream->writeInt32 (count);
	int32 written = 0;
	if (node)
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
		while (!accessor->isDone ())
		{
			MTempoEvent* event = FCast<MTempoEvent> (accessor->next ());
			if (!event)
				continue;
			stream->writeFloat (event->getSecondsPerQuarter ());
			stream->writeDouble (event->getSeconds ());
			stream->writeDouble (event->getPosition ());
			stream->writeInt16 ((int16)event->getType ());
			written++;
		}
	}
	if (written != count)
		return false;
	stream->writeFloat (rehearsalTempo);
	stream->writeBool (rehearsalMode);
	if (!storeAttributeList (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MTempoTrackEvent::load (FArchive& archive)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, kTempoStoredEventBytes))
		return false;
	if (count <= 0)
		return false;
	FStream* stream = archive.getStream ();
	bool read = true;
	node->getPublishing ().hold ();
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
		accessor->removeAll ();
		for (int32 i = 0; i < count && read; i++)
		{
			float quarter = 0;
			double seconds = 0, position = 0;
			int16 type = 0;
			read = stream->readFloat (quarter) && stream->readDouble (seconds) && stream->readDouble (position) &&
			       stream->readInt16 (type);
			if (!read)
				break;
			auto* event = new MTempoEvent (quarter, seconds, position, type);
			event->markFirst (i == 0);
			if (!accessor->insert (event))
				event->release ();
		}
	}
	if (read && archive.getVersion () >= 1)
	{
		float tempo = 0;
		bool mode = false;
		read = stream->readFloat (tempo) && stream->readBool (mode);
		if (read)
		{
			// A rehearsal tempo that would make conversions infinite keeps the current one.
			if (tempo > 0)
				rehearsalTempo = tempo;
			rehearsalMode = mode;
		}
	}
	if (read && archive.getClassVersion (kFClassName) >= 2)
		read = loadAttributeList (archive);
	node->onChangeDone (1);
	node->setSecondsCacheValid (true); // the stored seconds are taken as they are
	node->setStoredSeconds (true);
	node->getPublishing ().resume ();
	node->republish ();
	if (!read)
	{
		if (archive.checkStatus () == FArchive::kOk)
			archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	return archive.checkStatus () == FArchive::kOk;
}

bool MTempoTrackEvent::storeAttributes (FAttributes& attributes)
{
	if (MTempoTrackNode* node = getTempoNode ())
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
		const bool firstOnly = MStoreOptions::has (MStoreOptions::kFirstGlobalEventOnly);
		while (!accessor->isDone ())
		{
			MEvent* event = accessor->next ();
			attributes.appendObject ("TempoEvent", event, false);
			if (firstOnly)
				break;
		}
	}
	attributes.setFloat ("RehearsalTempo", rehearsalTempo);
	if (rehearsalMode)
		attributes.setInt ("RehearsalMode", 1);
	attributes.storeAdditionalIntIDs (*this);
	return true;
}

bool MTempoTrackEvent::loadAttributes (FAttributes& attributes)
{
	MTempoTrackNode* node = getTempoNode ();
	if (!node)
		return false;
	node->getPublishing ().hold ();
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
		accessor->removeAll ();
		const int32 count = attributes.countList ("TempoEvent");
		for (int32 i = 0; i < count; i++)
		{
			IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.nextObject ("TempoEvent", MTempoEvent::kFClassName));
			// A stored event met twice (or linked elsewhere) is no event of this list.
			if (!object || !MEventRecords::isLooseEvent (object.get ()))
				break;
			auto* event = static_cast<MTempoEvent*> (object.get ());
			event->markFirst (i == 0);
			if (accessor->insert (event))
				(void)object.detach ();
		}
	}
	node->setSecondsCacheValid (false);
	float tempo = 0;
	if (attributes.getFloat ("RehearsalTempo", tempo) && tempo > 0)
		rehearsalTempo = tempo;
	bool mode = false;
	attributes.getBool ("RehearsalMode", mode);
	rehearsalMode = mode;
	attributes.loadAdditionalIntIDs (*this);
	node->getPublishing ().resume ();
	node->republish ();
	return true;
}
